#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace ovtest {

// Processes events until `done` holds or `ms` pass; returns whether it holds.
template <typename Pred>
bool WaitUntil(Pred done, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace ovtest
