/*
 * The main window: it builds the frame (toolbars, a splitter with the directory panel on the left
 * and the address row over the pages on the right), the status line, the timers and the tray icon,
 * then attaches itself to Application as its MainView. Start-up follows the flags that app_.Start
 * and app_.Rules() return: FormCreate acts on Start's flags, showEvent schedules FormShow once
 * painted, and FormShow or the init timer runs InitMainWindow, which creates the web window last.
 * Addresses from the directory, the address row, the popup and the new-address dialog pass
 * MayOpen, then reach the page model through OnPages, which drops them while no web window exists.
 * Ending goes through QueryQuit or closeEvent to Application, which calls back StopWindowWork and
 * ReleaseWindows.
 */
#include "shell/FrmMain.h"

#include "browser/AddressRow.h"
#include "browser/FindBar.h"
#include "browser/FrmNewURL.h"
#include "browser/FrmWeb.h"
#include "browser/SiteMenus.h"
#include "browser/WebAddress.h"
#include "directory/DirectoryPanel.h"
#include "directory/DirectoryViewState.h"
#include "online/DataFreshness.h"
#include "online/FrmGood.h"
#include "platform/DesktopShortcut.h"
#include "platform/ErrorBoxApplication.h"
#include "platform/Launch.h"
#include "platform/Log.h"
#include "platform/Memory.h"
#include "platform/PlainToolTip.h"

#include "settings/AppDir.h"
#include "shell/MemoryTrim.h"
#include "shell/ShellLogic.h"
#include "shell/SideWindows.h"
#include "shell/TraySleep.h"
#include "shell/WindowBars.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QHideEvent>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineProfile>

#include <stdexcept>
#include <utility>

