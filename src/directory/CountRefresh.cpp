#include "directory/CountRefresh.h"

#include "directory/CountPage.h"
#include "platform/Log.h"
#include "platform/TransferLimits.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QUrl>

#include <map>

namespace ov {

PageFetcher HttpPageFetcher(long lowSpeedSeconds)
{
    return [lowSpeedSeconds](const QString &url, const std::atomic<bool> &abort) {
        // Pages of one server come one after another on each refresh thread, so each thread keeps its
        // connections, and they close when the thread ends.
        thread_local HttpSession session;
        HttpOptions o = OptionsFor(TransferKind::ListingPage, &abort);
        o.session = &session;
        o.lowSpeedSeconds = lowSpeedSeconds;
        CountScanner page;
        HttpGet(url, [&page](const char *data, size_t n) {
            page.Feed(data, static_cast<qsizetype>(n));
            return true;
        }, o);
        return page.Result();
    };
}

qint32 GetUrlCount(const QString &address, const PageFetcher &fetch, const std::atomic<bool> &abort,
                   bool *markerFound)
{
    if (markerFound)
        *markerFound = true;
    if (address.isEmpty())
        return 0;
    const PageCount page = fetch(address, abort);
    if (markerFound)
        *markerFound = page.markerFound;
    return page.count;
}

TopCounts ReadTopCounts(const RefreshTop &top, const PageFetcher &fetch, const std::atomic<bool> &abort,
                        const std::function<void(const RefreshChild &)> &onChild, EntryKey &reading, int perHost,
                        QThreadPool &crew)
{
    const size_t n = top.children.size();
    struct Page {
        qint32 count = 0;
        bool marked = true;
        std::exception_ptr error;
    };
    std::vector<Page> pages(n);
    // Each host's children in order, each host served by at most `perHost` workers taking the next one.
    std::map<QString, std::vector<size_t>> byHost;
    for (size_t i = 0; i < n; ++i)
        byHost[QUrl(top.children[i].address).adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                                                      | QUrl::RemoveUserInfo).toString()].push_back(i);
    std::atomic<bool> failed{false}; // no new fetch once one failed: the entry is not written anyway
    auto work = [&](const std::vector<size_t> &queue, std::atomic<size_t> &next) {
        for (size_t q; !failed && !abort && (q = next++) < queue.size();) {
            const size_t i = queue[q];
            try {
                pages[i].count = GetUrlCount(top.children[i].address, fetch, abort, &pages[i].marked);
                if (onChild)
                    onChild(top.children[i]);
            } catch (...) {
                pages[i].error = std::current_exception();
                failed = true;
            }
        }
    };
    // One task per worker: a host's tasks take its next page in turn until none is left.
    std::vector<std::atomic<size_t>> next(byHost.size());
    std::vector<std::function<void()>> tasks;
    size_t h = 0;
    for (const auto &host : byHost) {
        const std::vector<size_t> &queue = host.second;
        const size_t count = std::min(queue.size(), static_cast<size_t>(std::max(perHost, 1)));
        for (size_t w = 0; w < count; ++w)
            tasks.emplace_back([&work, &queue, &next = next[h]] { work(queue, next); });
        ++h;
    }
    // Every host has its own workers, so the crew grows to what the largest entry needs; its threads,
    // and their connections, stay for the rest of the walk.
    const int helpers = static_cast<int>(tasks.size()) - 1;
    if (helpers > crew.maxThreadCount())
        crew.setMaxThreadCount(helpers);
    QSemaphore done;
    for (size_t t = 1; t < tasks.size(); ++t)
        crew.start([&tasks, &done, t] {
            tasks[t]();
            done.release();
        });
    if (!tasks.empty())
        tasks.front()(); // this thread is one of the workers
    done.acquire(std::max(helpers, 0));

    TopCounts result;
    qint64 sum = 0;
    for (size_t i = 0; i < n; ++i) {
        reading = top.children[i].rowId;
        if (pages[i].error)
            std::rethrow_exception(pages[i].error);
        if (abort)
            throw HttpError("the refresh was aborted"); // a child left unread: nothing of the entry is kept
        result.pages.push_back({top.children[i].rowId, pages[i].count,
                                pages[i].marked ? CountHealth::Reading::Good : CountHealth::Reading::MarkerLost});
        sum += pages[i].count;
    }
    result.sum = static_cast<qint32>(static_cast<quint32>(sum));
    return result;
}

TUpdateList::TUpdateList(std::vector<RefreshTop> plan, TDM &db, PageFetcher fetch, int perHost)
    : plan_(std::move(plan)), db_(db), fetch_(std::move(fetch)), perHost_(perHost)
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
    // The helpers stay for the whole walk, so each keeps its connections from one entry to the next;
    // they end with it.
    QThreadPool crew;
    crew.setMaxThreadCount(1);
    int refreshed = 0, failed = 0;
    db_.BeginWriteRun();
    for (size_t i = 0; i < plan_.size() && running_; ++i) {
        const RefreshTop &top = plan_[i];
        EntryKey reading = 0;
        try {
            const TopCounts read = ReadTopCounts(
                top, fetch_, abort_, [this](const RefreshChild &c) { emit PageEnded(c.caption); }, reading, perHost_,
                crew);
            reading = 0; // from here on a failure is the database's, not a page's
            std::vector<std::pair<qint32, qint32>> rows;
            rows.reserve(read.pages.size() + 1);
            for (const PageReading &page : read.pages)
                rows.emplace_back(page.key, page.count);
            if (top.hasRow)
                rows.emplace_back(top.key, read.sum);
            db_.SaveUrlCounts(rows); // the entry and its children together, or none of them
            for (const PageReading &page : read.pages)
                emit PageRead(page);
            emit EntryDone(top.key);
            ++refreshed;
        } catch (const std::exception &e) {
            if (!abort_) {
                // A failed fetch or statement ends the refresh; what was written before stays.
                qCWarning(lcDirectory) << "the count refresh ends at entry" << top.key << ":" << e.what();
                ++failed;
                if (reading != 0)
                    emit PageRead({reading, 0, CountHealth::Reading::Failed});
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
        emit PageRead({key_, n, marked ? CountHealth::Reading::Good : CountHealth::Reading::MarkerLost});
    } catch (const std::exception &e) {
        if (abort_)
            return;
        qCWarning(lcDirectory) << "the refresh of entry" << key_ << "failed:" << e.what();
        emit PageRead({key_, 0, CountHealth::Reading::Failed});
    }
}

} // namespace ov
