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

// Delivers every event posted to this thread before the call, results that threads which have ended
// posted included: a marker posted now is delivered after all of them.
inline void DeliverPosted()
{
    bool reached = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
    while (!reached)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

} // namespace ovtest
