#pragma once
// Orvane's main window: start, tray, orderly exit, and the frame the other subsystems fill.

#include "online/UpdateChain.h"
#include "settings/GlobalOption.h"
#include "settings/Servers.h"
#include "shell/ShellLogic.h"
#include "shell/StartRules.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QToolButton;
class QWebEngineProfile;

namespace ov {

class SingleInstanceLock;
class TAddressRow;
class TDM;
class DirectoryPanel;
class SiteMenus;
class TFrmWeb;
class TFrmGood;
class MyTimer;
class TraySleep;
class PageModel;
enum class PageCommand;

struct MainWindowSetup {
    AppPaths paths;
    QString desktopDir; // where the desktop launcher goes; empty: the user has no desktop folder
    ServerConfig servers;
    QWebEngineProfile *profile = nullptr; // the browser's storage; null: the user's persistent one
    TDM *db = nullptr;                     // the data module, which outlives the window
    QString viewStateFile; // the user's own: the directory's width and open entries; empty: none kept
};

class TFrmMain : public QMainWindow, private IChainShell {
    Q_OBJECT
public:
    explicit TFrmMain(MainWindowSetup setup, QWidget *parent = nullptr);
    ~TFrmMain() override;

    // Runs once after construction. False when another copy is running: the caller ends at once.
    bool FormCreate(const QStringList &params);

    // Every Exit command. True when the program is ending.
    bool QueryQuit();

    // The orderly end; runs at most once.
    void ShutDown();

    // Left click on the tray icon, and the tray menu's show/hide entry.
    void TrayClick();

    QSystemTrayIcon *TrayIcon() const { return ctOrvane_; }
    bool HasShutDown() const { return rules_.HasShutDown(); }

    // The page area, once the initialisation has created it.
    TFrmWeb *FrmWeb() const { return FrmWeb_; }
    TAddressRow *AddressRow() const { return addressRow_; }
    DirectoryPanel *Directory() const { return directory_; }
    SiteMenus *Sites() const { return siteMenus_; }
    UpdateChain *Chain() const { return chain_; }
    TFrmGood *Popup() const { return FrmGood_.get(); }
    MyTimer *MemoryTrimming() const { return trimming_; }
    TraySleep *PageSleep() const { return traySleep_; }

    // tmrOpenGoodForm: the featured-content popup, once per run.
    void OpenGoodForm();
    void ShowAbout();
    void ShowCopyright();

    // Shows an address in the first page; does nothing before the page area exists.
    void OpenURL(const QString &url);
    // The same for an address from a data file or the server: only a web address opens; anything
    // else opens nothing and the status bar says why.
    void OpenDataURL(const QString &url);

signals:
    // The orderly end is done; the program ends now (its main connects this to the event loop).
    void Ended();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    QMenu *createPopupMenu() override { return nullptr; } // the bars are not customisable

private:
    QAction *Command(QWidget *where, const char16_t *caption, const char *name, const std::function<void()> &action);
    void BuildFrame();
    void BuildMenus();
    void BuildToolBar();
    void BuildAddressBar();
    void BuildZoomMenu(QMenu *menu);
    void BuildStatusBar();
    void BuildTray();

    // False when another copy runs.
    bool CheckSingleInstance();
    void FormShow();
    void RunPendingFormShow();
    void tmrInitiTimer();
    void InitMainWindow();
    void MarkRunning(); // IsHide = 0, alone, into the file as it is now
    void tmrRefreshTimeTimer();
    void HideToTray();
    void ShowFromTray();
    void StartOVConfig();
    void ReadFreshOptions();
    // Writes one of Orvane's own option keys. A file that cannot be written (a full disk, a read-only
    // folder) is said once, in the status line, or in a box when the window is going away; the file
    // itself stays as it was, Orvane carries on, and the key is written once the folder takes writes.
    void SaveOption(void (TGlobalOption::*write)(), bool windowGoing = false);
    bool WriteOption(void (TGlobalOption::*write)()); // false, logged, when the file refused it
    // A write into the data folder failed: said once while the failure stands, and the folder is tried
    // until it takes writes again.
    void DataFolderRefused(const QString &text);
    void tmrDataFolderTimer();
    void CreateWebWindow();
    void OnPages(const std::function<void(PageModel &)> &command);
    void RunOnActivePage(PageCommand command);
    void ShowNewURL();
    // False, with the reason in the status bar, for an address that must not reach the pages.
    bool MayOpen(const QString &url, bool typed);
    void ShowInternetOptions();
    void OpenHelpFile();
    void StopThreads();

    // What the update chain asks of the window.
    TGlobalOption &Options() override;
    void LoadFriendLinks() override;
    void ReloadDirLists() override;
    void StartCountRefresh() override;
    void StopCountRefresh() override;
    bool CountRefreshRunning() override;
    bool StartUpdater() override;
    void ShutDownAndQuit() override;
    void ShowStatus(const QString &text) override;
    void LocalFilesRefused() override;

    MainWindowSetup setup_;
    std::unique_ptr<SingleInstanceLock> lock_;
    std::unique_ptr<TGlobalOption> GlobalOption;
    DataFolderNotice dataNotice_;
    std::vector<void (TGlobalOption::*)()> unsavedOptions_; // written again once the folder takes writes
    QTimer *tmrDataFolder_ = nullptr;

    StartRules rules_;

    QTimer *tmrIniti_ = nullptr;
    QTimer *tmrOpenGoodForm_ = nullptr;
    QTimer *tmrRefreshTime_ = nullptr;

    QToolBar *bbToolsbar_ = nullptr;
    QToolBar *bbmAddrBar_ = nullptr;
    QSplitter *spLeft_ = nullptr;
    QWidget *pelLeft_ = nullptr;
    QWidget *pelRight_ = nullptr;

    QToolButton *bbtnVisible_ = nullptr;
    QProgressBar *pbOpenWeb_ = nullptr;
    QLabel *lblopenAddrInfo_ = nullptr;
    QLabel *lblUpdateInfo_ = nullptr;
    QLabel *lblTime_ = nullptr;

    TFrmWeb *FrmWeb_ = nullptr;
    TAddressRow *addressRow_ = nullptr;
    DirectoryPanel *directory_ = nullptr;
    SiteMenus *siteMenus_ = nullptr;
    BackgroundWork work_; // the chain's downloads
    UpdateChain *chain_ = nullptr;
    std::unique_ptr<TFrmGood> FrmGood_;
    MyTimer *trimming_ = nullptr;
    TraySleep *traySleep_ = nullptr;
    QList<QAction *> zoomItems_;
    QStringList newUrlHistory_;

    QSystemTrayIcon *ctOrvane_ = nullptr;
    QMenu *pmCoolTary_ = nullptr;
};

} // namespace ov
