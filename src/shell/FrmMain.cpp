#include "FrmMain.h"

#include "AppDir.h"
#include "DesktopShortcut.h"
#include "ErrorBoxApplication.h"
#include "Launch.h"
#include "ShellLogic.h"
#include "SingleInstance.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace ov {
namespace {

QString Tr(const char16_t *text) { return QString::fromUtf16(text); }

QTimer *MakeTimer(QObject *owner, int ms, bool singleShot)
{
    auto *t = new QTimer(owner);
    t->setInterval(ms);
    t->setSingleShot(singleShot);
    return t;
}

} // namespace

TFrmMain::TFrmMain(MainWindowSetup setup, QWidget *parent) : QMainWindow(parent), setup_(std::move(setup))
{
    setWindowTitle(Tr(kMainCaption));
    setWindowIcon(QIcon(QStringLiteral(":/orvane/Orvane.png")));
    setMinimumSize(892, 629);
    resize(893, 612);

    tmrIniti_ = MakeTimer(this, 2000, true);
    connect(tmrIniti_, &QTimer::timeout, this, &TFrmMain::tmrInitiTimer);
    tmrOpenGoodForm_ = MakeTimer(this, 20000, true);
    tmrRefreshTime_ = MakeTimer(this, 1000, false);
    connect(tmrRefreshTime_, &QTimer::timeout, this, &TFrmMain::tmrRefreshTimeTimer);

    BuildFrame();
    BuildMenus();
    BuildStatusBar();
    BuildTray();

    tmrRefreshTimeTimer();
    tmrRefreshTime_->start();
}

TFrmMain::~TFrmMain() = default;

void TFrmMain::BuildFrame()
{
    bbToolsbar_ = addToolBar(Tr(u"工具条"));
    bbToolsbar_->setObjectName(QStringLiteral("bbToolsbar"));
    bbToolsbar_->setMovable(false);
    bbToolsbar_->setIconSize(QSize(36, 36));
    bbToolsbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBarBreak();
    bbmAddrBar_ = addToolBar(Tr(u"地址栏"));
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
    pelRight_ = new QWidget(spLeft_);
    pelRight_->setObjectName(QStringLiteral("pelRight"));
    pelRight_->setLayout(new QVBoxLayout);
    pelRight_->layout()->setContentsMargins(0, 0, 0, 0);
    spLeft_->addWidget(pelLeft_);
    spLeft_->addWidget(pelRight_);
    spLeft_->setStretchFactor(1, 1);
    spLeft_->setSizes({209, 684});
    setCentralWidget(spLeft_);
}

void TFrmMain::BuildMenus()
{
    QMenuBar *bbMenu = menuBar();
    bbMenu->setObjectName(QStringLiteral("bbMenu"));

    QMenu *file = bbMenu->addMenu(Tr(u"文件(&F)"));
    QAction *bbtnmExit = file->addAction(Tr(u"退出(&C)"));
    bbtnmExit->setObjectName(QStringLiteral("bbtnmExit"));
    connect(bbtnmExit, &QAction::triggered, this, &TFrmMain::QueryQuit);

    bbMenu->addMenu(Tr(u"编辑(&E)"));

    QMenu *view = bbMenu->addMenu(Tr(u"查看(&V)"));
    QMenu *bars = view->addMenu(Tr(u"工具栏(&T)"));
    auto addCheck = [this, bars](const char16_t *caption, const char *name, bool checked, QWidget *target) {
        QAction *a = bars->addAction(Tr(caption));
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        a->setChecked(checked);
        connect(a, &QAction::triggered, target, &QWidget::setVisible);
        return a;
    };
    addCheck(u"工具栏", "bbtnToolsBar", true, bbToolsbar_);
    addCheck(u"地址栏", "bbtnAddrBar", false, bbmAddrBar_);
    addCheck(u"目录窗", "bbtnDirBar", true, pelLeft_);

    QMenu *tools = bbMenu->addMenu(Tr(u"工具(&T)"));
    QAction *bbtnmOVConfig = tools->addAction(Tr(u"Orvane杂志设置"));
    bbtnmOVConfig->setObjectName(QStringLiteral("bbtnmOVConfig"));
    connect(bbtnmOVConfig, &QAction::triggered, this, &TFrmMain::StartOVConfig);

    bbMenu->addMenu(Tr(u"Vista社区(&I)"));
    bbMenu->addMenu(Tr(u"帮助(&H)"));

    QAction *bbtnSetup = bbToolsbar_->addAction(Tr(u"设置"));
    bbtnSetup->setObjectName(QStringLiteral("bbtnSetup"));
    connect(bbtnSetup, &QAction::triggered, this, &TFrmMain::StartOVConfig);
    bbToolsbar_->addSeparator();
    QAction *bbtnExit = bbToolsbar_->addAction(Tr(u"退出"));
    bbtnExit->setObjectName(QStringLiteral("bbtnExit"));
    connect(bbtnExit, &QAction::triggered, this, &TFrmMain::QueryQuit);
}

