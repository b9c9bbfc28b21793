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
#include "platform/SingleInstance.h"
#include "settings/AppDir.h"
#include "settings/SafeFile.h"
#include "shell/MemoryTrim.h"
#include "shell/ShellLogic.h"
#include "shell/SideWindows.h"
#include "shell/TraySleep.h"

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

#include <algorithm>
#include <stdexcept>
#include <utility>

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
    connect(tmrOpenGoodForm_, &QTimer::timeout, this, &TFrmMain::OpenGoodForm);
    tmrRefreshTime_ = MakeTimer(this, 1000, false);
    connect(tmrRefreshTime_, &QTimer::timeout, this, &TFrmMain::tmrRefreshTimeTimer);
    traySleep_ = new TraySleep(setup_.servers.pageSleepDelayMs, this);
    connect(traySleep_, &TraySleep::Sleep, this, [this] {
        if (FrmWeb_)
            FrmWeb_->SleepPages();
        TrimMemory();
        ReleaseFilePages();
    });

    BuildStatusBar();
    BuildFrame();
    BuildMenus();
    BuildToolBar();
    BuildAddressBar();
    BuildTray();

    chain_ = new UpdateChain(setup_.paths.dataDir, setup_.servers, *setup_.db, *this, work_, this);
    connect(chain_, &UpdateChain::UpdateCheckFailed, this, [this](UpdateCause cause) {
        const QString text = UpdateCheckFailedText(QDateTime::currentDateTime(), cause);
        cause == UpdateCause::LocalFiles ? DataFolderRefused(text) : ShowStatus(text);
    });
    tmrDataFolder_ = new QTimer(this);
    tmrDataFolder_->setInterval(2000);
    connect(tmrDataFolder_, &QTimer::timeout, this, &TFrmMain::tmrDataFolderTimer);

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
    directory_ = new DirectoryPanel(*setup_.db, lblUpdateInfo_, pelLeft_);
    directory_->SetPagesPerHost(setup_.servers.refreshPerHost);
    pelLeft_->layout()->addWidget(directory_);
    connect(directory_, &DirectoryPanel::OpenEntry, this, [this](const QString &url, const QString &caption) {
        if (MayOpen(url, false))
            OnPages([&](PageModel &m) { m.OpenListEntry(url, caption); });
    });
    connect(directory_, &DirectoryPanel::OpenAddress, this, &TFrmMain::OpenDataURL);
    connect(directory_, &DirectoryPanel::DirectoryUnreadable, this, &TFrmMain::ShowStatus);
    connect(directory_, &DirectoryPanel::DirectoryLoaded, this, [this] { statusBar()->clearMessage(); });
    pelRight_ = new QWidget(spLeft_);
    pelRight_->setObjectName(QStringLiteral("pelRight"));
    pelRight_->setLayout(new QVBoxLayout);
    pelRight_->layout()->setContentsMargins(0, 0, 0, 0);
    addressRow_ = new TAddressRow(setup_.servers.localSite, pelRight_);
    pelRight_->layout()->addWidget(addressRow_);
    connect(addressRow_, &TAddressRow::OpenAddress, this,
            [this](const QString &url) {
                if (MayOpen(url, true))
                    OnPages([&url](PageModel &m) { m.OpenInNewPage(url); });
            });
    spLeft_->addWidget(pelLeft_);
    spLeft_->addWidget(pelRight_);
    spLeft_->setStretchFactor(1, 1);
    const DirectoryViewState view = DirectoryViewState::Read(setup_.viewStateFile);
    spLeft_->setSizes({view.width, 684});
    directory_->OpenOnNextLoad(view.open);
    setCentralWidget(spLeft_);
}

QAction *TFrmMain::Command(QWidget *where, const char16_t *caption, const char *name,
                           const std::function<void()> &action)
{
    auto *a = new QAction(Tr(caption), this);
    if (name)
        a->setObjectName(QLatin1String(name));
    if (action)
        connect(a, &QAction::triggered, this, action);
    where->addAction(a);
    return a;
}

void TFrmMain::OnPages(const std::function<void(PageModel &)> &command)
{
    if (FrmWeb_)
        command(FrmWeb_->Model());
}

void TFrmMain::RunOnActivePage(PageCommand command)
{
    OnPages([command](PageModel &m) { m.RunOnActivePage(command); });
}

