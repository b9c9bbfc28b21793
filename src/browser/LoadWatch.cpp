/*
 * Follows one load at a time through Started, Progress and Finished, with a single-shot timer that
 * marks the load as waiting if no real progress arrives first. Each state change emits Changed.
 */
#include "browser/LoadWatch.h"

namespace ov {

namespace {
constexpr int kStartPercent = 10;
}

LoadWatch::LoadWatch(int patienceMs, QObject *parent) : QObject(parent)
{
    patience_.setSingleShot(true);
    patience_.setInterval(patienceMs);
    connect(&patience_, &QTimer::timeout, this, &LoadWatch::PatienceOver);
}

void LoadWatch::Started(const QUrl &url)
{
    loading_ = true;
    answered_ = false;
    patienceOver_ = false;
    host_ = url.host();
    patience_.start();
    emit Changed();
}

void LoadWatch::Progress(int percent)
{
    // A tenth or less is reported before any answer, so only progress above it counts as the
    // server answering. Reports after the first answer are ignored.
    if (!loading_ || answered_ || percent <= kStartPercent)
        return;
    answered_ = true;
    patience_.stop();
    emit Changed();
}

void LoadWatch::Finished()
{
    if (!loading_)
        return;
    loading_ = false;
    patience_.stop();
    emit Changed();
}

void LoadWatch::PatienceOver()
{
    // Ignores a direct call, or a timeout arriving late, for a load that has already finished,
    // been answered or been marked.
    if (!loading_ || answered_ || patienceOver_)
        return;
    patienceOver_ = true;
    emit Changed();
}

QString LoadWatch::WaitingText() const
{
    if (!Waiting())
        return QString();
    return QString::fromUtf16(u"正在等待 ") + host_ + QString::fromUtf16(u" 响应…");
}

} // namespace ov
