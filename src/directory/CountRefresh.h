#pragma once
// The background refresh of the directory counts: a full walk of the three lists (TUpdateList) and a
// refresh of one entry (TUpdateUrl). The user-interface thread hands a refresh a plan of plain data
// when it starts (row ids, addresses, captions); the refresh fetches pages, writes the counts and
// posts one reading per page back through queued signals, never touching a widget and never waiting for
// the user-interface thread. The directory model finds a reading's row by its key when it arrives, so a
// refill meanwhile neither loses a result nor puts it on the wrong row.

#include "directory/CountHealth.h"
#include "directory/CountPage.h"
#include "directory/Database.h"
#include "platform/HttpClient.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace ov {

// An entry's key: its row id, or for the two Vista groups (which have no row) minus their group value.
using EntryKey = qint32;
inline EntryKey VistaGroupKey(qint32 group) { return -group; }

// What a refresh learnt of one page: its count, or that the page came without the count marker (the
// count is then 0 and no reading), or that it could not be read (the count means nothing).
struct PageReading {
    EntryKey key = 0;
    qint32 count = 0;
    CountHealth::Reading how = CountHealth::Reading::Good;
    // When the page was asked for (NewReadingStamp); 0 for a count read from the file. Of two readings of
    // one page, the one asked for later is the newer.
    quint64 stamp = 0;
};
quint64 NewReadingStamp(); // any thread; each call's is greater than every earlier one's

// Counts come from outside: their sums are made in 64 bits and wrap like a 32-bit sum, never overflow.
inline qint32 WrappedSum(qint64 sum) { return static_cast<qint32>(static_cast<quint32>(sum)); }

struct RefreshChild {
    qint32 rowId = 0;
    QString address;
    QString caption; // for the status line
};

// One top-level entry with children, as it stood when the refresh began.
struct RefreshTop {
    EntryKey key = 0;
    bool hasRow = true; // false for the Vista groups: their sum is shown but has no row to write
    std::vector<RefreshChild> children;
};

// Fetches a listing page and reads it; throws on failure. The flag ends a transfer in flight.
using PageFetcher = std::function<PageCount(const QString &url, const std::atomic<bool> &abort)>;

// The fetcher of the program: the project's HTTP client with its time-outs and a size cap, reading the
// page as it streams in. A transfer slower than a byte a second for `lowSpeedSeconds` fails.
struct HttpPages {
    long lowSpeedSeconds = 30;
    HttpOptions Options(const std::atomic<bool> &abort) const;
    PageCount operator()(const QString &url, const std::atomic<bool> &abort) const;
};
PageFetcher HttpPageFetcher(long lowSpeedSeconds = 30);

// The count a listing page states; an empty address gives 0 without a fetch. `markerFound` (optional)
// is false when the page came without the count marker, so the 0 is no reading.
qint32 GetUrlCount(const QString &address, const PageFetcher &fetch, const std::atomic<bool> &abort,
                   bool *markerFound = nullptr);

// The counts of one entry as they go to the file: its rows' (id, count) pairs, and the readings posted
// once they are written.
struct EntryCounts {
    EntryKey key = 0;
    std::vector<std::pair<qint32, qint32>> rows;
    std::vector<PageReading> pages;

    // Whether its own row takes its pages' sum (a category in a full refresh), not a count of its own
    // (one entry's refresh) or nothing (a Vista group, which has no row).
    bool WritesSum() const;
    // Takes `reading` in place of an older one of the same page, and the entry's sum follows.
    void TakeNewer(const PageReading &reading);
};

