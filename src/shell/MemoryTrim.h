#pragma once
// Periodic trimming of the process's memory, armed once by the start-up initialisation.

#include <QObject>

class QTimer;

namespace ov {

// Carries the tick.
class MyTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Gives freed memory back, then lets pending events run.
    void FOntimer();
    int Ticks() const { return ticks_; }

private:
    bool inTick_ = false; // events run inside a tick may include the next tick
    int ticks_ = 0;
};

class TControlMemory {
public:
    // Arms trimming every `intervalMs` on the calling (user-interface) thread, for the life of `owner`.
    // An interval of 0 or less never fires. Returns the tick carrier, or null when nothing was armed.
    static MyTimer *Arm(qint32 intervalMs, QObject *owner);
};

} // namespace ov
