/*
 * Builds the main window's menu bar, tool bar, tray menu and status line. AddCommand makes each
 * command a named QAction on its widget, so later code can look it up by object name. MainMenuBar
 * sends page commands to the window's OnPages as PageModel member calls. MainToolBar sends them to
 * RunOnActivePage as PageCommand values. MainToolBar then looks up the menu items MainMenuBar
 * made, by name, to share its shortcuts with them, so the menu bar must be built first.
 * ElidedLabel paints a cut-down text with a tool tip, and StatusLine lays several of them out in
 * one row with a clock and a free-memory figure.
 */
#include "shell/WindowBars.h"

#include "browser/AddressRow.h"
#include "browser/FindBar.h"
#include "browser/FrmWeb.h"
#include "browser/PageModel.h"
#include "browser/SiteMenus.h"
#include "directory/DirectoryPanel.h"
#include "platform/Memory.h"
#include "platform/PlainToolTip.h"
#include "shell/FrmMain.h"
#include "shell/ShellLogic.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <tuple>

namespace ov {

// The action is parented to `where` and so is destroyed with it. A null name leaves it unnamed and
// an empty function leaves it unconnected. `where` is also the connection's context, so the slot
// stops firing once `where` is gone.
QAction *AddCommand(QWidget *where, const char16_t *caption, const char *name, const std::function<void()> &action)
{
    auto *a = new QAction(QString::fromUtf16(caption), where);
    if (name)
        a->setObjectName(QLatin1String(name));
    if (action)
        QObject::connect(a, &QAction::triggered, where, action);
    where->addAction(a);
    return a;
}

MainMenuBar::MainMenuBar(TFrmMain &window, QToolBar *addressBar) : w_(window)
{
    QMenuBar *bbMenu = w_.menuBar();
    bbMenu->setObjectName(QStringLiteral("bbMenu"));
    TFrmMain *w = &w_;
    // Turns a PageModel member-function pointer into a slot. For example,
    // pages(&PageModel::Refresh) gives a closure that hands OnPages a callback, and that callback
    // calls Refresh on the model OnPages passes it.
    auto pages = [w](void (PageModel::*command)()) {
        return [w, command] { w->OnPages([command](PageModel &m) { (m.*command)(); }); };
    };
    const ServerConfig &servers = w_.Servers();

    QMenu *file = bbMenu->addMenu(QString::fromUtf16(u"文件(&F)"));
    AddCommand(file, u"新建(&N)", "bbtnmNew", [w] { w->ShowNewURL(); });
    AddCommand(file, u"新建标签页(&T)", "bbtnmNewTab", pages(&PageModel::OpenBlankPage))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    AddCommand(file, u"关闭标签页(&W)", "bbtnmCloseTab", pages(&PageModel::CloseActivePage))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    file->addSeparator();
    // FrmWeb may be null here, and then the Open item does nothing.
    AddCommand(file, u"打开(&O)", "bbtnmOpen", [w] { if (w->FrmWeb()) w->FrmWeb()->OpenFile(); });
    AddCommand(file, u"保存(&S)", "bbtnmSave", pages(&PageModel::SaveAs));
    file->addSeparator();
    AddCommand(file, u"打印预览(&V)", "bbtnPrintView", pages(&PageModel::PrintPreview));
    AddCommand(file, u"打印(&P)", "bbtnmPrint", pages(&PageModel::Print));
    file->addSeparator();
    // This item loads about:blank in the pages; it does not close or hide the window.
    AddCommand(file, u"关闭(&Q)", "bbtnmClose", [w] { w->OpenURL(QStringLiteral("about:blank")); });
    AddCommand(file, u"退出(&C)", "bbtnmExit", [w] { w->QueryQuit(); });

    QMenu *edit = bbMenu->addMenu(QString::fromUtf16(u"编辑(&E)"));
    AddCommand(edit, u"复制(&P)", "dxBarButton8", pages(&PageModel::CopySelection));
    AddCommand(edit, u"全选(&A)", "dxBarButton7", pages(&PageModel::SelectAll));
    AddCommand(edit, u"查找(&F)", "dxBarButton9", pages(&PageModel::ShowFind))->setShortcut(QKeySequence::Find);
    AddCommand(edit, u"查找下一个(&G)", "bbtnmFindNext", [w] { if (w->FrmWeb()) w->FrmWeb()->Finder()->Step(false); })
        ->setShortcut(QKeySequence(Qt::Key_F3));
    AddCommand(edit, u"查找上一个(&V)", "bbtnmFindPrevious", [w] { if (w->FrmWeb()) w->FrmWeb()->Finder()->Step(true); })
        ->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    edit->addSeparator();
    AddCommand(edit, u"转到地址栏(&D)", "bbtnmAddress", [w] { w->AddressRow()->EditAddress(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));

    QMenu *view = bbMenu->addMenu(QString::fromUtf16(u"查看(&V)"));
    QMenu *bars = view->addMenu(QString::fromUtf16(u"工具栏(&T)"));
    // Each toolbar item is checkable, and triggered(bool) feeds the target's setVisible, so
    // checking shows the bar and unchecking hides it. The starting check state comes from the
    // caller and is not read from the target.
    auto addCheck = [bars](const char16_t *caption, const char *name, bool checked, QWidget *target) {
        QAction *a = AddCommand(bars, caption, name, nullptr);
        a->setCheckable(true);
        a->setChecked(checked);
        QObject::connect(a, &QAction::triggered, target, &QWidget::setVisible);
    };
    // findChild searches every descendant of the window, so the tool bar is found by its object
    // name wherever it sits.
    addCheck(u"工具栏", "bbtnToolsBar", true, w_.findChild<QToolBar *>(QStringLiteral("bbToolsbar")));
    addCheck(u"地址栏", "bbtnAddrBar", false, addressBar);
    addCheck(u"目录窗", "bbtnDirBar", true, w_.DirectoryRegion());
    BuildZoomMenu(view->addMenu(QString::fromUtf16(u"字体大小(&X)")));
    view->addSeparator();
    // Back and forward start disabled.
    AddCommand(view, u"上一页(&B)", "bbtnmback", pages(&PageModel::GoBack))->setEnabled(false);
    AddCommand(view, u"下一页(&N)", "bbtnmFront", pages(&PageModel::GoForward))->setEnabled(false);
    view->addSeparator();
    AddCommand(view, u"停止(&S)", "bbtnmStop", pages(&PageModel::Stop));
    AddCommand(view, u"刷新(&R)", "dxBarButton17", pages(&PageModel::Refresh));

    QMenu *tools = bbMenu->addMenu(QString::fromUtf16(u"工具(&T)"));
    AddCommand(tools, u"Orvane杂志设置", "bbtnmOVConfig", [w] { w->StartOVConfig(); });
    AddCommand(tools, u"Internet设置", "bbtnmInternetOption", [w] { w->ShowInternetOptions(); });

    // The community menu gets a top-level menu of its own, filled by SiteMenus from the web and
    // forum site addresses.
    w_.SetSites(new SiteMenus(bbMenu->addMenu(QString::fromUtf16(u"Vista社区(&I)")), servers.webSite, servers.forumSite, &w_));

    QMenu *help = bbMenu->addMenu(QString::fromUtf16(u"帮助(&H)"));
    AddCommand(help, u"Orvane帮助", "bbVistaHelp", [w] { w->OpenHelpFile(); });
    // The init-capture copies the site address into the closure when the menu is built, so this
    // link keeps the address as it was then.
    AddCommand(help, u"软件介绍", "bbtnSoftIntrduce",
               [w, site = servers.webSite] { w->OpenURL(site + QStringLiteral("/help/help1.html")); });
    AddCommand(help, u"使用指南", "bbtnOperation",
               [w, site = servers.webSite] { w->OpenURL(site + QStringLiteral("/help/help4.html")); });
    help->addSeparator();
    AddCommand(help, u"访问官方网站", "dxBarButton28", [w, home = servers.HomePage()] { w->OpenURL(home); });
    // A slash is appended to the second forum's address before it opens.
    AddCommand(help, u"访问官方论坛", "dxBarButton29",
               [w, forum = servers.secondForumSite] { w->OpenURL(forum + QLatin1Char('/')); });
    help->addSeparator();
    AddCommand(help, u"版权声明", "bbtnCopyright", [w] { w->ShowCopyright(); });
    AddCommand(help, u"关于Orvane杂志", "bbtnAbout", [w] { w->ShowAbout(); });

    // The address bar keeps the one command of its own that acts: refreshing every count.
    QAction *all = AddCommand(addressBar, u"", "bbtnRefeshAll", [w] { w->Directory()->RefreshAll(); });
    all->setIcon(QIcon(QStringLiteral(":/orvane/dir-group.png")));
    all->setToolTip(QString::fromUtf16(u"全部刷新"));
}

// Five checkable levels run from 4 (largest) to 0 (smallest), and level 2 starts checked. The
// items act as one radio group, kept by hand through zoomItems_.
void MainMenuBar::BuildZoomMenu(QMenu *menu)
{
    const std::tuple<const char16_t *, const char *, int> levels[] = {
        {u"最大", "bbtnZoomLargest", 4}, {u"大", "bbtnZoomLarge", 3}, {u"中", "bbtnZoomMid", 2},
        {u"小", "bbtnZoomSmall", 1},     {u"最小", "bbtnZoomSmallest", 0}};
    for (const auto &[caption, name, level] : levels) {
        QAction *a = AddCommand(menu, caption, name, nullptr);
        a->setCheckable(true);
        a->setChecked(level == 2);
        zoomItems_.append(a);
        QObject::connect(a, &QAction::triggered, menu, [this, a, level = level] {
            // While the first page loads nothing changes, the check marks included.
            TFrmWeb *pages = w_.FrmWeb();
            // A missing page window counts as busy too.
            const bool busy = !pages || pages->Model().IsBusy();
            for (QAction *item : zoomItems_)
                item->setChecked(busy ? item->isChecked() != (item == a) : item == a);
            if (!busy)
                pages->Model().SetZoom(level);
        });
    }
}

// The directory panel's own actions go on the bar as the same objects, so their enabled and
// checked state is shared with the panel.
MainToolBar::MainToolBar(TFrmMain &window, QToolBar *bar)
{
    TFrmMain *w = &window;
    DirectoryPanel *directory = window.Directory();
    bar->addAction(directory->bbtnRefreshList());
    bar->addAction(directory->bbtnRefreshAllList());
    bar->addAction(directory->bbtnStopRefreshList());
    bar->addAction(directory->bbtnZhankai());
    bar->addSeparator();
    // onPage makes a slot that passes a PageCommand value to RunOnActivePage.
    auto onPage = [w](PageCommand command) { return [w, command] { w->RunOnActivePage(command); }; };
    AddCommand(bar, u"打印", "bbtnPrint", onPage(PageCommand::Print))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    AddCommand(bar, u"另保存", "bbtnSave", onPage(PageCommand::SaveAs));
    bar->addSeparator();
    AddCommand(bar, u"后退", "bbtnBack", onPage(PageCommand::GoBack))->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    QAction *front = AddCommand(bar, u"向前", "bbtnFront", onPage(PageCommand::GoForward));
    front->setToolTip(QString::fromUtf16(u"前进"));
    front->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    bar->addSeparator();
    AddCommand(bar, u"刷新网页", "bbtnRefresh", onPage(PageCommand::Reload))->setShortcut(QKeySequence(Qt::Key_F5));
    AddCommand(bar, u"停止", "bbtnStop", onPage(PageCommand::Stop))->setShortcut(QKeySequence(Qt::Key_Escape));
    bar->addSeparator();
    AddCommand(bar, u"设置", "bbtnSetup", [w] { w->StartOVConfig(); });
    AddCommand(bar, u"主页", "bbtnHome", [w, home = window.Servers().HomePage()] { w->OpenURL(home); });
    bar->addSeparator();
    AddCommand(bar, u"退出", "bbtnExit", [w] { w->QueryQuit(); });

    // Icons are matched to actions by object name. For example, bbtnBack gets
    // :/orvane/toolbar/back.png. An action with no entry, such as a separator with no name, gets
    // no icon.
    const std::pair<const char *, const char *> images[] = {
        {"bbtnRefreshList", "refresh"}, {"bbtnRefreshAllList", "refresh-all"}, {"bbtnStopRefreshList", "stop-refresh"},
        {"bbtnZhankai", "expand"},      {"bbtnPrint", "print"},                {"bbtnSave", "save"},
        {"bbtnBack", "back"},           {"bbtnFront", "forward"},              {"bbtnRefresh", "reload"},
        {"bbtnStop", "stop"},           {"bbtnSetup", "setup"},                {"bbtnHome", "home"},
        {"bbtnExit", "exit"}};
    for (QAction *a : bar->actions())
        for (const auto &[name, image] : images)
            if (a->objectName() == QLatin1String(name))
                a->setIcon(QIcon(QStringLiteral(":/orvane/toolbar/%1.png").arg(QLatin1String(image))));

    // These keys act on the page being looked at, as the buttons do. The menu items of the same name show
    // them, and take them only while their menu is open, so no key is claimed twice.
    const std::pair<const char *, const char *> twins[] = {{"bbtnPrint", "bbtnmPrint"}, {"bbtnBack", "bbtnmback"},
                                                           {"bbtnFront", "bbtnmFront"}, {"bbtnRefresh", "dxBarButton17"},
                                                           {"bbtnStop", "bbtnmStop"}};
    for (const auto &[button, item] : twins) {
        // These menu items are found by the names MainMenuBar gave them, so that constructor has
        // to run before this one.
        QAction *menuItem = window.findChild<QAction *>(QLatin1String(item));
        // The menu item copies the button's key. For example, bbtnmPrint gets Ctrl+P, which
        // MainMenuBar never set on it.
        menuItem->setShortcut(window.findChild<QAction *>(QLatin1String(button))->shortcut());
        menuItem->setShortcutContext(Qt::WidgetShortcut);
    }
}

// The menu and the tray icon are both parented to the window. Each entry's slot uses the menu as
// its context.
TrayMenu::TrayMenu(TFrmMain &window)
{
    TFrmMain *w = &window;
    auto *menu = new QMenu(w);
    auto add = [menu](const char16_t *caption, const std::function<void()> &action) {
        QObject::connect(menu->addAction(QString::fromUtf16(caption)), &QAction::triggered, menu, action);
    };
    const ServerConfig &servers = window.Servers();
    add(u"Orvane杂志选项", [w] { w->StartOVConfig(); });
    add(u"Internet选项", [w] { w->ShowInternetOptions(); });
    menu->addSeparator();
    // A page opened from the tray is a page to look at: the window comes with it.
    add(u"访问官方网站", [w, home = servers.HomePage()] { w->OpenURL(home); w->ShowFromTray(); });
    add(u"访问官方论坛", [w, forum = servers.forumSite] { w->OpenURL(forum + QLatin1Char('/')); w->ShowFromTray(); });
    add(u"关于Orvane杂志", [w] { w->ShowAbout(); });
    menu->addSeparator();
    add(u"隐藏/显示Orvane杂志", [w] { w->TrayClick(); });
    add(u"退出", [w] { w->QueryQuit(); });

    icon_ = new QSystemTrayIcon(window.windowIcon(), w);
    icon_->setToolTip(QString::fromUtf16(kTrayHint));
    icon_->setContextMenu(menu);
    // Only a plain Trigger activation toggles the window. The context menu is opened by Qt through
    // setContextMenu, and other activation reasons are ignored.
    QObject::connect(icon_, &QSystemTrayIcon::activated, w, [w](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger)
            w->TrayClick();
    });
}

// True when the whole text is wider than the content area; for example, a 300 px text in a 200 px
// area is cut.
bool ElidedLabel::Cut() const
{
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // The minimum width is just the ellipsis, so a layout may shrink the label that far.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")), QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const
{
    // The preferred width is the full text's width; the height comes from QLabel.
    return {fontMetrics().horizontalAdvance(text()), QLabel::sizeHint().height()};
}

// The text is painted here, cut to the content width, instead of through QLabel's own painting.
void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect room = contentsRect();
    painter.drawText(room, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
}

// A tool tip set explicitly takes precedence and goes through QLabel's normal handling.
bool ElidedLabel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (Cut())
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), PlainToolTip(text()), this);
        else
            QToolTip::hideText();
        // Returning true consumes the event in both branches, so QLabel's default tool-tip
        // handling doesn't run afterwards.
        return true;
    }
    return QLabel::event(event);
}

