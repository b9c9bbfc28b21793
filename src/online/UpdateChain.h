#pragma once
// The once-per-run chain that brings the data files current: the version record first, then, as the
// records decide, the updater, a new directory database, a new friend-link file, and the count
// refresh. Decisions and record writes happen on the user-interface thread.

#include "Database.h"
#include "Downloads.h"
#include "GlobalOption.h"
#include "Servers.h"

#include <QObject>
#include <QPointer>

#include <memory>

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
};

class UpdateChain : public QObject {
    Q_OBJECT
public:
    UpdateChain(QString appDir, ServerConfig servers, TDM &db, IChainShell &shell, QObject *parent = nullptr);

    // Once per run; a second call does nothing.
    void StartUpdateCheck();
    // The home-page snapshot, beside the chain.
    void StartHotFile();
    // Halts the friend-link and version-record downloads; the database download is left to finish, but
    // from now on no arrival touches the window or the records.
    void StopThreads();

    const TUpdateConfig *UpdateConfig() const { return UpdateConfig_.get(); }

signals:
    // The version record could not be fetched: nothing is known about newer data.
    void UpdateCheckFailed();

public:
    // The handlers of the three arrivals; the record arrives checked.
    void ConfigFileArrived(const CheckedRecord &record);
    void FriendLinkArrived();
    void OldDataArrived();

private:
    // A step for a download thread: runs `f` on this object's thread and waits; false once the chain is gone.
    std::function<bool()> HandOver(std::function<void()> f);
    void WaitForCountRefreshEnd();
    void DataUpToDate();

    QString appDir_;
    ServerConfig servers_;
    TDM &db_;
    IChainShell &shell_;
    std::unique_ptr<TUpdateConfig> UpdateConfig_;
    CheckedRecord record_;
    QPointer<TDownConfigFile> config_;
    QPointer<TDownFriendLink> friendLink_;
    QPointer<TDownOldData> oldData_;
    bool started_ = false;
    bool stopped_ = false;
};

} // namespace ov
