#pragma once
// The one place where text crosses between the GBK bytes of Orvane's files and the Unicode of the screen.

#include <QByteArray>
#include <QString>

namespace ov {

// Unconvertible input bytes become U+FFFD; never throws.
QString FromGbk(const QByteArray &bytes);

// Characters GBK cannot hold become '?'; never throws.
QByteArray ToGbk(const QString &text);

// Length of `text` cut to at most `maxBytes` bytes without splitting a double-byte character.
qsizetype GbkCutLength(const QByteArray &text, qsizetype maxBytes);

} // namespace ov
