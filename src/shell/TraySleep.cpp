/*
 * Runs a single-shot timer that emits Sleep once the window has stayed hidden for the delay; Shown
 * stops it, and Hidden calls made while it runs don't restart it.
 */
#include "shell/TraySleep.h"

#include <QTimer>

namespace ov {

TraySleep::TraySleep(int delayMs, QObject *parent) : QObject(parent)
{
    if (delayMs <= 0)
        return;
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(delayMs);
    connect(timer_, &QTimer::timeout, this, &TraySleep::Sleep);
}

void TraySleep::Hidden()
{
    if (timer_ && !timer_->isActive())
        timer_->start();
}

void TraySleep::Shown()
{
    if (timer_)
        timer_->stop();
}

bool TraySleep::Pending() const { return timer_ && timer_->isActive(); }

} // namespace ov
