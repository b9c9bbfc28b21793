#pragma once
// Orvane's main window: start, tray, orderly exit, and the frame the other subsystems fill.

#include "settings/Servers.h"
#include "shell/Application.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

class QMenu;
class QSplitter;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QWebEngineProfile;

namespace ov {

class Application;
class DirectoryPanel;
class MainMenuBar;
class PageModel;
class SiteMenus;
class StatusLine;
class TAddressRow;
class TFrmGood;
class TFrmWeb;
class MyTimer;
class TraySleep;
enum class PageCommand;

struct MainWindowSetup {
    QString desktopDir; // where the desktop launcher goes; empty: the user has no desktop folder
    QWebEngineProfile *profile = nullptr; // the browser's storage; null: the user's persistent one
    QString viewStateFile; // the user's own: the directory's width and open entries; empty: none kept
};

// The main window: its bars, the directory and the pages, the tray, and what the program's life asks of
// them. The life itself (the lock, the options, the background work, the end) is the Application's.
class TFrmMain : public QMainWindow, private MainView {
    Q_OBJECT
public:
    TFrmMain(Application &app, MainWindowSetup setup, QWidget *parent = nullptr);
    ~TFrmMain() override;

    // Runs once after construction. False when another copy is running: the caller ends at once.
    bool FormCreate(const QStringList &params);

    // Every Exit command. True when the program is ending.
    bool QueryQuit();

    // Left click on the tray icon, and the tray menu's show/hide entry.
    void TrayClick();
    void ShowFromTray();

    Application &App() const { return app_; }
    const ServerConfig &Servers() const;
    QSystemTrayIcon *TrayIcon() const { return ctOrvane_; }
    StatusLine *Status() const { return status_; }

    // The page area, once the initialisation has created it.
    TFrmWeb *FrmWeb() const { return FrmWeb_; }
    TAddressRow *AddressRow() const { return addressRow_; }
    DirectoryPanel *Directory() const { return directory_; }
    QWidget *DirectoryRegion() const { return pelLeft_; }
    SiteMenus *Sites() const { return siteMenus_; }
    void SetSites(SiteMenus *menus);
    TFrmGood *Popup() const { return FrmGood_.get(); }
    MyTimer *MemoryTrimming() const { return trimming_; }
    TraySleep *PageSleep() const { return traySleep_; }

    // tmrOpenGoodForm: the featured-content popup, once per run.
    void OpenGoodForm();
    void ShowAbout();
    void ShowCopyright();
    void ShowNewURL();
    void ShowInternetOptions();
    void OpenHelpFile();
    void StartOVConfig();

    // Shows an address in the first page; does nothing before the page area exists.
    void OpenURL(const QString &url);
    // The same for an address from a data file or the server: only a web address opens; anything
    // else opens nothing and the status bar says why.
    void OpenDataURL(const QString &url);
    // A command for the pages, once they exist.
    void OnPages(const std::function<void(PageModel &)> &command);
    void RunOnActivePage(PageCommand command);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    QMenu *createPopupMenu() override { return nullptr; } // the bars are not customisable

private:
    void BuildFrame();
    void FormShow();
    void RunPendingFormShow();
    void tmrInitiTimer();
    void InitMainWindow();
    void HideToTray();
    void CreateWebWindow();
    // False, with the reason in the status bar, for an address that must not reach the pages.
    bool MayOpen(const QString &url, bool typed);

    // What the program's life asks of the window.
    void LoadFriendLinks() override;
    void ReloadDirLists() override;
    void StartCountRefresh() override;
    void StopCountRefresh() override;
    bool CountRefreshRunning() override;
    bool WriteLostCounts() override;
    void ShowStatus(const QString &text) override;
    void ShowParting(const QString &text) override;
    void ShowRequested() override { ShowFromTray(); }
    void StopWindowWork() override;
    void ReleaseWindows() override;

    Application &app_;
    MainWindowSetup setup_;

    QTimer *tmrIniti_ = nullptr;
    QTimer *tmrOpenGoodForm_ = nullptr;
    QTimer *tmrRefreshTime_ = nullptr;

    QToolBar *bbToolsbar_ = nullptr;
    QToolBar *bbmAddrBar_ = nullptr;
    QSplitter *spLeft_ = nullptr;
    QWidget *pelLeft_ = nullptr;
    QWidget *pelRight_ = nullptr;
    StatusLine *status_ = nullptr;
    QString listsUnreadable_; // what the status line said of lists that could not be read

    TFrmWeb *FrmWeb_ = nullptr;
    TAddressRow *addressRow_ = nullptr;
    DirectoryPanel *directory_ = nullptr;
    SiteMenus *siteMenus_ = nullptr;
    std::unique_ptr<MainMenuBar> menus_;
    std::unique_ptr<TFrmGood> FrmGood_;
    MyTimer *trimming_ = nullptr;
    TraySleep *traySleep_ = nullptr;
    QStringList newUrlHistory_;

    QSystemTrayIcon *ctOrvane_ = nullptr;
};

} // namespace ov
