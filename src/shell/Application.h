#pragma once
// The program's life, without its window: one copy at a time, the data module, the background work and
// the update chain, the options, and the one orderly end that every way out takes (the Exit command, a
// signal, the session ending, the hand-over to OrvaneUpdate).

#include "online/UpdateChain.h"
#include "platform/BackgroundWork.h"
#include "settings/AppDir.h"
#include "settings/GlobalOption.h"
#include "settings/Servers.h"
#include "shell/ShellLogic.h"
#include "shell/StartRules.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class QTimer;

namespace ov {

class FirstCopyChannel;
class SignalWatcher;
class SingleInstanceLock;
class TDM;

// What the program's life asks of its main window; every call comes on the user-interface thread.
class MainView {
public:
    virtual ~MainView() = default;
    virtual void LoadFriendLinks() = 0;
    virtual void ReloadDirLists() = 0;
    virtual void StartCountRefresh() = 0;
    virtual void StopCountRefresh() = 0;
    virtual bool CountRefreshRunning() = 0;
    // The counts and the count store a refused write kept are written; false while they are refused.
    virtual bool WriteLostCounts() = 0;
    virtual void ShowStatus(const QString &text) = 0;
    // Said when the window is going away, where the status line would not be seen.
    virtual void ShowParting(const QString &text) = 0;
    // A later copy asked to see the window.
    virtual void ShowRequested() = 0;
    // The window's part of the end: its timers, the pages in flight and the directory's refresh stop
    // (the refresh with a bound), and the directory's look is kept.
    virtual void StopWindowWork() = 0;
    // The popup, the pages and the tray icon go.
    virtual void ReleaseWindows() = 0;
};

struct AppSetup {
    AppPaths paths;
    ServerConfig servers;
    // Turn SIGTERM, SIGINT and SIGHUP into the orderly end; only one object of a process may.
    bool watchSignals = false;
};

class Application : public QObject, private IChainShell {
    Q_OBJECT
public:
    explicit Application(AppSetup setup, QObject *parent = nullptr);
    ~Application() override;

    const AppPaths &Paths() const { return setup_.paths; }
    const ServerConfig &Servers() const { return setup_.servers; }
    TDM &Db() { return *db_; }
    UpdateChain &Chain() { return *chain_; }
    StartRules &Rules() { return rules_; }
    bool HasShutDown() const { return rules_.HasShutDown(); }

    // The window the chain and the end work with; set once, before Start.
    void Attach(MainView *view) { view_ = view; }

    // The program has started. Takes the single-copy lock (a later copy asks the running one to show,
    // on a normal start) and runs the start's own file work; returns what is left for the window to do.
    ShellActions Start(const QStringList &params);

    // The options as last read; read first when they never were.
    TGlobalOption &Options() override;
    // Re-reads them: OVConfig may have changed the file.
    TGlobalOption &ReadFreshOptions();
    // Writes one of Orvane's own option keys. A file that cannot be written (a full disk, a read-only or
    // vanished folder) is said once, in the status line, or as the window goes; the file stays as it was,
    // the program carries on, and the key is written once the folder takes writes again.
    void SaveOption(void (TGlobalOption::*write)(), bool windowGoing = false);
    // The directory's counts or their store could not be written: said with the options' failures, once
    // (a full disk as such: `outOfRoom`), and written once the folder takes writes again.
    void CountsRefused(bool outOfRoom);
    // IsHide = 0: this run is on.
    void MarkRunning();

    // The orderly end, at most once: the window's work, the chain's downloads, the options.
    void ShutDown();
    // ShutDown, then Ended: the one way out.
    void End();
    // End as the system asks for it (a termination signal, the session's end): no one is there to
    // answer a box, so none is shown.
    void EndForTheSystem();

signals:
    // The orderly end is done; the program ends now (its main connects this to the event loop).
    void Ended();

private:
    void LoadFriendLinks() override { view_->LoadFriendLinks(); }
    void ReloadDirLists() override { view_->ReloadDirLists(); }
    void StartCountRefresh() override;
    void StopCountRefresh() override { view_->StopCountRefresh(); }
    bool CountRefreshRunning() override { return view_->CountRefreshRunning(); }
    bool StartUpdater() override;
    void ShutDownAndQuit() override { End(); }
    void ShowStatus(const QString &text) override
    {
        if (view_)
            view_->ShowStatus(text);
    }
    void LocalFilesRefused() override;
    // The chain is tried again once the folder takes writes (ChainRetry says when), with no notice of
    // the folder's own.
    void TryChainAgainLater() override;

    // False when the file refused it, logged when `logFailure`; `outOfRoom` says whether the disk was full.
    bool WriteOption(void (TGlobalOption::*write)(), bool logFailure = true, bool *outOfRoom = nullptr);
    // A write into the data folder failed: said once while the failure stands, and the folder is tried
    // until it takes writes again.
    void DataFolderRefused(const QString &text);
    void TryDataFolder();

    AppSetup setup_;
    MainView *view_ = nullptr;
    StartRules rules_;
    std::unique_ptr<SingleInstanceLock> lock_;
    std::unique_ptr<SignalWatcher> watcher_;
    bool endedBySystem_ = false; // a termination signal, with no one to answer a box
    std::unique_ptr<TDM> db_; // opens its file on the first statement
    BackgroundWork work_;     // the chain's downloads
    std::unique_ptr<UpdateChain> chain_; // goes before the work and the data module it uses
    TGlobalOption options_;
    bool optionsRead_ = false;
    DataFolderNotice dataNotice_;
    std::vector<void (TGlobalOption::*)()> unsavedOptions_; // written again once the folder takes writes
    QTimer *tmrDataFolder_ = nullptr;
    bool countsUnsaved_ = false; // written again once the folder takes writes
    bool filesRetried_ = false;  // the folder took writes, a file of it not: logged once
    ChainRetry chainRetry_;
    QElapsedTimer sinceStart_;   // the clock of chainRetry_
};

} // namespace ov