void TFrmMain::BuildStatusBar()
{
    QStatusBar *bbStautsBar = statusBar();
    bbStautsBar->setObjectName(QStringLiteral("bbStautsBar"));

    bbtnVisible_ = new QToolButton(bbStautsBar);
    bbtnVisible_->setObjectName(QStringLiteral("bbtnVisible"));
    bbtnVisible_->setText(Tr(u"显示/关闭目录"));
    bbtnVisible_->setAutoRaise(true);
    // Toggles the region only; the "目录窗" check mark is deliberately left as it is.
    connect(bbtnVisible_, &QToolButton::clicked, this, [this] { pelLeft_->setVisible(pelLeft_->isHidden()); });

    pbOpenWeb_ = new QProgressBar(bbStautsBar);
    pbOpenWeb_->setObjectName(QStringLiteral("pbOpenWeb"));
    pbOpenWeb_->setRange(0, 100);
    pbOpenWeb_->setValue(0);
    pbOpenWeb_->setTextVisible(false);
    pbOpenWeb_->setFixedWidth(200);

    lblopenAddrInfo_ = new QLabel(bbStautsBar);
    lblopenAddrInfo_->setObjectName(QStringLiteral("lblopenAddrInfo"));
    lblopenAddrInfo_->setFixedWidth(270);

    lblUpdateInfo_ = new QLabel(bbStautsBar);
    lblUpdateInfo_->setObjectName(QStringLiteral("lblUpdateInfo"));
    lblUpdateInfo_->hide();

    lblTime_ = new QLabel(bbStautsBar);
    lblTime_->setObjectName(QStringLiteral("lblTime"));
    lblTime_->setMinimumWidth(241);
    lblTime_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    bbStautsBar->addWidget(bbtnVisible_);
    bbStautsBar->addWidget(pbOpenWeb_);
    bbStautsBar->addWidget(lblopenAddrInfo_);
    bbStautsBar->addWidget(lblUpdateInfo_, 1);
    bbStautsBar->addPermanentWidget(lblTime_);
}

void TFrmMain::BuildTray()
{
    pmCoolTary_ = new QMenu(this);
    auto add = [this](const char16_t *caption, auto slot) {
        connect(pmCoolTary_->addAction(Tr(caption)), &QAction::triggered, this, slot);
    };
    add(u"Orvane杂志选项", &TFrmMain::StartOVConfig);
    pmCoolTary_->addSeparator();
    add(u"隐藏/显示Orvane杂志", &TFrmMain::TrayClick);
    add(u"退出", &TFrmMain::QueryQuit);

    ctOrvane_ = new QSystemTrayIcon(windowIcon(), this);
    ctOrvane_->setToolTip(Tr(kTrayHint));
    ctOrvane_->setContextMenu(pmCoolTary_);
    connect(ctOrvane_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger)
            TrayClick();
    });
    ctOrvane_->show();
}

bool TFrmMain::CheckSingleInstance()
{
    lock_ = std::make_unique<SingleInstanceLock>(ProgramFile("Orvane"));
    return lock_->Acquired();
}

bool TFrmMain::FormCreate(const QStringList &params)
{
    if (!CheckSingleInstance())
        return false;
    if (IsNormalStart(params)) {
        ShowFromTray();
        return true;
    }
    // Hidden start: only the tray icon; the initialisation follows on tmrIniti.
    GlobalOption = std::make_unique<TGlobalOption>(setup_.appDir, setup_.servers.HomePage().toUtf8());
    GlobalOption->ReadOptions();
    tmrIniti_->start();
    tmrOpenGoodForm_->start();
    GlobalOption->IsHide = false;
    GlobalOption->WriteOptions();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        showMinimized(); // no tray to come back from: keep a way in
    return true;
}

