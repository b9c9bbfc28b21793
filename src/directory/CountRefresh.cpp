#include "directory/CountRefresh.h"

#include "directory/CountPage.h"
#include "directory/WalkOrder.h"
#include "platform/Log.h"
#include "platform/TransferLimits.h"

#include <QElapsedTimer>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <unordered_map>
#include <utility>

namespace ov {

HttpOptions HttpPages::Options(const std::atomic<bool> &abort) const
{
    HttpOptions o = OptionsFor(TransferKind::ListingPage, &abort);
    o.lowSpeedSeconds = lowSpeedSeconds;
    return o;
}

PageCount HttpPages::operator()(const QString &url, const std::atomic<bool> &abort) const
{
    // A single refresh's pages come one after another on its thread, so the thread keeps its
    // connections, and they close when the thread ends.
    thread_local HttpSession session;
    HttpOptions o = Options(abort);
    o.session = &session;
    CountScanner page;
    HttpGet(url, [&page](const char *data, size_t n) {
        page.Feed(data, static_cast<qsizetype>(n));
        return true;
    }, o);
    return page.Result();
}

PageFetcher HttpPageFetcher(long lowSpeedSeconds)
{
    return HttpPages{lowSpeedSeconds};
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

quint64 NewReadingStamp()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

namespace {

bool HoldsRow(const EntryCounts &entry, qint32 id)
{
    return std::any_of(entry.rows.begin(), entry.rows.end(), [id](const auto &row) { return row.first == id; });
}

bool HoldsPage(const EntryCounts &entry, EntryKey key)
{
    return std::any_of(entry.pages.begin(), entry.pages.end(), [key](const PageReading &p) { return p.key == key; });
}

void SetRow(EntryCounts &entry, qint32 id, qint32 count)
{
    for (auto &row : entry.rows)
        if (row.first == id)
            row.second = count;
}

qint64 SumOf(const std::vector<PageReading> &pages)
{
    qint64 sum = 0;
    for (const PageReading &p : pages)
        sum += p.count;
    return sum;
}

// When the entry's last page was asked for: its sum is as new as that.
quint64 NewestStamp(const EntryCounts &entry)
{
    quint64 newest = 0;
    for (const PageReading &p : entry.pages)
        newest = std::max(newest, p.stamp);
    return newest;
}

// Whether `outer` writes every reading `inner` would: its pages, and its sum when both sum one entry. A
// category's own page read alone is no reading of its pages' sum, so neither holds the other.
bool Covers(const EntryCounts &outer, const EntryCounts &inner)
{
    if (inner.key != outer.key && !HoldsPage(outer, inner.key))
        return false;
    const bool sums = inner.key == outer.key && inner.WritesSum() && outer.WritesSum();
    return std::all_of(inner.rows.begin(), inner.rows.end(),
                       [&](const auto &row) { return HoldsPage(outer, row.first) || (sums && row.first == inner.key); });
}

void SaveRows(TDM &db, const std::vector<EntryCounts> &entries)
{
    std::vector<std::pair<qint32, qint32>> rows;
    for (const EntryCounts &e : entries)
        rows.insert(rows.end(), e.rows.begin(), e.rows.end());
    db.SaveUrlCounts(rows);
}

} // namespace

bool EntryCounts::WritesSum() const
{
    return HoldsRow(*this, key) && !HoldsPage(*this, key);
}

void EntryCounts::TakeNewer(const PageReading &reading)
{
    const bool summed = WritesSum();
    for (PageReading &page : pages) {
        if (page.key != reading.key || page.stamp >= reading.stamp)
            continue;
        page = reading;
        SetRow(*this, page.key, page.count);
        if (summed)
            SetRow(*this, key, WrappedSum(SumOf(pages)));
    }
}

void UnwrittenCounts::KeepNewest(std::vector<EntryCounts> refused)
{
    // the kept entries of each row, so that only entries sharing a row are compared
    std::unordered_multimap<qint32, size_t> keptAt;
    for (size_t k = 0; k < entries_.size(); ++k)
        for (const auto &row : entries_[k].rows)
            keptAt.emplace(row.first, k);
    std::vector<bool> gone(entries_.size(), false);
    for (EntryCounts &entry : refused) {
        std::vector<size_t> sharing;
        for (const auto &row : entry.rows)
            for (auto [at, end] = keptAt.equal_range(row.first); at != end; ++at)
                if (!gone[at->second] && std::find(sharing.begin(), sharing.end(), at->second) == sharing.end())
                    sharing.push_back(at->second);
        bool covered = false;
        for (const size_t k : sharing) {
            EntryCounts &kept = entries_[k];
            for (const PageReading &page : kept.pages)
                entry.TakeNewer(page);
            for (const PageReading &page : entry.pages)
                kept.TakeNewer(page);
            if (Covers(entry, kept))
                gone[k] = true;
            else
                covered = covered || Covers(kept, entry);
        }
        if (!covered)
            Keep(std::move(entry));
    }
    for (size_t k = gone.size(); k-- > 0;)
        if (gone[k])
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(k));
}

std::vector<EntryCounts> UnwrittenCounts::WriteTo(TDM &db, const Held &held)
{
    if (!held) {
        SaveRows(db, entries_);
        return Take();
    }
    std::vector<EntryCounts> writing = entries_; // kept as they are until the file takes them
    // a row two entries hold (a category's own page and its pages' sum) ends with the later reading
    std::stable_sort(writing.begin(), writing.end(),
                     [](const EntryCounts &a, const EntryCounts &b) { return NewestStamp(a) < NewestStamp(b); });
    for (EntryCounts &e : writing) {
        const bool summed = e.WritesSum();
        // a sum is not written over a newer reading of the category's own page, nor shown
        if (summed && held(e.key).stamp > NewestStamp(e))
            std::erase_if(e.rows, [&e](const auto &row) { return row.first == e.key; });
        // what the file holds newer is neither written again nor posted, but the sum counts it
        qint64 sum = 0;
        std::erase_if(e.pages, [&](const PageReading &page) {
            const PageReading newer = held(page.key);
            const bool superseded = newer.stamp > page.stamp;
            sum += superseded ? newer.count : page.count;
            if (superseded)
                std::erase_if(e.rows, [&page](const auto &row) { return row.first == page.key; });
            return superseded;
        });
        if (e.WritesSum())
            SetRow(e, e.key, WrappedSum(sum));
    }
    std::erase_if(writing, [](const EntryCounts &e) { return e.rows.empty(); });
    SaveRows(db, writing);
    entries_.clear();
    return writing;
}

constexpr qint64 kWriteEveryMs = 250;

TUpdateList::TUpdateList(std::vector<RefreshTop> plan, TDM &db, PageFetcher fetch, int perHost)
    : plan_(std::move(plan)), db_(db), fetch_(std::move(fetch)), perHost_(perHost)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TUpdateList::Abort()
{
    running_ = false;
    abort_ = true;
    cut_ = true;
}

void TUpdateList::PageEnded(const QString &caption)
{
    bool due;
    {
        std::lock_guard lock(progressMutex_);
        due = progress_.pages++ == 0;
        progress_.caption = caption;
    }
    if (due)
        emit ProgressDue();
}

TUpdateList::Progress TUpdateList::TakeProgress()
{
    std::lock_guard lock(progressMutex_);
    return std::exchange(progress_, {});
}

void TUpdateList::run()
{
    emit RefreshStarted(static_cast<int>(plan_.size()));
    int refreshed = 0, failed = 0;
    WalkOrder order(plan_);
    // Entries read but not yet written go to the file together, at most every kWriteEveryMs and at the
    // end, so a walk pays a few flushes to disk instead of one per entry. Each entry still lands whole or
    // not at all, its readings are posted once it is written, and a crash loses at most the last moment's.
    UnwrittenCounts unwritten;
    QElapsedTimer sinceWritten;
    sinceWritten.start();
    // The walk ends here: nothing more is asked for or kept, and what the cut ends is no failure of a
    // page. With the order locked when the fetches are on other threads.
    auto halt = [&] {
        order.Halt();
        cut_ = true;
    };
    // False when the file refused the write: the caller halts the walk.
    auto write = [&] {
        if (unwritten.IsEmpty())
            return true;
        sinceWritten.restart();
        std::vector<EntryCounts> written;
        try {
            written = unwritten.WriteTo(db_);
        } catch (const std::exception &e) {
            qCWarning(lcDirectory) << "the count refresh ends: its counts cannot be written:" << e.what();
            ++failed;
            emit WriteRefused(unwritten.Take(), OutOfRoom(e));
            return false;
        }
        refreshed += static_cast<int>(written.size());
        emit EntriesWritten(written);
        return true;
    };
    // With the order locked (when the fetches are on other threads), as pages end: what is whole is
    // kept, and once nothing more can be, what is in flight is cut.
    auto keepWhole = [&] {
        for (const size_t e : order.TakeWhole())
            unwritten.Keep(order.Counts(e));
        if (order.Settled())
            halt();
    };
    bool stopSeen = false;
    // True when it applies the user's stop now.
    auto userStop = [&] {
        if (running_ || std::exchange(stopSeen, true))
            return false;
        order.Stop();
        return true;
    };

    // The program's fetcher takes every page on this thread through one handle, which keeps its
    // connections for the whole walk; another fetcher has helpers that stay for the walk and keep
    // whatever they hold. Both end with the walk.
    std::unique_ptr<HttpMulti> multi;
    const auto *http = fetch_.target<HttpPages>();
    try {
        if (http)
            multi = std::make_unique<HttpMulti>(perHost_);
    } catch (const HttpError &e) {
        qCWarning(lcDirectory) << "the refresh fetches its pages on helper threads:" << e.what();
    }
    if (multi) {
        // Each host has at most `perHost` pages asked for at once, the next asked for as one ends.
        std::function<void(size_t)> ask = [&](size_t h) {
            if (cut_)
                return;
            if (userStop())
                keepWhole(); // a stop may leave nothing more to read
            while (const std::optional<WalkOrder::At> at = order.Next(h)) {
                const RefreshChild &child = plan_[at->entry].children[at->child];
                WalkPage &page = order.PageAt(*at);
                page.stamp = NewReadingStamp();
                if (child.address.isEmpty()) { // 0 without a fetch, as GetUrlCount gives it
                    order.Ended(*at);
                    PageEnded(child.caption);
                    keepWhole();
                    continue;
                }
                auto scanner = std::make_shared<CountScanner>();
                auto feed = [scanner](const char *data, size_t k) {
                    scanner->Feed(data, static_cast<qsizetype>(k));
                    return true;
                };
                multi->Get(child.address, feed, http->Options(cut_), [&, h, at = *at, scanner](std::exception_ptr error) {
                    WalkPage &read = order.PageAt(at);
                    read.error = error;
                    read.count = scanner->Result().count;
                    read.marked = scanner->Result().markerFound;
                    order.Ended(at);
                    if (!error)
                        PageEnded(plan_[at.entry].children[at.child].caption);
                    keepWhole();
                    if (sinceWritten.elapsed() >= kWriteEveryMs && !write())
                        halt();
                    ask(h);
                });
                return;
            }
        };
        for (size_t h = 0; h < order.Hosts(); ++h)
            for (int w = 0; w < std::max(perHost_, 1); ++w)
                ask(h);
        // each turn, so a stop is seen while every page left hangs
        multi->Run([&] {
            if (userStop())
                keepWhole();
            return cut_.load();
        });
    } else {
        // Each host served by at most `perHost` helpers, each taking the host's next page until none is left.
        std::mutex mutex;
        std::condition_variable changed;
        int working = 0;
        auto work = [&](size_t h) {
            std::unique_lock lock(mutex);
            userStop();
            for (std::optional<WalkOrder::At> at; !cut_ && (at = order.Next(h));) {
                const RefreshChild &child = plan_[at->entry].children[at->child];
                WalkPage read;
                read.stamp = NewReadingStamp();
                lock.unlock();
                try {
                    read.count = GetUrlCount(child.address, fetch_, cut_, &read.marked);
                    PageEnded(child.caption);
                } catch (...) {
                    read.error = std::current_exception();
                }
                lock.lock();
                order.PageAt(*at) = read;
                order.Ended(*at);
                changed.notify_all();
                userStop();
            }
            --working;
            changed.notify_all();
        };
        QThreadPool crew;
        std::unique_lock lock(mutex);
        working = static_cast<int>(order.Hosts()) * std::max(perHost_, 1);
        crew.setMaxThreadCount(std::max(working, 1));
        for (size_t h = 0; h < order.Hosts(); ++h)
            for (int w = 0; w < std::max(perHost_, 1); ++w)
                crew.start([&work, h] { work(h); });
        // This thread writes what the helpers read, as it comes and at most every kWriteEveryMs.
        while (working > 0) {
            changed.wait_for(lock, std::chrono::milliseconds(kWriteEveryMs));
            userStop(); // seen while every page left hangs
            keepWhole();
            if (sinceWritten.elapsed() >= kWriteEveryMs) {
                lock.unlock();
                const bool took = write();
                lock.lock();
                if (!took)
                    halt();
            }
        }
    }
    keepWhole();
    if (!write())
        halt();
    if (!abort_) {
        if (const auto failure = order.Failure()) {
            // A failed fetch ends the refresh: what was read before it stays, its entry and those after go.
            try {
                std::rethrow_exception(failure->second);
            } catch (const std::exception &e) {
                qCWarning(lcDirectory) << "the count refresh ends at page" << failure->first << ":" << e.what();
            }
            ++failed;
            emit PageFailed({failure->first, 0, CountHealth::Reading::Failed});
        }
    }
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
    PageReading read{key_, 0, CountHealth::Reading::Failed, NewReadingStamp()};
    try {
        bool marked = true;
        read.count = GetUrlCount(address_, fetch_, abort_, &marked);
        read.how = marked ? CountHealth::Reading::Good : CountHealth::Reading::MarkerLost;
        db_.SaveUrlCount(key_, read.count);
        emit PageRead(read);
    } catch (const std::exception &e) {
        if (abort_)
            return;
        qCWarning(lcDirectory) << "the refresh of entry" << key_ << "failed:" << e.what();
        if (dynamic_cast<const DatabaseError *>(&e))
            emit WriteRefused({{key_, {{key_, read.count}}, {read}}}, OutOfRoom(e));
        emit PageRead({key_, 0, CountHealth::Reading::Failed});
    }
}

} // namespace ov
