#pragma once
// When the pages go to sleep and wake up: a window hidden to the tray for a while needs no live pages,
// and their memory is worth more to the rest of the machine.

#include <QObject>

class QTimer;

namespace ov {

class TraySleep : public QObject {
    Q_OBJECT
public:
    // A delay of 0 or less never puts the pages to sleep.
    TraySleep(int delayMs, QObject *parent);

    // The window is hidden, or stays hidden while new pages were made: sleep after the delay from now.
    void Hidden();
    // The window is on screen again: no sleep is pending.
    void Shown();

    bool Pending() const;

signals:
    void Sleep();

private:
    QTimer *timer_ = nullptr;
};

} // namespace ov