namespace ov {
namespace {

// The owner parents the timer, so the timer is deleted with it; it is returned unstarted, and the
// caller decides when it runs.
QTimer *MakeTimer(QObject *owner, int ms, bool singleShot)
{
    auto *t = new QTimer(owner);
    t->setInterval(ms);
    t->setSingleShot(singleShot);
    return t;
}

} // namespace

// Only the one-second clock starts here; the init and popup timers wait for FormCreate's or
// FormShow's flags.
TFrmMain::TFrmMain(Application &app, MainWindowSetup setup, QWidget *parent)
    : QMainWindow(parent), app_(app), setup_(std::move(setup))
{
    setWindowTitle(QString::fromUtf16(kMainCaption));
    setWindowIcon(QIcon(QStringLiteral(":/orvane/Orvane.png")));
    setMinimumSize(892, 629);
    resize(893, 612);

    // The single-shot init timer fires after 2 s, the popup timer after 20 s, and the status clock
    // every second.
    tmrIniti_ = MakeTimer(this, 2000, true);
    connect(tmrIniti_, &QTimer::timeout, this, &TFrmMain::tmrInitiTimer);
    tmrOpenGoodForm_ = MakeTimer(this, 20000, true);
    connect(tmrOpenGoodForm_, &QTimer::timeout, this, &TFrmMain::OpenGoodForm);
    tmrRefreshTime_ = MakeTimer(this, 1000, false);
    // TraySleep gets Shown and Hidden from the show and hide events; on Sleep the pages sleep, if
    // they exist yet, and memory and file pages are given back.
    traySleep_ = new TraySleep(Servers().pageSleepDelayMs, this);
    connect(traySleep_, &TraySleep::Sleep, this, [this] {
        if (FrmWeb_)
            FrmWeb_->SleepPages();
        TrimMemory();
        ReleaseFilePages();
    });

    // status_ must exist before BuildFrame, which hands status_->RefreshInfo() to the directory
    // panel.
    status_ = new StatusLine(statusBar());
    statusBar()->setObjectName(QStringLiteral("bbStautsBar"));
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(status_, 1);
    connect(tmrRefreshTime_, &QTimer::timeout, status_, [this] { status_->Tick(QDateTime::currentDateTime()); });
    // Toggles the region only; the "目录窗" check mark is deliberately left as it is.
    connect(status_->DirectoryToggle(), &QToolButton::clicked, this, [this] { pelLeft_->setVisible(pelLeft_->isHidden()); });
    BuildFrame();
    // The menu bar and tool bar fill the bars that BuildFrame made, so they come after it.
    menus_ = std::make_unique<MainMenuBar>(*this, bbmAddrBar_);
    MainToolBar(*this, bbToolsbar_);
    ctOrvane_ = TrayMenu(*this).Icon();

    // Attach comes after the status line, directory panel and tray icon exist, since Application's
    // MainView calls use them.
    app_.Attach(this);
    tmrRefreshTime_->start();
}

TFrmMain::~TFrmMain()
{
    // Application's own ShowStatus and parting box test view_, so after this they skip the window
    // instead of reaching a destroyed one.
    app_.Attach(nullptr);
}

const ServerConfig &TFrmMain::Servers() const
{
    return app_.Servers();
}

// siteMenus_ must be set before Application calls LoadFriendLinks, which uses it without a check.
void TFrmMain::SetSites(SiteMenus *menus)
{
    siteMenus_ = menus;
    connect(siteMenus_, &SiteMenus::OpenAddress, this, &TFrmMain::OpenDataURL);
}

// Builds the two bars (the address bar hidden) and the splitter; the directory panel reads the
// shared database through app_.Db().
void TFrmMain::BuildFrame()
{
    bbToolsbar_ = addToolBar(QString::fromUtf16(u"工具条"));
    bbToolsbar_->setObjectName(QStringLiteral("bbToolsbar"));
    bbToolsbar_->setMovable(false);
    bbToolsbar_->setIconSize(QSize(36, 36));
    bbToolsbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBarBreak();
    bbmAddrBar_ = addToolBar(QString::fromUtf16(u"地址栏"));
    bbmAddrBar_->setObjectName(QStringLiteral("bbmAddrBar"));
    bbmAddrBar_->setMovable(false);
    bbmAddrBar_->hide();

    spLeft_ = new QSplitter(Qt::Horizontal, this);
    spLeft_->setObjectName(QStringLiteral("spLeft"));
    spLeft_->setHandleWidth(6);
    spLeft_->setChildrenCollapsible(false);
    pelLeft_ = new QWidget(spLeft_);
    pelLeft_->setObjectName(QStringLiteral("pelLeft"));
    pelLeft_->setLayout(new QVBoxLayout);
    pelLeft_->layout()->setContentsMargins(0, 0, 0, 0);
    directory_ = new DirectoryPanel(app_.Db(), status_->RefreshInfo(), pelLeft_);
    directory_->SetPagesPerHost(Servers().refreshPerHost);
    pelLeft_->layout()->addWidget(directory_);
    connect(directory_, &DirectoryPanel::OpenEntry, this, [this](const QString &url, const QString &caption) {
        if (MayOpen(url, false))
            OnPages([&](PageModel &m) { m.OpenListEntry(url, caption); });
    });
    connect(directory_, &DirectoryPanel::OpenAddress, this, &TFrmMain::OpenDataURL);
    // listsUnreadable_ keeps the exact text shown, so DirectoryLoaded can withdraw that message
    // and no other.
    connect(directory_, &DirectoryPanel::DirectoryUnreadable, this, [this](const QString &why) {
        listsUnreadable_ = why;
        ShowStatus(why);
    });
    // the lists are back: the word that they were not goes, and no message said since
    connect(directory_, &DirectoryPanel::DirectoryLoaded, this, [this] { status_->Withdraw(std::exchange(listsUnreadable_, {})); });
    // A refused count write goes straight to Application, which says it once and retries it with
    // the options.
    connect(directory_, &DirectoryPanel::WriteRefused, &app_, &Application::CountsRefused);
    pelRight_ = new QWidget(spLeft_);
    pelRight_->setObjectName(QStringLiteral("pelRight"));
    pelRight_->setLayout(new QVBoxLayout);
    pelRight_->layout()->setContentsMargins(0, 0, 0, 0);
    addressRow_ = new TAddressRow(Servers().localSite, pelRight_);
    pelRight_->layout()->addWidget(addressRow_);
    connect(addressRow_, &TAddressRow::OpenAddress, this,
            [this](const QString &url) {
                if (MayOpen(url, true))
                    OnPages([&url](PageModel &m) { m.OpenInNewPage(url); });
            });
    spLeft_->addWidget(pelLeft_);
    spLeft_->addWidget(pelRight_);
    spLeft_->setStretchFactor(1, 1);
    // The left width comes from the saved view state, which StopWindowWork writes; the right side
    // starts at 684 and takes any extra width through its stretch factor of 1.
    const DirectoryViewState view = DirectoryViewState::Read(setup_.viewStateFile);
    spLeft_->setSizes({view.width, 684});
    directory_->OpenOnNextLoad(view.open);
    setCentralWidget(spLeft_);
}

// Until CreateWebWindow has run FrmWeb_ is null, and the command is dropped without any notice.
void TFrmMain::OnPages(const std::function<void(PageModel &)> &command)
{
    if (FrmWeb_)
        command(FrmWeb_->Model());
}

void TFrmMain::RunOnActivePage(PageCommand command)
{
    OnPages([command](PageModel &m) { m.RunOnActivePage(command); });
}

// False means this copy ends at once, as EndAtOnce says; otherwise the tray icon, the window and
// the two timers follow the returned flags.
bool TFrmMain::FormCreate(const QStringList &params)
{
    const ShellActions a = app_.Start(params);
    if (a & ShellAction::EndAtOnce)
        return false;
    if (a & ShellAction::ShowTrayIcon)
        ctOrvane_->show();
    if (a & ShellAction::ShowWindow)
        ShowFromTray();
    if (a & ShellAction::StartInitTimer)
        tmrIniti_->start();
    if (a & ShellAction::StartPopupTimer)
        tmrOpenGoodForm_->start();
    // With no tray and no window asked for, a minimised window is the only way back in.
    if (!(a & ShellAction::ShowWindow) && !QSystemTrayIcon::isSystemTrayAvailable())
        showMinimized(); // no tray to come back from: keep a way in
    return true;
}

void TFrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    traySleep_->Shown();
    // Run after the show has been painted, so the loading window does not sit on a blank frame.
    if (app_.Rules().Shown(event->spontaneous()) & ShellAction::ScheduleFormShow)
        QTimer::singleShot(0, this, &TFrmMain::RunPendingFormShow);
}

