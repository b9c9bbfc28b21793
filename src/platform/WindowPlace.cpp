#include "platform/WindowPlace.h"

#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace ov {

void CentreOnAvailableArea(QWidget *window)
{
    QScreen *screen = window->screen();
    if (!screen)
        return;
    window->ensurePolished();
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize(); // what showing it would do, so the centre is the shown window's
    window->move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->frameGeometry().size(),
                                     screen->availableGeometry())
                     .topLeft());
}

} // namespace ov
