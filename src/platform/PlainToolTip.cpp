/*
 * Escapes text Qt would take for markup; anything else passes through unchanged.
 */
#include "platform/PlainToolTip.h"

#include <QTextDocument>

namespace ov {

QString PlainToolTip(const QString &text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

} // namespace ov