void TFrmMain::ReadFreshOptions()
{
    GlobalOption = std::make_unique<TGlobalOption>(setup_.appDir, setup_.servers.HomePage().toUtf8());
    GlobalOption->ReadOptions();
}

void TFrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Restoring a minimised window is no new showing of it.
    if (event->spontaneous())
        return;
    // Run after the show has been painted, so the loading window does not sit on a blank frame.
    formShowPending_ = true;
    QTimer::singleShot(0, this, &TFrmMain::RunPendingFormShow);
}

void TFrmMain::RunPendingFormShow()
{
    if (!formShowPending_)
        return;
    formShowPending_ = false;
    FormShow();
}

void TFrmMain::FormShow()
{
    if (shutDown_)
        return;
    ReadFreshOptions();
    if (GlobalOption->IsFristRun && StartProgram(setup_.appDir + ProgramFile("RORerurev"))) {
        GlobalOption->IsFristRun = false;
        GlobalOption->WriteOptions();
    }
    if (!GlobalOption->IsHide || initStarted_)
        return;
    InitMainWindow();
    if (shutDown_)
        return;
    tmrOpenGoodForm_->start();
    GlobalOption->IsHide = false;
    GlobalOption->WriteOptions();
}

void TFrmMain::tmrInitiTimer()
{
    tmrIniti_->stop();
    if (!initStarted_ && !shutDown_)
        InitMainWindow();
}

void TFrmMain::InitMainWindow()
{
    initStarted_ = true;
    GlobalOption->ReadDeskTopLink();
    if (GlobalOption->CreateDeskTopLink) {
        MakeDesktopShortcut(setup_.desktopDir, setup_.appDir + ProgramFile("Orvane"), setup_.appDir,
                            setup_.appDir + QStringLiteral("Orvane.png"));
        GlobalOption->CreateDeskTopLink = false;
        GlobalOption->WriteDeskTopLink();
    }
    QDir().mkpath(setup_.appDir + QStringLiteral("WebFiles"));
}

void TFrmMain::closeEvent(QCloseEvent *event)
{
    if (shutDown_) {
        event->accept(); // the end is under way: let the application close its windows
        return;
    }
    event->ignore();
    RunPendingFormShow(); // a showing not yet handled must not be lost behind IsHide = 0
    HideToTray();
    if (!GlobalOption)
        ReadFreshOptions();
    GlobalOption->IsHide = false;
    GlobalOption->WriteOptions();
}

void TFrmMain::HideToTray()
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        hide();
    else
        showMinimized();
}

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
    if (isVisible() && !isMinimized())
        HideToTray();
    else
        ShowFromTray();
}

void TFrmMain::tmrRefreshTimeTimer()
{
    lblTime_->setText(ClockText(QDateTime::currentDateTime()));
}

void TFrmMain::StartOVConfig()
{
    StartProgram(setup_.appDir + ProgramFile("OVConfig"));
}

bool TFrmMain::QueryQuit()
{
    if (shutDown_)
        return true;
    ReadFreshOptions();
    if (GlobalOption->QuitOK) {
        auto answer = QMessageBox::question(this, Tr(u"提示"), Tr(u"您确定要退出Orvane"),
                                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes || shutDown_)
            return shutDown_;
    }
    QFile::remove(setup_.appDir + ProgramFile("OrvaneNew"));
    ShutDown();
    QCoreApplication::exit(0);
    return true;
}

void TFrmMain::ShutDown()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    tmrIniti_->stop();
    tmrOpenGoodForm_->stop();
    QThread::msleep(200);
    // An end requested before the options were ever read must not overwrite them with blanks.
    if (!GlobalOption)
        ReadFreshOptions();
    GlobalOption->IsHide = true;
    try {
        GlobalOption->WriteOptions();
    } catch (const std::exception &e) {
        ShowErrorBox(e); // the user still gets the exit asked for
    }
    GlobalOption.reset();
    ctOrvane_->hide();
}

} // namespace ov