// Every part is a child of the line and is destroyed with it.
StatusLine::StatusLine(QWidget *parent)
    : QWidget(parent), toggle_(new QToolButton(this)), progress_(new QProgressBar(this)),
      pageInfo_(new ElidedLabel(this)), message_(new ElidedLabel(this)), refreshInfo_(new ElidedLabel(this)),
      memory_(new QLabel(this)), clock_(new QLabel(this))
{
    toggle_->setObjectName(QStringLiteral("bbtnVisible"));
    toggle_->setText(QString::fromUtf16(u"显示/关闭目录"));
    toggle_->setAutoRaise(true);

    progress_->setObjectName(QStringLiteral("pbOpenWeb"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(120);
    // shown only while a page loads, and its place stays when it is not
    QSizePolicy keep = progress_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    progress_->setSizePolicy(keep);
    progress_->hide();

    pageInfo_->setObjectName(QStringLiteral("lblopenAddrInfo"));
    pageInfo_->setMaximumWidth(270);
    message_->setObjectName(QStringLiteral("lblMessage"));
    refreshInfo_->setObjectName(QStringLiteral("lblUpdateInfo"));
    memory_->setObjectName(QStringLiteral("lblMemory"));
    clock_->setObjectName(QStringLiteral("lblTime"));
    clock_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // An Ignored horizontal policy makes the layout disregard these labels' size hints and divide
    // the spare width by stretch, 1:2:3. For example, 600 px spare gives roughly 100, 200 and 300
    // px, with page info capped at 270.
    for (ElidedLabel *text : {pageInfo_, message_, refreshInfo_})
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(toggle_);
    row->addWidget(progress_);
    row->addWidget(pageInfo_, 1);
    row->addWidget(message_, 2);
    row->addWidget(refreshInfo_, 3);
    row->addWidget(memory_);
    row->addWidget(clock_);
    // Tick runs once here so the clock and memory labels are filled before any later call.
    Tick(QDateTime::currentDateTime());
}

// MessageChanged is emitted on every call, including when the text is unchanged or empty.
void StatusLine::ShowMessage(const QString &text)
{
    message_->setText(text);
    emit MessageChanged(text);
}

QString StatusLine::Message() const
{
    return message_->text();
}

// An empty `text` never clears anything. A message that has since been replaced stays: with A
// shown, then B, Withdraw(A) leaves B.
void StatusLine::Withdraw(const QString &text)
{
    if (!text.isEmpty() && Message() == text)
        ShowMessage({});
}

// The clock's minimum width only grows, padded by 8 px. For example, a 60 px time makes it 68, and
// a later 58 px time leaves it at 68.
void StatusLine::Tick(const QDateTime &now)
{
    const QString time = ClockText(now);
    // only ever wider, so its neighbours do not move as the seconds turn
    clock_->setMinimumWidth(std::max(clock_->minimumWidth(), clock_->fontMetrics().horizontalAdvance(time) + 8));
    clock_->setText(time);
    // The available figure from ReadMemoryFigures is formatted by MemoryText after a fixed label.
    memory_->setText(QString::fromUtf16(u"可用内存 ") + MemoryText(ReadMemoryFigures().available));
}

} // namespace ov
