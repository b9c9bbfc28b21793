#include "ErrorBoxApplication.h"

#include <QMessageBox>

namespace ov {

void ShowErrorBox(const std::exception &e)
{
    QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), QString::fromUtf8(e.what()));
}

bool ErrorBoxApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ShowErrorBox(e);
    }
    return false;
}

} // namespace ov
