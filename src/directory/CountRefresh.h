#pragma once
// The background refresh of the directory counts: a full walk of the three lists (TUpdateList) and a
// refresh of one entry (TUpdateUrl). Every step that touches an entry, a command or the status label
// goes through IRefreshTarget, whose window implementation runs it on the user-interface thread and
// waits; fetching and parsing pages and writing counts run on the refresh thread. The target is
// shared, so a refresh that outlives its window finds it inert instead of gone.

#include "Database.h"
#include "HttpClient.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace ov {

using EntryHandle = quintptr; // 0: no entry

class IRefreshTarget {
public:
    virtual ~IRefreshTarget() = default;
    virtual int TopLevelCount(int list) = 0; // lists: 0 Vista, 1 articles, 2 software
    virtual EntryHandle TopLevel(int list, int i) = 0;
    virtual int ChildCount(EntryHandle entry) = 0;
    virtual EntryHandle Child(EntryHandle entry, int i) = 0;
    virtual QString Caption(EntryHandle entry) = 0;
    virtual QString Address(EntryHandle entry) = 0; // the hidden address slot
    virtual QString RowId(EntryHandle entry) = 0;   // the hidden id slot
    virtual void SetCaption(EntryHandle entry, const QString &caption) = 0;
    virtual void FullRefreshStarted() = 0; // status label shown, "刷新全部" disabled
    virtual void ShowUpdateInfo(const QString &statusText) = 0;
    virtual void FullRefreshEnded() = 0;
    virtual void SingleRefreshStarted() = 0; // "刷新" disabled
    virtual void SingleRefreshEnded() = 0;
};

// Fetches a listing page; throws on failure. The flag ends a transfer in flight.
using PageFetcher = std::function<QByteArray(const QString &url, const std::atomic<bool> &abort)>;

// The fetcher of the program: the project's HTTP client with its time-outs and a size cap. A transfer
// slower than a byte a second for `lowSpeedSeconds` fails.
PageFetcher HttpPageFetcher(long lowSpeedSeconds = 30);

// The count a listing page states; an empty address gives 0 without a fetch.
qint32 GetUrlCount(const QString &address, const PageFetcher &fetch, const std::atomic<bool> &abort);

class TUpdateList : public QThread {
    Q_OBJECT
public:
    // Creates the refresh and starts it; it deletes itself when it ends.
    static TUpdateList *Start(std::shared_ptr<IRefreshTarget> target, TDM &db, PageFetcher fetch);

    bool IsRunning() const { return running_; }
    // Stops before the next top-level entry and ends a transfer in flight.
    void StopRefresh();

private:
    TUpdateList(std::shared_ptr<IRefreshTarget> target, TDM &db, PageFetcher fetch);
    void run() override;
    void Walk();

    std::shared_ptr<IRefreshTarget> target_;
    TDM &db_;
    PageFetcher fetch_;
    std::atomic<bool> running_{true};
    std::atomic<bool> abort_{false};
};

class TUpdateUrl : public QThread {
    Q_OBJECT
public:
    static TUpdateUrl *Start(std::shared_ptr<IRefreshTarget> target, TDM &db, PageFetcher fetch,
                             const QString &address, EntryHandle entry);
    // Ends the transfer in flight; for the end of the program.
    void Abort() { abort_ = true; }

private:
    TUpdateUrl(std::shared_ptr<IRefreshTarget> target, TDM &db, PageFetcher fetch, const QString &address,
               EntryHandle entry);
    void run() override;

    std::shared_ptr<IRefreshTarget> target_;
    TDM &db_;
    PageFetcher fetch_;
    QString address_;
    EntryHandle entry_;
    std::atomic<bool> abort_{false};
};

} // namespace ov