void TFrmMain::BuildMenus()
{
    QMenuBar *bbMenu = menuBar();
    bbMenu->setObjectName(QStringLiteral("bbMenu"));
    auto pages = [this](void (PageModel::*command)()) {
        return [this, command] { OnPages([command](PageModel &m) { (m.*command)(); }); };
    };

    QMenu *file = bbMenu->addMenu(Tr(u"文件(&F)"));
    Command(file, u"新建(&N)", "bbtnmNew", [this] { ShowNewURL(); });
    Command(file, u"新建标签页(&T)", "bbtnmNewTab", pages(&PageModel::OpenBlankPage))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    Command(file, u"关闭标签页(&W)", "bbtnmCloseTab", pages(&PageModel::CloseActivePage))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    file->addSeparator();
    Command(file, u"打开(&O)", "bbtnmOpen", [this] { if (FrmWeb_) FrmWeb_->OpenFile(); });
    Command(file, u"保存(&S)", "bbtnmSave", pages(&PageModel::SaveAs));
    file->addSeparator();
    Command(file, u"打印预览(&V)", "bbtnPrintView", pages(&PageModel::PrintPreview));
    Command(file, u"打印(&P)", "bbtnmPrint", pages(&PageModel::Print));
    file->addSeparator();
    Command(file, u"关闭(&Q)", "bbtnmClose", [this] { OpenURL(QStringLiteral("about:blank")); });
    Command(file, u"退出(&C)", "bbtnmExit", [this] { QueryQuit(); });

    QMenu *edit = bbMenu->addMenu(Tr(u"编辑(&E)"));
    Command(edit, u"复制(&P)", "dxBarButton8", pages(&PageModel::CopySelection));
    Command(edit, u"全选(&A)", "dxBarButton7", pages(&PageModel::SelectAll));
    Command(edit, u"查找(&F)", "dxBarButton9", pages(&PageModel::ShowFind))->setShortcut(QKeySequence::Find);
    Command(edit, u"查找下一个(&G)", "bbtnmFindNext", [this] { if (FrmWeb_) FrmWeb_->Finder()->Step(false); })
        ->setShortcut(QKeySequence(Qt::Key_F3));
    Command(edit, u"查找上一个(&V)", "bbtnmFindPrevious", [this] { if (FrmWeb_) FrmWeb_->Finder()->Step(true); })
        ->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    edit->addSeparator();
    Command(edit, u"转到地址栏(&D)", "bbtnmAddress", [this] { addressRow_->EditAddress(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));

    QMenu *view = bbMenu->addMenu(Tr(u"查看(&V)"));
    QMenu *bars = view->addMenu(Tr(u"工具栏(&T)"));
    auto addCheck = [this, bars](const char16_t *caption, const char *name, bool checked, QWidget *target) {
        QAction *a = Command(bars, caption, name, nullptr);
        a->setCheckable(true);
        a->setChecked(checked);
        connect(a, &QAction::triggered, target, &QWidget::setVisible);
    };
    addCheck(u"工具栏", "bbtnToolsBar", true, bbToolsbar_);
    addCheck(u"地址栏", "bbtnAddrBar", false, bbmAddrBar_);
    addCheck(u"目录窗", "bbtnDirBar", true, pelLeft_);
    BuildZoomMenu(view->addMenu(Tr(u"字体大小(&X)")));
    view->addSeparator();
    Command(view, u"上一页(&B)", "bbtnmback", pages(&PageModel::GoBack))->setEnabled(false);
    Command(view, u"下一页(&N)", "bbtnmFront", pages(&PageModel::GoForward))->setEnabled(false);
    view->addSeparator();
    Command(view, u"停止(&S)", "bbtnmStop", pages(&PageModel::Stop));
    Command(view, u"刷新(&R)", "dxBarButton17", pages(&PageModel::Refresh));

    QMenu *tools = bbMenu->addMenu(Tr(u"工具(&T)"));
    Command(tools, u"Orvane杂志设置", "bbtnmOVConfig", [this] { StartOVConfig(); });
    Command(tools, u"Internet设置", "bbtnmInternetOption", [this] { ShowInternetOptions(); });

    siteMenus_ = new SiteMenus(bbMenu->addMenu(Tr(u"Vista社区(&I)")), setup_.servers.webSite, setup_.servers.forumSite, this);
    connect(siteMenus_, &SiteMenus::OpenAddress, this, &TFrmMain::OpenDataURL);

    QMenu *help = bbMenu->addMenu(Tr(u"帮助(&H)"));
    Command(help, u"Orvane帮助", "bbVistaHelp", [this] { OpenHelpFile(); });
    Command(help, u"软件介绍", "bbtnSoftIntrduce",
            [this] { OpenURL(setup_.servers.webSite + QStringLiteral("/help/help1.html")); });
    Command(help, u"使用指南", "bbtnOperation",
            [this] { OpenURL(setup_.servers.webSite + QStringLiteral("/help/help4.html")); });
    help->addSeparator();
    Command(help, u"访问官方网站", "dxBarButton28", [this] { OpenURL(setup_.servers.HomePage()); });
    Command(help, u"访问官方论坛", "dxBarButton29",
            [this] { OpenURL(setup_.servers.secondForumSite + QLatin1Char('/')); });
    help->addSeparator();
    Command(help, u"版权声明", "bbtnCopyright", [this] { ShowCopyright(); });
    Command(help, u"关于Orvane杂志", "bbtnAbout", [this] { ShowAbout(); });
}

void TFrmMain::BuildZoomMenu(QMenu *menu)
{
    const std::tuple<const char16_t *, const char *, int> levels[] = {
        {u"最大", "bbtnZoomLargest", 4}, {u"大", "bbtnZoomLarge", 3}, {u"中", "bbtnZoomMid", 2},
        {u"小", "bbtnZoomSmall", 1},     {u"最小", "bbtnZoomSmallest", 0}};
    for (const auto &[caption, name, level] : levels) {
        QAction *a = Command(menu, caption, name, nullptr);
        a->setCheckable(true);
        a->setChecked(level == 2);
        zoomItems_.append(a);
        connect(a, &QAction::triggered, this, [this, a, level = level] {
            // While the first page loads nothing changes, the check marks included.
            const bool busy = !FrmWeb_ || FrmWeb_->Model().IsBusy();
            for (QAction *item : zoomItems_)
                item->setChecked(busy ? item->isChecked() != (item == a) : item == a);
            if (!busy)
                FrmWeb_->Model().SetZoom(level);
        });
    }
}

void TFrmMain::BuildAddressBar()
{
    // Most of these items never did anything; they keep their places so the bar looks as it always did.
    QToolBar *bar = bbmAddrBar_;
    Command(bar, u"刷新", "bbtnAddrRefresh", nullptr);
    bar->addSeparator();
    QAction *all = Command(bar, u"", "bbtnRefeshAll", [this] { directory_->RefreshAll(); });
    all->setIcon(QIcon(QStringLiteral(":/orvane/dir-group.png")));
    all->setToolTip(Tr(u"全部刷新"));
    bar->addSeparator();
    Command(bar, u"停止刷新", "bbtnAddrStop", nullptr);
    bar->addSeparator();
    Command(bar, u"选项", "bbtnAddrOptions", nullptr);
    QAction *help = Command(bar, u"", "bbtnAddrHelp", nullptr);
    help->setIcon(windowIcon());
    help->setToolTip(Tr(u"帮助"));
    bar->addSeparator();
    Command(bar, u"关于Orvane", "bbtnAddrAbout", nullptr);
    Command(bar, u"退出", "bbtnAddrExit", nullptr);
    bar->addSeparator();
    auto *dxBarSubItem3 = new QToolButton(bar);
    dxBarSubItem3->setObjectName(QStringLiteral("dxBarSubItem3"));
    dxBarSubItem3->setText(Tr(u"Vista文章"));
    dxBarSubItem3->setPopupMode(QToolButton::InstantPopup);
    auto *sub = new QMenu(dxBarSubItem3);
    for (const char16_t *caption : {u"Vista文章聚合", u"Vista软件下载", u"IT信息聚合", u"软件下载", u"百度搜索",
                                    u"Google搜索", u"Yahoo搜索"}) {
        QAction *a = sub->addAction(Tr(caption));
        if (QStringView(caption) == u"Vista软件下载") {
            a->setObjectName(QStringLiteral("dxBarButton5"));
            connect(a, &QAction::triggered, dxBarSubItem3, [dxBarSubItem3] { dxBarSubItem3->setText(Tr(u"Vista软件")); });
        }
    }
    dxBarSubItem3->setMenu(sub);
    bar->addWidget(dxBarSubItem3);
    auto *field = new QLineEdit(bar);
    field->setFixedWidth(120);
    bar->addWidget(field);
    Command(bar, u"查询", "bbtnAddrQuery", nullptr);
}

void TFrmMain::BuildToolBar()
{
    bbToolsbar_->addAction(directory_->bbtnRefreshList());
    bbToolsbar_->addAction(directory_->bbtnRefreshAllList());
    bbToolsbar_->addAction(directory_->bbtnStopRefreshList());
    bbToolsbar_->addAction(directory_->bbtnZhankai());
    bbToolsbar_->addSeparator();
    Command(bbToolsbar_, u"打印", "bbtnPrint", [this] { RunOnActivePage(PageCommand::Print); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    Command(bbToolsbar_, u"另保存", "bbtnSave", [this] { RunOnActivePage(PageCommand::SaveAs); });
    bbToolsbar_->addSeparator();
    Command(bbToolsbar_, u"后退", "bbtnBack", [this] { RunOnActivePage(PageCommand::GoBack); })
        ->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    QAction *front = Command(bbToolsbar_, u"向前", "bbtnFront", [this] { RunOnActivePage(PageCommand::GoForward); });
    front->setToolTip(Tr(u"前进"));
    front->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    bbToolsbar_->addSeparator();
    Command(bbToolsbar_, u"刷新网页", "bbtnRefresh", [this] { RunOnActivePage(PageCommand::Reload); })
        ->setShortcut(QKeySequence(Qt::Key_F5));
    Command(bbToolsbar_, u"停止", "c", [this] { RunOnActivePage(PageCommand::Stop); })
        ->setShortcut(QKeySequence(Qt::Key_Escape));
    bbToolsbar_->addSeparator();
    Command(bbToolsbar_, u"设置", "bbtnSetup", [this] { StartOVConfig(); });
    Command(bbToolsbar_, u"主页", "bbtnHome", [this] { OpenURL(setup_.servers.HomePage()); });
    bbToolsbar_->addSeparator();
    Command(bbToolsbar_, u"退出", "bbtnExit", [this] { QueryQuit(); });

    const std::pair<const char *, const char *> images[] = {
        {"bbtnRefreshList", "refresh"}, {"bbtnRefreshAllList", "refresh-all"}, {"bbtnStopRefreshList", "stop-refresh"},
        {"bbtnZhankai", "expand"},      {"bbtnPrint", "print"},                {"bbtnSave", "save"},
        {"bbtnBack", "back"},           {"bbtnFront", "forward"},              {"bbtnRefresh", "reload"},
        {"c", "stop"},                  {"bbtnSetup", "setup"},                {"bbtnHome", "home"},
        {"bbtnExit", "exit"}};
    for (QAction *a : bbToolsbar_->actions())
        for (const auto &[name, image] : images)
            if (a->objectName() == QLatin1String(name))
                a->setIcon(QIcon(QStringLiteral(":/orvane/toolbar/%1.png").arg(QLatin1String(image))));

    // These keys act on the page being looked at, as the buttons do. The menu items of the same name show
    // them, and take them only while their menu is open, so no key is claimed twice.
    const std::pair<const char *, const char *> twins[] = {{"bbtnPrint", "bbtnmPrint"}, {"bbtnBack", "bbtnmback"},
                                                           {"bbtnFront", "bbtnmFront"}, {"bbtnRefresh", "dxBarButton17"},
                                                           {"c", "bbtnmStop"}};
    for (const auto &[button, item] : twins) {
        QAction *menuItem = findChild<QAction *>(QLatin1String(item));
        menuItem->setShortcut(findChild<QAction *>(QLatin1String(button))->shortcut());
        menuItem->setShortcutContext(Qt::WidgetShortcut);
    }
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
    pbOpenWeb_->hide(); // until a page loads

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
    add(u"Internet选项", &TFrmMain::ShowInternetOptions);
    pmCoolTary_->addSeparator();
    // A page opened from the tray is a page to look at: the window comes with it.
    add(u"访问官方网站", [this] { OpenURL(setup_.servers.HomePage()); ShowFromTray(); });
    add(u"访问官方论坛", [this] { OpenURL(setup_.servers.forumSite + QLatin1Char('/')); ShowFromTray(); });
    add(u"关于Orvane杂志", &TFrmMain::ShowAbout);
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
}

bool TFrmMain::CheckSingleInstance()
{
    lock_ = std::make_unique<SingleInstanceLock>(ProgramFile("Orvane"));
    if (!lock_->Acquired())
        return false;
    auto *channel = new FirstCopyChannel(ProgramFile("Orvane"), this);
    connect(channel, &FirstCopyChannel::ShowRequested, this, [this] {
        if (rules_.ShowRequested() & ShellAction::ShowWindow)
            ShowFromTray();
    });
    return true;
}

bool TFrmMain::FormCreate(const QStringList &params)
{
    const bool normalStart = IsNormalStart(params);
    const ShellActions a = rules_.Create(normalStart, CheckSingleInstance());
    if (a & ShellAction::AskFirstCopyToShow)
        AskFirstCopyToShow(ProgramFile("Orvane"), 2000);
    if (a & ShellAction::EndAtOnce)
        return false;
    if (a & ShellAction::ShowTrayIcon)
        ctOrvane_->show();
    if (a & ShellAction::ShowWindow)
        ShowFromTray();
    if (a & ShellAction::ReadOptions)
        ReadFreshOptions();
    if (a & ShellAction::StartInitTimer)
        tmrIniti_->start();
    if (a & ShellAction::StartPopupTimer)
        tmrOpenGoodForm_->start();
    if (a & ShellAction::WriteIsHideOff)
        MarkRunning();
    if (!(a & ShellAction::ShowWindow) && !QSystemTrayIcon::isSystemTrayAvailable())
        showMinimized(); // no tray to come back from: keep a way in
    return true;
}

void TFrmMain::ReadFreshOptions()
{
    GlobalOption = std::make_unique<TGlobalOption>(setup_.paths.dataDir, setup_.servers);
    GlobalOption->ReadOptions();
}

void TFrmMain::MarkRunning()
{
    if (!GlobalOption)
        ReadFreshOptions();
    GlobalOption->IsHide = false;
    SaveOption(&TGlobalOption::WriteIsHide);
}

bool TFrmMain::WriteOption(void (TGlobalOption::*write)())
{
    try {
        (GlobalOption.get()->*write)();
        return true;
    } catch (const std::exception &e) {
        qCWarning(lcShell) << "the options could not be saved:" << e.what();
        return false;
    }
}

void TFrmMain::SaveOption(void (TGlobalOption::*write)(), bool windowGoing)
{
    if (WriteOption(write))
        return;
    if (std::find(unsavedOptions_.begin(), unsavedOptions_.end(), write) == unsavedOptions_.end())
        unsavedOptions_.push_back(write);
    const QString text = Tr(u"设置无法保存：数据文件夹中的 SysOption.orv 不能写入。Orvane 照常运行。");
    if (!windowGoing)
        DataFolderRefused(text);
    else if (!dataNotice_.Failed(text).isEmpty())
        ShowErrorBox(std::runtime_error(text.toStdString()));
}

void TFrmMain::DataFolderRefused(const QString &text)
{
    const QString said = dataNotice_.Failed(text);
    if (!said.isEmpty())
        ShowStatus(said);
    tmrDataFolder_->start();
}

void TFrmMain::tmrDataFolderTimer()
{
    if (!GlobalOption || !FolderTakesWrites(setup_.paths.dataDir))
        return;
    tmrDataFolder_->stop();
    // a folder made again has lost the options file: what this run holds is written whole
    if (!QFile::exists(setup_.paths.dataDir + QStringLiteral("SysOption.orv")))
        for (auto write : {&TGlobalOption::WriteOptions, &TGlobalOption::WriteDeskTopLink})
            if (std::find(unsavedOptions_.begin(), unsavedOptions_.end(), write) == unsavedOptions_.end())
                unsavedOptions_.push_back(write);
    std::erase_if(unsavedOptions_, [this](auto write) { return WriteOption(write); });
    // still unsaved: the folder takes writes but the options file does not, so the notice stands
    if (unsavedOptions_.empty())
        ShowStatus(dataNotice_.Recovered());
}

void TFrmMain::LocalFilesRefused()
{
    DataFolderRefused(CauseText(UpdateCause::LocalFiles));
}

void TFrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    traySleep_->Shown();
    // Run after the show has been painted, so the loading window does not sit on a blank frame.
    if (rules_.Shown(event->spontaneous()) & ShellAction::ScheduleFormShow)
        QTimer::singleShot(0, this, &TFrmMain::RunPendingFormShow);
}

void TFrmMain::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    if (!rules_.HasShutDown())
        traySleep_->Hidden();
}

void TFrmMain::RunPendingFormShow()
{
    if (rules_.TakePendingFormShow())
        FormShow();
}

void TFrmMain::FormShow()
{
    if (rules_.HasShutDown())
        return;
    ReadFreshOptions();
    const ShellActions a = rules_.FormShow(GlobalOption->IsFristRun);
    if ((a & ShellAction::StartFirstRunProgram) && StartProgram(setup_.paths.programDir + ProgramFile("RORerurev"))) {
        GlobalOption->IsFristRun = false;
        SaveOption(&TGlobalOption::WriteIsFristRun);
    }
    if (!(a & ShellAction::Initialise))
        return;
    auto loading = std::make_unique<TuFrmLoad>();
    loading->show();
    loading->repaint(); // on screen at once, before the start's own work
    InitMainWindow();
    if (a & ShellAction::StartUpdateCheck) {
        loading->SetCheckingText();
        chain_->StartUpdateCheck();
    }
    loading.reset();
    if (a & ShellAction::StartHotFile)
        chain_->StartHotFile();
    if (a & ShellAction::StartPopupTimer)
        tmrOpenGoodForm_->start();
    if (a & ShellAction::WriteIsHideOff)
        MarkRunning();
}

void TFrmMain::tmrInitiTimer()
{
    const ShellActions a = rules_.InitTimer();
    if (a & ShellAction::StopInitTimer)
        tmrIniti_->stop();
    if (!(a & ShellAction::Initialise))
        return;
    InitMainWindow();
    if (a & ShellAction::StartUpdateCheck)
        chain_->StartUpdateCheck();
}

void TFrmMain::InitMainWindow()
{
    addressRow_->ieAddress()->setEditText(setup_.servers.HomePage());
    directory_->InitDirPanels();
    directory_->LoadDirectory(); // an unreadable directory is reported there and fetched by the update check
    if (GlobalOption->IsPutMemory && !trimming_)
        trimming_ = TControlMemory::Arm(GlobalOption->PutMemoryTime, this);
    GlobalOption->ReadDeskTopLink();
    if (GlobalOption->CreateDeskTopLink && !setup_.desktopDir.isEmpty()) {
        // started in the data folder, which an installed program's user can always enter
        MakeDesktopShortcut(setup_.desktopDir, ChooseLauncher(setup_.paths.programDir), setup_.paths.dataDir);
        GlobalOption->CreateDeskTopLink = false;
        SaveOption(&TGlobalOption::WriteDeskTopLink);
    }
    QDir().mkpath(setup_.paths.dataDir + QStringLiteral("WebFiles"));
    CreateWebWindow();
}

void TFrmMain::CreateWebWindow()
{
    // The browser engine starts here, after the window is on screen, not before it.
    QWebEngineProfile *profile = setup_.profile ? setup_.profile : new QWebEngineProfile(QStringLiteral("Orvane"), this);
    FrmWeb_ = new TFrmWeb(profile, pbOpenWeb_, pelRight_);
    connect(FrmWeb_, &TFrmWeb::AddressShown, addressRow_, &TAddressRow::FollowPage);
    connect(FrmWeb_, &TFrmWeb::AddressEditWanted, addressRow_, &TAddressRow::EditAddress);
    pelRight_->layout()->addWidget(FrmWeb_);
    FrmWeb_->show();
    FrmWeb_->Model().OpenInFirstPage(setup_.servers.updateServer + QStringLiteral("/vistasoft/index.html"));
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

bool TFrmMain::MayOpen(const QString &url, bool typed)
{
    if (typed ? !IsScriptAddress(url) : IsWebAddress(url))
        return true;
    const QString why = typed ? Tr(u"未打开：地址栏不运行脚本") : Tr(u"未打开：只打开 http 或 https 网址");
    lblopenAddrInfo_->setText(why);
    lblopenAddrInfo_->setToolTip(PlainToolTip(url));
    return false;
}

void TFrmMain::ShowNewURL()
{
    TFrmNewURL dialog(setup_.servers.updateServer + QLatin1Char('/'), newUrlHistory_, this);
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

void TFrmMain::OpenGoodForm()
{
    tmrOpenGoodForm_->stop();
    if (FrmGood_ || rules_.HasShutDown())
        return;
    FrmGood_ = std::make_unique<TFrmGood>(setup_.paths.dataDir, setup_.servers.webSite);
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
    TFrmabout about(setup_.servers.HomePage(), DataUpToDateAt(setup_.paths.dataDir), this);
    connect(&about, &TFrmabout::OpenHomePage, this, [this] { OpenURL(setup_.servers.HomePage()); });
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
    OpenURL(QUrl::fromLocalFile(setup_.paths.shareDir + QStringLiteral("help/index.html")).toString());
}

void TFrmMain::closeEvent(QCloseEvent *event)
{
    const ShellActions a = rules_.Close();
    if (a & ShellAction::AcceptClose) {
        event->accept();
        return;
    }
    event->ignore();
    RunPendingFormShow(); // a showing not yet handled must not be lost behind IsHide = 0
    if (a & ShellAction::HideToTray)
        HideToTray();
    if (a & ShellAction::WriteIsHideOff)
        MarkRunning();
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
    const ShellActions a = rules_.TrayClick(isVisible() && !isMinimized());
    if (a & ShellAction::HideToTray)
        HideToTray();
    if (a & ShellAction::ShowWindow)
        ShowFromTray();
}

void TFrmMain::tmrRefreshTimeTimer()
{
    lblTime_->setText(ClockText(QDateTime::currentDateTime()));
}

void TFrmMain::StartOVConfig()
{
    StartProgram(setup_.paths.programDir + ProgramFile("OVConfig"));
}

bool TFrmMain::QueryQuit()
{
    if (rules_.HasShutDown())
        return true;
    ReadFreshOptions();
    ShellActions a = rules_.QueryQuit(GlobalOption->QuitOK);
    if (a & ShellAction::AskToQuit) {
        auto answer = QMessageBox::question(this, Tr(u"提示"), Tr(kQuitQuestion),
                                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        a = rules_.QuitAnswered(answer == QMessageBox::Yes);
    }
    if (a & ShellAction::RemoveNewEditionMarker)
        QFile::remove(setup_.paths.dataDir + ProgramFile("OrvaneNew"));
    if (a & ShellAction::ShutDown)
        ShutDown();
    if (a & ShellAction::EndProgram)
        emit Ended();
    return rules_.HasShutDown();
}

void TFrmMain::StopThreads()
{
    chain_->StopThreads();
    directory_->StopRefreshAndWait(3000);
    // a halted download changes no file, so one that has not ended by then is left to end on its own
    if (!work_.WaitAll(3000))
        qCWarning(lcShell) << "a download did not end in time";
}

TGlobalOption &TFrmMain::Options()
{
    if (!GlobalOption)
        ReadFreshOptions();
    return *GlobalOption;
}

void TFrmMain::LoadFriendLinks()
{
    siteMenus_->LoadFriendLinks(setup_.paths.dataDir);
}

void TFrmMain::ReloadDirLists()
{
    directory_->ReloadDirLists();
}

void TFrmMain::StartCountRefresh()
{
    if (!rules_.HasShutDown())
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

bool TFrmMain::StartUpdater()
{
    // while an updater runs, a second one would only fight it over the same files
    if (!SingleInstanceLock(QString::fromLatin1(kUpdaterLock)).Acquired())
        return false;
    return StartProgram(setup_.paths.programDir + ProgramFile("OrvaneUpdate"));
}

void TFrmMain::ShowStatus(const QString &text)
{
    statusBar()->showMessage(text);
}

void TFrmMain::ShutDownAndQuit()
{
    ShutDown();
    emit Ended();
}

void TFrmMain::ShutDown()
{
    const ShellActions a = rules_.ShutDown();
    if (a & ShellAction::StopWork) {
        tmrIniti_->stop();
        tmrOpenGoodForm_->stop();
        if (FrmWeb_ && FrmWeb_->Model().IsBusy())
            FrmWeb_->Model().Stop();
        StopThreads(); // waits, with a bound, for what must not outlive the lists and the options
        DirectoryViewState{spLeft_->sizes().value(0), directory_->OpenEntries()}.Write(setup_.viewStateFile);
    }
    if (a & ShellAction::WriteIsHideOn) {
        // An end requested before the options were ever read must not overwrite them with blanks.
        if (!GlobalOption)
            ReadFreshOptions();
        GlobalOption->IsHide = true;
        SaveOption(&TGlobalOption::WriteIsHide, true); // the user still gets the exit asked for
    }
    if (a & ShellAction::ReleaseWindows) {
        GlobalOption.reset();
        FrmGood_.reset();
        delete FrmWeb_;
        FrmWeb_ = nullptr;
        ctOrvane_->hide();
    }
}

} // namespace ov