// After the orderly end, hiding schedules no page sleep.
void TFrmMain::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    if (!app_.Rules().HasShutDown())
        traySleep_->Hidden();
}

// Shared by showEvent, closeEvent and TrayClick; the rules hand out a pending show at most once,
// so whichever caller comes first runs it.
void TFrmMain::RunPendingFormShow()
{
    if (app_.Rules().TakePendingFormShow())
        FormShow();
}

// The options are read afresh because OVConfig may have changed them. IsFristRun is cleared and
// saved only when the first-run program actually started, so a failed start is tried again on a
// later show.
void TFrmMain::FormShow()
{
    if (app_.Rules().HasShutDown())
        return;
    TGlobalOption &options = app_.ReadFreshOptions();
    const ShellActions a = app_.Rules().FormShow(options.IsFristRun);
    if ((a & ShellAction::StartFirstRunProgram) && StartProgram(app_.Paths().programDir + ProgramFile("RORerurev"))) {
        options.IsFristRun = false;
        app_.SaveOption(&TGlobalOption::WriteIsFristRun);
    }
    if (!(a & ShellAction::Initialise))
        return;
    // The loading window lives only across InitMainWindow and the start of the update check; the
    // reset closes it before the hot file and popup are started.
    auto loading = std::make_unique<TuFrmLoad>();
    loading->show();
    loading->repaint(); // on screen at once, before the start's own work
    InitMainWindow();
    if (a & ShellAction::StartUpdateCheck) {
        loading->SetCheckingText();
        app_.Chain().StartUpdateCheck();
    }
    loading.reset();
    if (a & ShellAction::StartHotFile)
        app_.Chain().StartHotFile();
    if (a & ShellAction::StartPopupTimer)
        tmrOpenGoodForm_->start();
    if (a & ShellAction::WriteIsHideOff)
        app_.MarkRunning();
}

// Either this timer or FormShow initialises, as the rules decide; the timer is stopped when the
// rules say so.
void TFrmMain::tmrInitiTimer()
{
    const ShellActions a = app_.Rules().InitTimer();
    if (a & ShellAction::StopInitTimer)
        tmrIniti_->stop();
    if (!(a & ShellAction::Initialise))
        return;
    InitMainWindow();
    if (a & ShellAction::StartUpdateCheck)
        app_.Chain().StartUpdateCheck();
}

void TFrmMain::InitMainWindow()
{
    addressRow_->ieAddress()->setEditText(Servers().HomePage());
    directory_->InitDirPanels();
    directory_->LoadDirectory(); // an unreadable directory is reported there and fetched by the update check
    TGlobalOption &options = app_.Options();
    // trimming_ keeps the memory trim from being armed twice when initialisation runs again.
    if (options.IsPutMemory && !trimming_)
        trimming_ = TControlMemory::Arm(options.PutMemoryTime, this);
    options.ReadDeskTopLink();
    // The shortcut is made once; the flag is cleared and saved so later runs skip it, and an empty
    // desktop path skips it altogether.
    if (options.CreateDeskTopLink && !setup_.desktopDir.isEmpty()) {
        // started in the data folder, which an installed program's user can always enter
        MakeDesktopShortcut(setup_.desktopDir, ChooseLauncher(app_.Paths().programDir), app_.Paths().dataDir);
        options.CreateDeskTopLink = false;
        app_.SaveOption(&TGlobalOption::WriteDeskTopLink);
    }
    // mkdir, not mkpath, so a data folder that was taken away is not made again here.
    QDir(app_.Paths().dataDir).mkdir(QStringLiteral("WebFiles")); // in the data folder, never making it again
    CreateWebWindow();
}

