#include "directory/CountRefresh.h"

#include "directory/CountPage.h"
#include "platform/Log.h"
#include "platform/TransferLimits.h"

#include <QElapsedTimer>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <map>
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

namespace {

constexpr qint64 kWriteEveryMs = 250;

struct Page {
    qint32 count = 0;
    bool marked = true;
    quint64 stamp = 0;
    std::exception_ptr error;
};

// The scheme, host and port of an address, in lower case and without a login: the part that names whose
// connections a fetch takes. Cut from the text, not parsed: a walk pays it for every page, and a full
// parse cost more than a tenth of what the walk's thread does per page.
QString HostOf(const QString &address)
{
    const qsizetype scheme = address.indexOf(u"://");
    if (scheme < 0)
        return {};
    const qsizetype from = scheme + 3;
    qsizetype to = from;
    while (to < address.size() && address[to] != u'/' && address[to] != u'?' && address[to] != u'#')
        ++to;
    const qsizetype login = address.lastIndexOf(u'@', to - 1);
    const qsizetype host = login >= from ? login + 1 : from;
    return (address.first(from) + address.sliced(host, to - host)).toLower();
}

// Which page a walk asks for next, and which entries it has read whole. Each host's pages are asked for
// in the plan's order, whatever entry they belong to, so a host goes on to the next entry while another
// host ends the last one; entries are taken whole in the plan's order. What is kept is what fetching the
// pages one after another would keep. Not thread-safe: the caller locks.
class WalkOrder {
public:
    struct At {
        size_t entry = 0, child = 0;
    };

    explicit WalkOrder(const std::vector<RefreshTop> &plan)
        : plan_(plan), pages_(plan.size()), left_(plan.size()), begun_(plan.size(), false), failed_(plan.size()),
          end_(plan.size())
    {
        std::map<QString, size_t> hostAt;
        for (size_t e = 0; e < plan.size(); ++e) {
            pages_[e].resize(plan[e].children.size());
            left_[e] = plan[e].children.size();
            for (size_t c = 0; c < plan[e].children.size(); ++c) {
                const auto [at, added] = hostAt.emplace(HostOf(plan[e].children[c].address), queues_.size());
                if (added)
                    queues_.emplace_back();
                queues_[at->second].push_back({e, c});
            }
        }
        next_.assign(queues_.size(), 0);
    }

    size_t Hosts() const { return queues_.size(); }

    // The next page of host `h` to ask for, or none left: none of an entry after the user's stop or a
    // failure ended the walk.
    std::optional<At> Next(size_t h)
    {
        if (next_[h] >= queues_[h].size() || queues_[h][next_[h]].entry >= end_)
            return std::nullopt;
        const At at = queues_[h][next_[h]++];
        begun_[at.entry] = true;
        return at;
    }

    Page &PageAt(At at) { return pages_[at.entry][at.child]; }

    // Its page has been read, or failed: a failure ends the walk at its entry.
    void Ended(At at)
    {
        --left_[at.entry];
        if (pages_[at.entry][at.child].error) {
            failed_ = std::min(failed_, at.entry);
            end_ = std::min(end_, failed_);
        }
    }

    // The user's stop: the entry under way, the first not read whole, is finished; none after it is
    // asked for further or kept, though a page of one may be in flight already.
    void Stop()
    {
        size_t e = taken_;
        while (e < end_ && Whole(e))
            ++e;
        end_ = std::min(end_, e < end_ && begun_[e] ? e + 1 : e);
    }

    // The entries read whole since the last call, in the plan's order.
    std::vector<size_t> TakeWhole()
    {
        std::vector<size_t> whole;
        for (; taken_ < end_ && Whole(taken_); ++taken_)
            whole.push_back(taken_);
        return whole;
    }

    // The entry's counts as they go to the file.
    EntryCounts Counts(size_t e) const
    {
        const RefreshTop &top = plan_[e];
        EntryCounts entry{top.key, {}, {}};
        qint64 sum = 0;
        for (size_t c = 0; c < top.children.size(); ++c) {
            const Page &page = pages_[e][c];
            entry.pages.push_back({top.children[c].rowId, page.count,
                                   page.marked ? CountHealth::Reading::Good : CountHealth::Reading::MarkerLost, page.stamp});
            entry.rows.emplace_back(top.children[c].rowId, page.count);
            sum += page.count;
        }
        if (top.hasRow)
            entry.rows.emplace_back(top.key, WrappedSum(sum));
        return entry;
    }

