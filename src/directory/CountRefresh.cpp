#include "CountRefresh.h"

#include "CountPage.h"
#include "Log.h"
#include "TransferLimits.h"

namespace ov {

PageFetcher HttpPageFetcher(long lowSpeedSeconds)
{
    return [lowSpeedSeconds](const QString &url, const std::atomic<bool> &abort) {
        HttpOptions o = OptionsFor(TransferKind::ListingPage, &abort);
        o.lowSpeedSeconds = lowSpeedSeconds;
        return HttpGetBytes(url, o);
    };
}

qint32 GetUrlCount(const QString &address, const PageFetcher &fetch, const std::atomic<bool> &abort,
                   bool *markerFound)
{
    if (markerFound)
        *markerFound = true;
    if (address.isEmpty())
        return 0;
    return ParseUrlCount(fetch(address, abort), markerFound);
}

TopCounts ReadTopCounts(const RefreshTop &top, const PageFetcher &fetch, const std::atomic<bool> &abort,
                        const std::function<void(const RefreshChild &)> &onChild, EntryKey &reading)
{
    TopCounts result;
    qint64 sum = 0;
    for (const RefreshChild &child : top.children) {
        reading = child.rowId;
        bool marked = true;
        const qint32 n = GetUrlCount(child.address, fetch, abort, &marked);
        if (!marked)
            result.markerLost.push_back(child.rowId);
        if (onChild)
            onChild(child);
        result.counts.emplace_back(child.rowId, n);
        sum += n;
    }
    result.counts.emplace_back(top.key, static_cast<qint32>(static_cast<quint32>(sum))); // wraps like a 32-bit sum
    return result;
}

TUpdateList::TUpdateList(std::vector<RefreshTop> plan, TDM &db, PageFetcher fetch)
    : plan_(std::move(plan)), db_(db), fetch_(std::move(fetch))
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TUpdateList::Abort()
{
    running_ = false;
    abort_ = true;
}

void TUpdateList::run()
{
    emit RefreshStarted(static_cast<int>(plan_.size()));
    int refreshed = 0, failed = 0;
    db_.BeginWriteRun();
    for (size_t i = 0; i < plan_.size() && running_; ++i) {
        const RefreshTop &top = plan_[i];
        EntryKey reading = 0;
        try {
            const TopCounts read = ReadTopCounts(
                top, fetch_, abort_, [this](const RefreshChild &c) { emit StatusText(c.caption); }, reading);
            reading = 0; // from here on a failure is the database's, not a page's
            std::vector<std::pair<qint32, qint32>> rows(read.counts.begin(), read.counts.end() - (top.hasRow ? 0 : 1));
            db_.SaveUrlCounts(rows); // the entry and its children together, or none of them
            for (const EntryKey key : read.markerLost)
                emit MarkerLost(key);
            for (const auto &[key, count] : read.counts)
                emit CountRead(key, count);
            ++refreshed;
            emit EntryDone(static_cast<int>(i));
        } catch (const std::exception &e) {
            if (!abort_) {
                // A failed fetch or statement ends the refresh; what was written before stays.
                qCWarning(lcDirectory) << "the count refresh ends at entry" << top.key << ":" << e.what();
                ++failed;
                if (reading != 0)
                    emit PageFailed(reading);
            }
            break;
        }
    }
    db_.EndWriteRun();
    const bool stopped = !running_;
    running_ = false;
    emit RefreshFinished(refreshed, failed, stopped);
}

TUpdateUrl::TUpdateUrl(TDM &db, PageFetcher fetch, EntryKey key, const QString &address)
    : db_(db), fetch_(std::move(fetch)), key_(key), address_(address)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TUpdateUrl::run()
{
    if (key_ <= 0)
        return; // a Vista group has no row: nothing to fetch or write
    try {
        bool marked = true;
        const qint32 n = GetUrlCount(address_, fetch_, abort_, &marked);
        db_.SaveUrlCount(key_, n);
        if (!marked)
            emit MarkerLost(key_);
        emit CountRead(key_, n);
    } catch (const std::exception &e) {
        if (!abort_)
            qCWarning(lcDirectory) << "the refresh of entry" << key_ << "failed:" << e.what();
    }
}

} // namespace ov