// The profile given in the setup is used when there is one; otherwise a named profile parented to
// this window is made.
void TFrmMain::CreateWebWindow()
{
    // The browser engine starts here, after the window is on screen, not before it.
    QWebEngineProfile *profile = setup_.profile ? setup_.profile : new QWebEngineProfile(QStringLiteral("Orvane"), this);
    FrmWeb_ = new TFrmWeb(profile, status_->PageProgress(), pelRight_);
    FrmWeb_->SetOptionsFile(app_.Paths().dataDir + QStringLiteral("SysOption.orv"));
    connect(FrmWeb_, &TFrmWeb::AddressShown, addressRow_, &TAddressRow::FollowPage);
    connect(FrmWeb_, &TFrmWeb::AddressEditWanted, addressRow_, &TAddressRow::EditAddress);
    pelRight_->layout()->addWidget(FrmWeb_);
    FrmWeb_->show();
    FrmWeb_->Model().OpenInFirstPage(Servers().updateServer + QStringLiteral("/vistasoft/index.html"));
    if (!isVisible())
        traySleep_->Hidden(); // a hidden start: the first page sleeps like any page hidden in the tray
}

void TFrmMain::OpenURL(const QString &url)
{
    OnPages([&url](PageModel &m) { m.OpenInFirstPage(url); });
}

void TFrmMain::OpenDataURL(const QString &url)
{
    if (MayOpen(url, false))
        OpenURL(url);
}

// Typed addresses pass unless IsScriptAddress says they are scripts; addresses from data pass only
// when IsWebAddress accepts them. A refusal is written to the page-info label, with the address as
// a plain tooltip.
bool TFrmMain::MayOpen(const QString &url, bool typed)
{
    if (typed ? !IsScriptAddress(url) : IsWebAddress(url))
        return true;
    const QString why = typed ? QString::fromUtf16(u"未打开：地址栏不运行脚本") : QString::fromUtf16(u"未打开：只打开 http 或 https 网址");
    status_->PageInfo()->setText(why);
    status_->PageInfo()->setToolTip(PlainToolTip(url));
    return false;
}

void TFrmMain::ShowNewURL()
{
    // The history keeps each address once, newest first; an address MayOpen refuses is still
    // recorded.
    TFrmNewURL dialog(Servers().updateServer + QLatin1Char('/'), newUrlHistory_, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    newUrlHistory_.removeAll(dialog.Url());
    newUrlHistory_.prepend(dialog.Url());
    if (MayOpen(dialog.Url(), true))
        OpenURL(dialog.Url());
}

void TFrmMain::ShowInternetOptions()
{
    if (FrmWeb_)
        FrmWeb_->ShowInternetOptions();
}

// The timer may have been started by both FormCreate and FormShow; stopping it and testing
// FrmGood_ keep to one popup per run.
void TFrmMain::OpenGoodForm()
{
    tmrOpenGoodForm_->stop();
    if (FrmGood_ || app_.Rules().HasShutDown())
        return;
    FrmGood_ = std::make_unique<TFrmGood>(app_.Paths().dataDir, Servers().webSite);
    connect(FrmGood_.get(), &TFrmGood::OpenLink, this, [this](const QString &url) {
        OpenDataURL(url);
        ShowFromTray();
    });
    // a hot file that cannot be read yet: no popup in this run, and no error either
    if (!FrmGood_->ShowPopup())
        FrmGood_.reset();
}

void TFrmMain::ShowAbout()
{
    TFrmabout about(Servers().HomePage(), DataUpToDateAt(app_.Paths().dataDir), this);
    connect(&about, &TFrmabout::OpenHomePage, this, [this] { OpenURL(Servers().HomePage()); });
    about.exec();
}

void TFrmMain::ShowCopyright()
{
    TFrmCopyright notice(this);
    notice.exec();
}

void TFrmMain::OpenHelpFile()
{
    // our own page, shipped with the programs; shown like every other page, so it needs no other viewer
    OpenURL(QUrl::fromLocalFile(app_.Paths().shareDir + QStringLiteral("help/index.html")).toString());
}

void TFrmMain::closeEvent(QCloseEvent *event)
{
    // Only AcceptClose lets the window close; any other close is turned into hiding to the tray
    // and marking the run as on.
    const ShellActions a = app_.Rules().Close();
    if (a & ShellAction::AcceptClose) {
        event->accept();
        return;
    }
    event->ignore();
    RunPendingFormShow(); // a showing not yet handled must not be lost behind IsHide = 0
    if (a & ShellAction::HideToTray)
        HideToTray();
    if (a & ShellAction::WriteIsHideOff)
        app_.MarkRunning();
}

void TFrmMain::HideToTray()
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        hide();
    else
        showMinimized();
}