    // The page that ended the walk: the first in order that failed of the first entry with one.
    std::optional<std::pair<EntryKey, std::exception_ptr>> Failure() const
    {
        if (failed_ >= plan_.size())
            return std::nullopt;
        for (size_t c = 0; c < pages_[failed_].size(); ++c)
            if (pages_[failed_][c].error)
                return std::make_pair(plan_[failed_].children[c].rowId, pages_[failed_][c].error);
        return std::nullopt;
    }

private:
    bool Whole(size_t e) const { return begun_[e] && left_[e] == 0; }

    const std::vector<RefreshTop> &plan_;
    std::vector<std::vector<At>> queues_; // by host, in the plan's order
    std::vector<size_t> next_;            // by host: the next of its queue to ask for
    std::vector<std::vector<Page>> pages_;
    std::vector<size_t> left_;            // by entry: pages not ended yet
    std::vector<bool> begun_;             // by entry: a page of it was asked for
    size_t failed_;                       // the first entry with a failed page, or the plan's size
    size_t end_;                          // no entry from here on is asked for or kept
    size_t taken_ = 0;                    // entries before it were taken
};

} // namespace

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
    std::atomic<bool> refused{false}; // the file refused a write: the walk ends
    auto write = [&] {
        if (unwritten.IsEmpty())
            return;
        sinceWritten.restart();
        std::vector<EntryCounts> written;
        try {
            written = unwritten.WriteTo(db_);
        } catch (const std::exception &e) {
            qCWarning(lcDirectory) << "the count refresh ends: its counts cannot be written:" << e.what();
            ++failed;
            refused = true;
            emit WriteRefused(unwritten.Take(), OutOfRoom(e));
            return;
        }
        refreshed += static_cast<int>(written.size());
        emit EntriesWritten(written);
    };
    // Called with the order locked (when the fetches are on other threads) as pages end.
    auto keepWhole = [&] {
        for (const size_t e : order.TakeWhole())
            unwritten.Keep(order.Counts(e));
    };
    auto ending = [&] { return abort_ || refused; };
    bool stopSeen = false;
    auto userStop = [&] {
        if (!running_ && !std::exchange(stopSeen, true))
            order.Stop();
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
            if (ending())
                return;
            userStop();
            while (const std::optional<WalkOrder::At> at = order.Next(h)) {
                const RefreshChild &child = plan_[at->entry].children[at->child];
                Page &page = order.PageAt(*at);
                page.stamp = NewReadingStamp();
                if (child.address.isEmpty()) { // 0 without a fetch, as GetUrlCount gives it
                    order.Ended(*at);
                    PageEnded(child.caption);
                    continue;
                }
                auto scanner = std::make_shared<CountScanner>();
                auto feed = [scanner](const char *data, size_t k) {
                    scanner->Feed(data, static_cast<qsizetype>(k));
                    return true;
                };
                multi->Get(child.address, feed, http->Options(abort_), [&, h, at = *at, scanner](std::exception_ptr error) {
                    Page &read = order.PageAt(at);
                    read.error = error;
                    read.count = scanner->Result().count;
                    read.marked = scanner->Result().markerFound;
                    order.Ended(at);
                    if (!error)
                        PageEnded(plan_[at.entry].children[at.child].caption);
                    keepWhole();
                    if (sinceWritten.elapsed() >= kWriteEveryMs)
                        write();
                    ask(h);
                });
                return;
            }
        };
        for (size_t h = 0; h < order.Hosts(); ++h)
            for (int w = 0; w < std::max(perHost_, 1); ++w)
                ask(h);
        multi->Run(ending);
    } else {
        // Each host served by at most `perHost` helpers, each taking the host's next page until none is left.
        std::mutex mutex;
        std::condition_variable changed;
        int working = 0;
        auto work = [&](size_t h) {
            std::unique_lock lock(mutex);
            userStop();
            for (std::optional<WalkOrder::At> at; !ending() && (at = order.Next(h));) {
                const RefreshChild &child = plan_[at->entry].children[at->child];
                Page read;
                read.stamp = NewReadingStamp();
                lock.unlock();
                try {
                    read.count = GetUrlCount(child.address, fetch_, abort_, &read.marked);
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
            keepWhole();
            if (sinceWritten.elapsed() >= kWriteEveryMs) {
                lock.unlock();
                write();
                lock.lock();
            }
        }
    }
    keepWhole();
    write();
    if (!abort_ && !refused) {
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
