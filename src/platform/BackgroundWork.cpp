/*
 * Keeps started threads with their stop callbacks; entries whose thread object is gone are pruned
 * before each use.
 */
#include "platform/BackgroundWork.h"

#include <QDeadlineTimer>

namespace ov {

void BackgroundWork::Prune()
{
    entries_.removeIf([](const Entry &e) { return e.thread.isNull(); });
}

void BackgroundWork::Start(QThread *thread, std::function<void()> stop)
{
    Prune();
    entries_.append({thread, std::move(stop)});
    thread->start();
}

void BackgroundWork::StopAll()
{
    Prune();
    for (const Entry &e : entries_)
        if (e.stop)
            e.stop();
}

bool BackgroundWork::AnyRunning()
{
    Prune();
    for (const Entry &e : entries_)
        if (e.thread->isRunning())
            return true;
    return false;
}

bool BackgroundWork::WaitAll(int maxMs)
{
    // One shared deadline covers every wait, so the whole loop takes at most maxMs in total.
    const QDeadlineTimer deadline(maxMs);
    Prune();
    for (const Entry &e : entries_)
        if (e.thread && !e.thread->wait(deadline))
            return false;
    return true;
}

} // namespace ov