// The geometry is set before showMaximized so the screen is filled even where maximising does
// nothing.
void TFrmMain::ShowFromTray()
{
    // Without a window manager "maximised" means nothing, so fill the screen ourselves as well.
    if (QScreen *s = screen())
        setGeometry(s->availableGeometry());
    showMaximized();
    raise();
    activateWindow();
}

void TFrmMain::TrayClick()
{
    RunPendingFormShow();
    // A window counts as shown only when it is visible and not minimised; the rules then choose
    // between hiding and showing.
    const ShellActions a = app_.Rules().TrayClick(isVisible() && !isMinimized());
    if (a & ShellAction::HideToTray)
        HideToTray();
    if (a & ShellAction::ShowWindow)
        ShowFromTray();
}

void TFrmMain::StartOVConfig()
{
    StartProgram(app_.Paths().programDir + ProgramFile("OVConfig"));
}

// Returns whether the program has shut down, true at once when it already had. QuitOK is read
// afresh; the question defaults to No, and the answer goes back to the rules for the next flags.
bool TFrmMain::QueryQuit()
{
    if (app_.HasShutDown())
        return true;
    ShellActions a = app_.Rules().QueryQuit(app_.ReadFreshOptions().QuitOK);
    if (a & ShellAction::AskToQuit) {
        auto answer = QMessageBox::question(this, QString::fromUtf16(u"提示"), QString::fromUtf16(kQuitQuestion),
                                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        a = app_.Rules().QuitAnswered(answer == QMessageBox::Yes);
    }
    if (a & ShellAction::RemoveNewEditionMarker)
        QFile::remove(app_.Paths().dataDir + ProgramFile("OrvaneNew"));
    if (a & ShellAction::ShutDown)
        app_.ShutDown();
    if (a & ShellAction::EndProgram)
        app_.End();
    return app_.HasShutDown();
}

void TFrmMain::LoadFriendLinks()
{
    siteMenus_->LoadFriendLinks(app_.Paths().dataDir);
}

void TFrmMain::ReloadDirLists()
{
    directory_->ReloadDirLists();
}

void TFrmMain::StartCountRefresh()
{
    directory_->RefreshAll();
}

void TFrmMain::StopCountRefresh()
{
    directory_->AbortRefresh(); // the database is about to be exchanged
}

bool TFrmMain::CountRefreshRunning()
{
    return directory_->AnyRefreshRunning();
}

bool TFrmMain::WriteLostCounts()
{
    return directory_->WriteLostCounts();
}

void TFrmMain::ShowStatus(const QString &text)
{
    status_->ShowMessage(text);
}

// A box rather than the status line, since the window is going; Application skips it when the
// system asked for the end.
void TFrmMain::ShowParting(const QString &text)
{
    ShowErrorBox(std::runtime_error(text.toStdString()));
}

// The timers stop first so no initialisation or popup starts during the end. A busy page is
// stopped, and the refresh is waited for up to 3000 ms. The left width and open entries are then
// saved for BuildFrame to read back next start.
void TFrmMain::StopWindowWork()
{
    tmrIniti_->stop();
    tmrOpenGoodForm_->stop();
    if (FrmWeb_ && FrmWeb_->Model().IsBusy())
        FrmWeb_->Model().Stop();
    directory_->StopRefreshAndWait(3000);
    DirectoryViewState{spLeft_->sizes().value(0), directory_->OpenEntries()}.Write(setup_.viewStateFile);
}

// The popup and web window are destroyed and FrmWeb_ is nulled, so later OnPages calls do nothing;
// the tray icon is hidden.
void TFrmMain::ReleaseWindows()
{
    FrmGood_.reset();
    delete FrmWeb_;
    FrmWeb_ = nullptr;
    ctOrvane_->hide();
}

} // namespace ov
