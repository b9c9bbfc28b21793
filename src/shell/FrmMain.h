#pragma once
// Orvane's main window: start, tray, orderly exit, and the frame the other subsystems fill.

#include "GlobalOption.h"
#include "Servers.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QToolButton;

namespace ov {

class SingleInstanceLock;

struct MainWindowSetup {
    QString appDir;     // application folder, ending in "/"
    QString desktopDir; // where the desktop launcher goes
    ServerConfig servers;
};

class TFrmMain : public QMainWindow {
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
    bool HasShutDown() const { return shutDown_; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    QMenu *createPopupMenu() override { return nullptr; } // the bars are not customisable

private:
    void BuildFrame();
    void BuildMenus();
    void BuildStatusBar();
    void BuildTray();

    bool CheckSingleInstance();
    void FormShow();
    void RunPendingFormShow();
    void tmrInitiTimer();
    void InitMainWindow();
    void tmrRefreshTimeTimer();
    void HideToTray();
    void ShowFromTray();
    void StartOVConfig();
    void ReadFreshOptions();

    MainWindowSetup setup_;
    std::unique_ptr<SingleInstanceLock> lock_;
    std::unique_ptr<TGlobalOption> GlobalOption;

    bool initStarted_ = false; // InitMainWindow runs once per process
    bool shutDown_ = false;
    bool formShowPending_ = false;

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

    QSystemTrayIcon *ctOrvane_ = nullptr;
    QMenu *pmCoolTary_ = nullptr;
};

} // namespace ov
