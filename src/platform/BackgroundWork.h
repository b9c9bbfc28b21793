#pragma once
// The owner of a set of background threads: it starts them, can ask them all to stop, and waits for
// them with a bound. A thread it starts never waits for the thread that owns it (results are posted),
// so the owner's bounded wait cannot deadlock.

#include <QList>
#include <QPointer>
#include <QThread>

#include <functional>

namespace ov {

class BackgroundWork {
public:
    BackgroundWork() = default;
    BackgroundWork(const BackgroundWork &) = delete;
    BackgroundWork &operator=(const BackgroundWork &) = delete;

    // Starts `thread`; `stop` asks it to end (it is called on the owner's thread).
    void Start(QThread *thread, std::function<void()> stop);
    // The same with a member of the thread that asks it to end, called only while the thread exists.
    template <typename T>
    void Start(T *thread, void (T::*stop)())
    {
        Start(thread, [guard = QPointer<T>(thread), stop] {
            if (guard)
                (guard.data()->*stop)();
        });
    }
    // Asks every thread still running to stop. Threads started later run as usual.
    void StopAll();
    bool AnyRunning();
    // Waits for every thread, all together at most `maxMs`; false when one is still running then.
    bool WaitAll(int maxMs);

private:
    struct Entry {
        QPointer<QThread> thread;
        std::function<void()> stop;
    };
    void Prune();

    QList<Entry> entries_;
};

} // namespace ov
