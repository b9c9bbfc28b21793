#include "shell/MemoryTrim.h"

#include "platform/Memory.h"

#include <QCoreApplication>
#include <QTimer>

namespace ov {

void MyTimer::FOntimer()
{
    if (inTick_)
        return;
    inTick_ = true;
    ++ticks_;
    TrimMemory();
    QCoreApplication::processEvents();
    inTick_ = false;
}

MyTimer *TControlMemory::Arm(qint32 intervalMs, QObject *owner)
{
    // 0 would fire on every idle moment here; a negative interval stands for one too long to wait for
    if (intervalMs <= 0)
        return nullptr;
    auto *handler = new MyTimer(owner);
    auto *timer = new QTimer(handler);
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, handler, &MyTimer::FOntimer);
    timer->start();
    return handler;
}

} // namespace ov
