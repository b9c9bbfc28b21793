#pragma once
// The once-per-run chain that brings the data files current: the version record first, then, as the
// records decide, the updater, a new directory database, a new friend-link file, and the count
// refresh. Decisions and record writes happen on the user-interface thread.

#include "directory/Database.h"
#include "online/Downloads.h"
#include "platform/BackgroundWork.h"
#include "settings/GlobalOption.h"
#include "settings/Servers.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace ov {

// What the chain needs of the main window; every call comes on the user-interface thread.
class IChainShell {
public:
    virtual ~IChainShell() = default;
    virtual TGlobalOption &Options() = 0;
    virtual void LoadFriendLinks() = 0;
    virtual void ReloadDirLists() = 0;
    virtual void StartCountRefresh() = 0;
    virtual void StopCountRefresh() = 0;
    virtual bool CountRefreshRunning() = 0;
    virtual bool StartUpdater() = 0; // false when it could not be started
    virtual void ShutDownAndQuit() = 0;
    virtual void ShowStatus(const QString &text) = 0; // a line in the status bar
    // A file of ours the disk refused.
    virtual void LocalFilesRefused() { ShowStatus(CauseText(UpdateCause::LocalFiles)); }
    // A download of the chain our own disk refused: TryAgain once the folder takes writes.
    virtual void TryChainAgainLater() {}
};

class UpdateChain : public QObject {
    Q_OBJECT
public:
    // The chain's downloads run as `work`'s threads.
    UpdateChain(QString appDir, ServerConfig servers, TDM &db, IChainShell &shell, BackgroundWork &work,
                QObject *parent = nullptr);

    // Once per run; a second call does nothing.
    void StartUpdateCheck();
    // The downloads of the chain our own disk refused, again: the version record, and then all that
    // follows from it (but a new edition is only said: it is installed at the next start), or else the
    // directory, the friend links or both. False, and nothing started, while a download of the chain
    // still runs or once it is stopped.
    bool TryAgain();
    // The home-page snapshot, beside the chain.
    void StartHotFile();
    // Halts every download of the chain (a halted one changes no file); from now on no arrival touches
    // the window or the records.
    void StopThreads();

    // What the record checked this run publishes; null before one arrived.
    const TUpdateConfig *UpdateConfig() const { return UpdateConfig_ ? &*UpdateConfig_ : nullptr; }

    // The time the record is judged at and the data are noted current at; the local clock unless set.
    void SetClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

signals:
    // The version record could not be fetched or was refused: nothing is known about newer data.
    void UpdateCheckFailed(ov::UpdateCause cause);

public:
    // The handlers of the three arrivals; the record arrives checked.
    void ConfigFileArrived(const CheckedRecord &record);
    void FriendLinkArrived();
    void OldDataArrived();

private:
    // For a download thread: posts a step to run on this object's thread, without waiting for it. The
    // step carries the values it needs; it is dropped once the chain is stopped or gone.
    using Post = std::function<void(std::function<void()>)>;
    Post Poster();
    // Stops the count refresh, then sets `quiet` once none runs (or never, once the chain is stopped).
    void QuietCountRefresh(std::shared_ptr<std::atomic<bool>> quiet);
    void DataUpToDate();
    // One of the chain's notes in the installed record. A file that cannot be written stops nothing
    // (the data in hand stay good, at worst they come again next time): the log names the file and the
    // status line says so.
    void Note(const std::function<void()> &write);
    enum Step { Record = 1, Directory = 2, FriendLinks = 4 };
    void StartDirectory();
    void StartFriendLinks();
    // A download that did not arrive: when our own disk refused it, the user is told and it is tried
    // again once the folder takes writes.
    void DownloadFailed(Step step, UpdateCause cause);

    QString appDir_;
    ServerConfig servers_;
    TDM &db_;
    IChainShell &shell_;
    std::optional<TUpdateConfig> UpdateConfig_;
    CheckedRecord record_;
    BackgroundWork &work_;
    std::function<QDateTime()> clock_ = &QDateTime::currentDateTime;
    bool started_ = false;
    bool stopped_ = false;
    int refused_ = 0; // the Steps our own disk refused, to try again
    bool midSession_ = false; // the record comes from a retry: a new edition waits for the next start
};

} // namespace ov