// Counts read but not yet written. A walk gathers its entries here between writes; the lists keep those
// the directory's file refused (a full disk, a folder that takes no writes), so that they are written
// once the data folder takes writes again instead of waiting for the next walk. An entry keeps all of its
// pages, so that its sum stays right: a page read again later takes its place, and one the file holds
// newer is counted in the sum instead of written.
class UnwrittenCounts {
public:
    void Keep(EntryCounts entry) { entries_.push_back(std::move(entry)); }
    // Keeps what one refresh's write refused (no two of its entries share a row) beside what is kept: of
    // two readings of one page the newer stays in both, and an entry whose rows another holds all goes.
    void KeepNewest(std::vector<EntryCounts> refused);
    // The file was exchanged: its rows are other rows now.
    void Clear() { entries_.clear(); }
    bool IsEmpty() const { return entries_.empty(); }
    // The reading of a page that the file holds, as the lists show it.
    using Held = std::function<PageReading(EntryKey)>;
    // Writes every entry kept in one transaction and hands them back to be posted; throws, keeping
    // them, when the file refuses again. A page `held` has a newer reading of (a later refresh wrote it)
    // is not written again, and its entry's sum counts that reading.
    std::vector<EntryCounts> WriteTo(TDM &db, const Held &held = {});
    std::vector<EntryCounts> Take() { return std::exchange(entries_, {}); }

private:
    std::vector<EntryCounts> entries_;
};

class TUpdateList : public QThread {
    Q_OBJECT
public:
    // Connect to its signals, then start() it; it deletes itself when it ends.
    // `perHost`: how many pages of one host are fetched at once. Each host's pages are asked for in the
    // plan's order and a host goes on to the next entry while others end theirs; what is written and
    // posted is what fetching the pages one after another would give.
    TUpdateList(std::vector<RefreshTop> plan, TDM &db, PageFetcher fetch, int perHost = 1);

    // The pages ended since the last call, the last of them named with its old count; any thread.
    struct Progress {
        int pages = 0;
        QString caption;
    };
    Progress TakeProgress();

    bool IsRunning() const { return running_; }
    // The user's stop: the entry under way is finished first, every child of it; nothing after it is kept.
    void StopRefresh() { running_ = false; }
    // For the end of the program and the exchange of the database: ends the transfers in flight too,
    // and the entries they belong to are dropped whole.
    void Abort();

signals:
    void RefreshStarted(int total);
    // A child's page is in, and the ones ended before it were taken: TakeProgress has them. Said once
    // until they are taken, so a walk of fast pages posts as often as its reader takes them, not a
    // signal per page.
    void ProgressDue();
    // The entries just written, every child and their sum, in the walk's order: one post for all that
    // one write took, so a fast walk does not queue a post for every page.
    void EntriesWritten(const std::vector<ov::EntryCounts> &entries);
    // A page that could not be read, which ends the refresh, as a Failed reading.
    void PageFailed(const ov::PageReading &reading);
    void RefreshFinished(int refreshed, int failed, bool stopped);
    // The counts read could not be written into the directory (logged, naming the file); the refresh
    // ends, and these are the entries read but not written. `outOfRoom`: the disk or quota was full.
    void WriteRefused(const std::vector<ov::EntryCounts> &unwritten, bool outOfRoom);

private:
    void run() override;
    void PageEnded(const QString &caption); // on whichever thread fetched the page

    std::vector<RefreshTop> plan_;
    TDM &db_;
    PageFetcher fetch_;
    int perHost_;
    std::atomic<bool> running_{true};
    std::atomic<bool> abort_{false};
    // The transfers in flight end now: at an abort, a refused write, or once nothing more can be kept.
    std::atomic<bool> cut_{false};
    std::mutex progressMutex_;
    Progress progress_; // not yet taken
};

class TUpdateUrl : public QThread {
    Q_OBJECT
public:
    // Connect to its signal, then start() it; it deletes itself when it ends.
    TUpdateUrl(TDM &db, PageFetcher fetch, EntryKey key, const QString &address);
    // Ends the transfer in flight; for the end of the program.
    void Abort() { abort_ = true; }

signals:
    void PageRead(const ov::PageReading &reading); // a failed fetch, or a count the file refused, too
    // The count read could not be written into the directory (logged, naming the file).
    void WriteRefused(const std::vector<ov::EntryCounts> &unwritten, bool outOfRoom);

private:
    void run() override;

    TDM &db_;
    PageFetcher fetch_;
    EntryKey key_;
    QString address_;
    std::atomic<bool> abort_{false};
};

} // namespace ov
