#include "directory/CountRefresh.h"

#include "directory/CountPage.h"
#include "platform/Log.h"
#include "platform/TransferLimits.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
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

// The children of `top` by host, each host's in order.
std::vector<std::vector<size_t>> ByHost(const RefreshTop &top)
{
    std::map<QString, std::vector<size_t>> byHost;
    for (size_t i = 0; i < top.children.size(); ++i)
        byHost[HostOf(top.children[i].address)].push_back(i);
    std::vector<std::vector<size_t>> queues;
    for (auto &[host, queue] : byHost)
        queues.push_back(std::move(queue));
    return queues;
}

// The children of `top` fetched by `fetch` on this thread and the threads of `crew`.
void FetchOnCrew(const RefreshTop &top, const PageFetcher &fetch, const std::atomic<bool> &abort,
                 const std::function<void(const RefreshChild &)> &onChild, int perHost, QThreadPool &crew,
                 std::vector<Page> &pages, std::atomic<bool> &failed)
{
    // Each host's children in order, each host served by at most `perHost` workers taking the next one.
    const std::vector<std::vector<size_t>> byHost = ByHost(top);
    auto work = [&](const std::vector<size_t> &queue, std::atomic<size_t> &next) {
        for (size_t q; !failed && !abort && (q = next++) < queue.size();) {
            const size_t i = queue[q];
            pages[i].stamp = NewReadingStamp();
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
    for (const std::vector<size_t> &queue : byHost) {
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
}

} // namespace

TopCounts ReadTopCounts(const RefreshTop &top, const PageFetcher &fetch, const std::atomic<bool> &abort,
                        const std::function<void(const RefreshChild &)> &onChild, EntryKey &reading, int perHost,
                        QThreadPool &crew, HttpMulti *multi)
{
    const size_t n = top.children.size();
    std::vector<Page> pages(n);
    std::atomic<bool> failed{false}; // no new fetch once one failed: the entry is not written anyway
    if (const auto *http = fetch.target<HttpPages>(); http && multi) {
        // Every page through one multi handle on this thread, so no thread hands work to another. Each
        // host has at most `perHost` pages asked for at once, the next asked for as one ends.
        std::vector<std::vector<size_t>> queues = ByHost(top);
        std::vector<size_t> next(queues.size(), 0);
        std::function<void(size_t)> ask = [&](size_t h) {
            while (next[h] < queues[h].size()) {
                const size_t i = queues[h][next[h]++];
                const RefreshChild &child = top.children[i];
                pages[i].stamp = NewReadingStamp();
                if (child.address.isEmpty()) { // 0 without a fetch, as GetUrlCount gives it
                    if (onChild)
                        onChild(child);
                    continue;
                }
                auto page = std::make_shared<CountScanner>();
                auto feed = [page](const char *data, size_t k) {
                    page->Feed(data, static_cast<qsizetype>(k));
                    return true;
                };
                multi->Get(child.address, feed, http->Options(abort), [&, h, i, page](std::exception_ptr error) {
                    if (error) {
                        pages[i].error = error;
                        failed = true;
                        return;
                    }
                    pages[i].count = page->Result().count;
                    pages[i].marked = page->Result().markerFound;
                    if (onChild)
                        onChild(top.children[i]);
                    ask(h);
                });
                return;
            }
        };
        for (size_t h = 0; h < queues.size(); ++h)
            for (int w = 0; w < std::max(perHost, 1); ++w)
                ask(h);
        multi->Run([&] { return failed || abort; });
    } else {
        FetchOnCrew(top, fetch, abort, onChild, perHost, crew, pages, failed);
    }

    TopCounts result;
    qint64 sum = 0;
    for (size_t i = 0; i < n; ++i) {
        reading = top.children[i].rowId;
        if (pages[i].error)
            std::rethrow_exception(pages[i].error);
        if (abort)
            throw HttpError("the refresh was aborted"); // a child left unread: nothing of the entry is kept
        result.pages.push_back({top.children[i].rowId, pages[i].count,
                                pages[i].marked ? CountHealth::Reading::Good : CountHealth::Reading::MarkerLost,
                                pages[i].stamp});
        sum += pages[i].count;
    }
    result.sum = WrappedSum(sum);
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
    // The program's fetcher takes every page on this thread through one handle, which keeps its
    // connections from one entry to the next; another fetcher has helpers that stay for the walk and
    // keep whatever they hold. Both end with the walk.
    std::unique_ptr<HttpMulti> multi;
    try {
        if (fetch_.target<HttpPages>())
            multi = std::make_unique<HttpMulti>(perHost_);
    } catch (const HttpError &e) {
        qCWarning(lcDirectory) << "the refresh fetches its pages on helper threads:" << e.what();
    }
    QThreadPool crew;
    crew.setMaxThreadCount(1);
    int refreshed = 0, failed = 0;
    // Entries read but not yet written go to the file together, at most every kWriteEveryMs and at the
    // end, so a walk pays a few flushes to disk instead of one per entry. Each entry still lands whole or
    // not at all, its readings are posted once it is written, and a crash loses at most the last moment's.
    UnwrittenCounts unwritten;
    QElapsedTimer sinceWritten;
    sinceWritten.start();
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
    for (size_t i = 0; i < plan_.size() && running_; ++i) {
        const RefreshTop &top = plan_[i];
        EntryKey reading = 0;
        try {
            TopCounts read = ReadTopCounts(
                top, fetch_, abort_, [this](const RefreshChild &c) { PageEnded(c.caption); }, reading, perHost_,
                crew, multi.get());
            EntryCounts entry{top.key, {}, std::move(read.pages)};
            for (const PageReading &page : entry.pages)
                entry.rows.emplace_back(page.key, page.count);
            if (top.hasRow)
                entry.rows.emplace_back(top.key, read.sum);
            unwritten.Keep(std::move(entry));
        } catch (const std::exception &e) {
            write(); // what was read before stays
            if (!abort_) {
                // A failed fetch ends the refresh.
                qCWarning(lcDirectory) << "the count refresh ends at entry" << top.key << ":" << e.what();
                ++failed;
                if (reading != 0)
                    emit PageFailed({reading, 0, CountHealth::Reading::Failed});
            }
            break;
        }
        if (sinceWritten.elapsed() >= kWriteEveryMs && !write())
            break;
    }
    write();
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
