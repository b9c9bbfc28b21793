#include "directory/DirectoryPanel.h"

#include "directory/DirectoryDelegate.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace ov {
namespace {

constexpr qint64 kProgressMs = 50;

} // namespace

DirectoryPanel::DirectoryPanel(TDM &db, QLabel *lblUpdateInfo, QWidget *parent)
    : QWidget(parent), model_(db), lblUpdateInfo_(lblUpdateInfo), fetch_(HttpPageFetcher())
{
    setObjectName(QStringLiteral("pelLeftContent"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const std::array<std::tuple<const char *, const char *, const char *, const char16_t *>, 3> names = {{
        {"tcVista", "btnVista", "tvVista", u"Windows Vista 专区"},
        {"tcArticle", "btnArticle", "tvArticle", u"IT文章聚合"},
        {"tcSoft", "btnSoft", "tvSoft", u"软件聚合下载"},
    }};
    const QIcon group(QStringLiteral(":/orvane/dir-group.png"));
    auto *delegate = new DirectoryDelegate(0, this);
    auto *vistaDelegate = new DirectoryDelegate(20, this); // the first list's rows are 20 pixels high
    for (size_t i = 0; i < 3; ++i) {
        const auto &[section, header, list, caption] = names[i];
        auto *panel = new QWidget(this);
        panel->setObjectName(QLatin1String(section));
        auto *v = new QVBoxLayout(panel);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto *button = new QPushButton(group, QString::fromUtf16(caption), panel);
        button->setObjectName(QLatin1String(header));
        button->setFixedHeight(25);
        if (i == 0)
            button->setStyleSheet(QStringLiteral("color: grey;"));
        auto *tree = new QTreeView(panel);
        tree->setObjectName(QLatin1String(list));
        tree->setModel(&model_);
        tree->setRootIndex(model_.ListRoot(static_cast<int>(i)));
        tree->setHeaderHidden(true);
        tree->setUniformRowHeights(true); // the view then lays out a list of any length in one pass
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tree->setExpandsOnDoubleClick(true);
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        // the count is never scrolled out of sight: the name gives way instead
        tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        tree->header()->setStretchLastSection(true);
        // The one column follows the list's width, and a list draws all of itself when its width changes:
        // the view's own repaint of a resized column, a turn later, drew every row a second time, as the
        // scroll bar came or went with a load, and at each step of a resize.
        QObject::disconnect(tree->header(), SIGNAL(sectionResized(int,int,int)), tree, SLOT(columnResized(int,int,int)));
        // Selected cells: RGB(0x31, 0x6A, 0xC5) with white text. A palette, not a style sheet: under a
        // style sheet every opened entry measures the scroll bars again, which made 展开 stall.
        QPalette colours = tree->palette();
        colours.setColor(QPalette::All, QPalette::Highlight, QColor(0x31, 0x6A, 0xC5));
        colours.setColor(QPalette::All, QPalette::HighlightedText, Qt::white);
        tree->setPalette(colours);
        if (i == 0)
            tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        tree->setItemDelegate(i == 0 ? vistaDelegate : delegate);
        connect(button, &QPushButton::clicked, this, [this, i] { OpenSectionAt(static_cast<int>(i)); });
        connect(tree, &QTreeView::doubleClicked, this, [this, tree] { OnDoubleClick(tree); });
        tree->installEventFilter(this);
        connect(tree, &QTreeView::customContextMenuRequested, this,
                [this, tree](const QPoint &pos) { ShowListMenu(tree->viewport()->mapToGlobal(pos)); });
        v->addWidget(button);
        v->addWidget(tree, 1);
        layout->addWidget(panel);
        sections_[i] = panel;
        headers_[i] = button;
        lists_[i] = tree;
    }
    // after the views' own handling of the reset, which forgets their roots
    connect(&model_, &QAbstractItemModel::modelReset, this, &DirectoryPanel::Shown);
    connect(&model_, &DirectoryModel::Loaded, this, [this] {
        emit DirectoryLoaded();
        if (std::exchange(refreshWhenLoaded_, false))
            StartRefreshAll();
    });
    connect(&model_, &DirectoryModel::WriteRefused, this, &DirectoryPanel::WriteRefused);
    connect(&model_, &DirectoryModel::Unreadable, this, [this](const QString &message) {
        refreshWhenLoaded_ = false;
        emit DirectoryUnreadable(message);
    });

    bbtnRefreshList_ = new QAction(QString::fromUtf16(u"刷新"), this);
    bbtnRefreshList_->setObjectName(QStringLiteral("bbtnRefreshList"));
    bbtnRefreshList_->setToolTip(QString::fromUtf16(u"刷新列表中单个的类别信息"));
    connect(bbtnRefreshList_, &QAction::triggered, this, &DirectoryPanel::RefreshFocused);
    bbtnRefreshAllList_ = new QAction(QString::fromUtf16(u"刷新全部"), this);
    bbtnRefreshAllList_->setObjectName(QStringLiteral("bbtnRefreshAllList"));
    bbtnRefreshAllList_->setToolTip(QString::fromUtf16(u"刷新列表中全部类别信息"));
    connect(bbtnRefreshAllList_, &QAction::triggered, this, &DirectoryPanel::RefreshAll);
    bbtnStopRefreshList_ = new QAction(QString::fromUtf16(u"停止刷新"), this);
    bbtnStopRefreshList_->setObjectName(QStringLiteral("bbtnStopRefreshList"));
    connect(bbtnStopRefreshList_, &QAction::triggered, this, &DirectoryPanel::StopRefresh);
    bbtnZhankai_ = new QAction(QString::fromUtf16(u"展开"), this);
    bbtnZhankai_->setObjectName(QStringLiteral("bbtnZhankai"));
    bbtnZhankai_->setToolTip(QString::fromUtf16(u"展开所有列表"));
    connect(bbtnZhankai_, &QAction::triggered, this, &DirectoryPanel::ExpandAll);

    // The list menu does not know which list it was opened on: its entries act on every list.
    pmiList_ = new QMenu(this);
    pmiList_->setObjectName(QStringLiteral("pmiList"));
    auto item = [this](const char16_t *caption, const char *name, void (DirectoryPanel::*slot)()) {
        QAction *a = pmiList_->addAction(QString::fromUtf16(caption));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
    };
    auto focusedEach = [this](bool expand) {
        for (QTreeView *list : lists_)
            if (const QModelIndex f = list->currentIndex(); f.isValid())
                list->setExpanded(f, expand);
    };
    item(u"打开", "blbtnOpen", &DirectoryPanel::OpenFocused);
    pmiList_->addSeparator();
    item(u"刷新", "blbtnRefresh", &DirectoryPanel::RefreshFocused);
    connect(pmiList_->addAction(QString::fromUtf16(u"刷新全部")), &QAction::triggered, this, &DirectoryPanel::RefreshAll);
    pmiList_->actions().last()->setObjectName(QStringLiteral("blbtnRefeshAll"));
    item(u"停止刷新", "dxBarButton16", &DirectoryPanel::StopRefresh);
    SetStopEnabled(false); // nothing runs yet
    pmiList_->addSeparator();
    connect(pmiList_->addAction(QString::fromUtf16(u"展开")), &QAction::triggered, this, [focusedEach] { focusedEach(true); });
    pmiList_->actions().last()->setObjectName(QStringLiteral("dxBarButton20"));
    connect(pmiList_->addAction(QString::fromUtf16(u"收拢")), &QAction::triggered, this, [focusedEach] { focusedEach(false); });
    pmiList_->actions().last()->setObjectName(QStringLiteral("dxBarButton22"));
    item(u"展开全部", "blbtnOpenAll", &DirectoryPanel::ExpandAll);
    item(u"收拢全部", "blbtnCloseAll", &DirectoryPanel::CollapseAll);

    InitDirPanels();
}

DirectoryPanel::~DirectoryPanel()
{
    refreshes_.StopAll(); // their results are queued to this panel and vanish with it
}

void DirectoryPanel::InitDirPanels()
{
    OpenSectionAt(0);
}

void DirectoryPanel::OpenSectionAt(int section)
{
    open_ = section;
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    for (int i = 0; i < 3; ++i) {
        const bool open = i == section;
        lists_[static_cast<size_t>(i)]->setVisible(open);
        layout->setStretch(i, open ? 1 : 0);
        sections_[static_cast<size_t>(i)]->setSizePolicy(QSizePolicy::Preferred,
                                                         open ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    }
}

void DirectoryPanel::LoadDirectory()
{
    ForgetUnwritten(); // read for a file that may have been exchanged
    model_.ReloadDirLists();
}

void DirectoryPanel::ForgetUnwritten()
{
    unwritten_.Clear();
    ++unwrittenGeneration_; // a refusal still on its way belongs to the file before
}

void DirectoryPanel::Shown()
{
    for (size_t i = 0; i < lists_.size(); ++i)
        lists_[i]->setRootIndex(model_.ListRoot(static_cast<int>(i)));
    shown_ = true;
    for (const EntryKey key : std::exchange(openOnShow_, {VistaGroupKey(kVistaArticles), VistaGroupKey(kVistaSoftware)})) {
        const QModelIndex entry = model_.IndexOf(key);
        if (model_.HasPages(entry))
            lists_[static_cast<size_t>(model_.ListOf(entry))]->expand(entry);
    }
}

QList<EntryKey> DirectoryPanel::OpenEntries() const
{
    if (!shown_)
        return openOnShow_;
    QList<EntryKey> open;
    for (size_t l = 0; l < lists_.size(); ++l) {
        const QModelIndex root = model_.ListRoot(static_cast<int>(l));
        for (int i = 0; i < model_.rowCount(root); ++i)
            if (const QModelIndex entry = model_.index(i, 0, root); lists_[l]->isExpanded(entry))
                open.append(model_.KeyOf(entry));
    }
    return open;
}

void DirectoryPanel::OnDoubleClick(QTreeView *list)
{
    const QModelIndex focused = list->currentIndex();
    const QString address = focused.data(DirectoryModel::AddressRole).toString();
    if (!focused.isValid() || model_.HasPages(focused) || address.isEmpty())
        return;
    const QString caption = focused.data().toString();
    model_.Opened(focused);
    emit OpenEntry(address, caption);
}

void DirectoryPanel::OnEnter(QTreeView *list)
{
    const QModelIndex focused = list->currentIndex();
    if (model_.HasPages(focused))
        list->setExpanded(focused, !list->isExpanded(focused));
    else
        OnDoubleClick(list);
}

void DirectoryPanel::ShowListMenu(const QPoint &pos)
{
    pmiList_->popup(pos);
}

bool DirectoryPanel::eventFilter(QObject *watched, QEvent *event)
{
    auto *list = qobject_cast<QTreeView *>(watched);
    if (list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const int k = key->key();
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((k == Qt::Key_Return || k == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            OnEnter(list);
            return true;
        }
        if ((k == Qt::Key_F10 && modifiers == Qt::ShiftModifier) || (k == Qt::Key_Menu && modifiers == Qt::NoModifier)) {
            // The keyboard's context menu opens at the focused entry, or at the list's corner.
            const QModelIndex focused = list->currentIndex();
            const QRect at = focused.isValid() ? list->visualRect(focused) : QRect();
            ShowListMenu(list->viewport()->mapToGlobal(focused.isValid() ? at.bottomLeft() : QPoint()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DirectoryPanel::OpenFocused()
{
    for (QTreeView *list : lists_) {
        if (const QModelIndex f = list->currentIndex(); f.isValid()) {
            model_.Opened(f);
            emit OpenAddress(f.data(DirectoryModel::AddressRole).toString());
        }
    }
}

void DirectoryPanel::RefreshFocused()
{
    for (QTreeView *list : lists_) {
        const QModelIndex f = list->currentIndex();
        if (!f.isValid())
            continue;
        auto *t = new TUpdateUrl(model_.db(), fetch_, model_.KeyOf(f), f.data(DirectoryModel::AddressRole).toString());
        const int refresh = ++refreshSerial_;
        connect(t, &TUpdateUrl::PageRead, this, [this, refresh](const PageReading &r) { SingleRefreshRead(r, refresh); });
        connect(t, &TUpdateUrl::WriteRefused, this, CountsRefusedHere(refresh));
        // with several at once, the first to end enables the command again
        connect(t, &QThread::finished, this, [this] { bbtnRefreshList_->setEnabled(true); });
        bbtnRefreshList_->setEnabled(false);
        refreshes_.Start(t, &TUpdateUrl::Abort);
    }
}

void DirectoryPanel::SingleRefreshRead(const PageReading &reading, int refresh)
{
    model_.ApplyReading(reading);
    model_.SaveHealth();
    const QString caption = model_.CaptionOf(reading.key);
    if (caption.isEmpty()) {
        refusedRefreshes_.remove(refresh);
        return; // a refill took the entry away meanwhile
    }
    ShowEndLine(SingleRefreshText(caption, reading.how != CountHealth::Reading::Failed), refresh);
}

void DirectoryPanel::ShowEndLine(const QString &text, int refresh)
{
    lineSaysRefused_ = refusedRefreshes_.remove(refresh);
    lblUpdateInfo_->setText(QStringLiteral("  ") + text);
    lblUpdateInfo_->show();
}

std::function<void(const std::vector<EntryCounts> &, bool)> DirectoryPanel::CountsRefusedHere(int refresh)
{
    return [this, refresh, generation = unwrittenGeneration_](const std::vector<EntryCounts> &unwritten, bool outOfRoom) {
        if (generation == unwrittenGeneration_)
            unwritten_.KeepNewest(unwritten);
        refusedRefreshes_.insert(refresh);
        emit WriteRefused(outOfRoom);
    };
}

bool DirectoryPanel::WriteLostCounts()
{
    // a refresh still running may write newer counts of the same rows before its readings arrive here,
    // and one just ended may have posted them: they come first
    if (refreshes_.AnyRunning())
        return false;
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (!unwritten_.IsEmpty()) {
        std::vector<EntryCounts> written;
        try {
            written = unwritten_.WriteTo(model_.db(), [this](EntryKey key) { return model_.ShownReading(key); });
        } catch (const std::exception &) {
            return false; // logged when it was first refused
        }
        model_.ApplyEntries(written);
        model_.SaveHealth();
        // the line of the refresh whose write was refused said these were not refreshed
        int pages = 0;
        for (const EntryCounts &entry : written)
            pages += static_cast<int>(entry.pages.size());
        if (pages > 0 && std::exchange(lineSaysRefused_, false))
            ShowEndLine(KeptCountsWrittenText(QDateTime::currentDateTime(), pages), 0);
    }
    return model_.SaveHealthAgain();
}

void DirectoryPanel::RefreshAll()
{
    if (current_ && current_->IsRunning())
        return; // the walk under way reads every page already; a second would fight it for the lists
    if (model_.IsLoading())
        refreshWhenLoaded_ = true; // a plan of the lists being replaced would refresh what goes
    else
        StartRefreshAll();
}

void DirectoryPanel::StartRefreshAll()
{
    std::vector<RefreshTop> plan = model_.RefreshPlan();
    int pages = 0;
    for (const RefreshTop &top : plan)
        pages += static_cast<int>(top.children.size());
    auto *t = new TUpdateList(std::move(plan), model_.db(), fetch_, perHost_);
    current_ = t;
    tally_.Start(pages);
    stoppedByUser_ = false;
    lblUpdateInfo_->clear();
    lblUpdateInfo_->show();
    bbtnRefreshAllList_->setEnabled(false);
    SetStopEnabled(true);
    // The status line moves to the last page ended at most every kProgressMs, and the walk says nothing
    // more until it has been shown: a walk of fast pages would otherwise repaint the window, and post to
    // it, for every page.
    connect(t, &TUpdateList::ProgressDue, this, [this] {
        progressDue_ = true;
        const qint64 shown = progressShown_.isValid() ? progressShown_.elapsed() : kProgressMs;
        QTimer::singleShot(std::max<qint64>(0, kProgressMs - shown), this, &DirectoryPanel::ShowProgress);
    });
    connect(t, &TUpdateList::EntriesWritten, this, [this](const std::vector<EntryCounts> &entries) {
        for (const EntryCounts &entry : entries)
            for (const PageReading &page : entry.pages)
                tally_.Read(page.how);
        model_.ApplyEntries(entries);
    });
    connect(t, &TUpdateList::PageFailed, this, [this](const PageReading &reading) {
        model_.ApplyReading(reading);
        tally_.Read(reading.how);
    });
    const int refresh = ++refreshSerial_;
    connect(t, &TUpdateList::WriteRefused, this, CountsRefusedHere(refresh));
    connect(t, &TUpdateList::RefreshFinished, this, [this, refresh] {
        model_.SaveHealth();
        progressDue_ = false; // the end text stays
        bbtnRefreshAllList_->setEnabled(true);
        SetStopEnabled(false);
        ShowEndLine(tally_.EndText(QDateTime::currentDateTime(), stoppedByUser_), refresh);
    });
    refreshes_.Start(t, &TUpdateList::Abort);
}

void DirectoryPanel::ShowProgress()
{
    // a walk that ended meanwhile has its end text shown instead
    if (!current_ || !std::exchange(progressDue_, false))
        return;
    const TUpdateList::Progress p = current_->TakeProgress();
    if (p.pages == 0)
        return; // a walk that began meanwhile has ended none yet
    tally_.PagesEnded(p.pages);
    progressShown_.start();
    lblUpdateInfo_->setText(QStringLiteral("  ") + tally_.ProgressText(p.caption));
}

void DirectoryPanel::SetStopEnabled(bool enabled)
{
    bbtnStopRefreshList_->setEnabled(enabled);
    if (QAction *item = pmiList_->findChild<QAction *>(QStringLiteral("dxBarButton16")))
        item->setEnabled(enabled);
}

void DirectoryPanel::StopRefresh()
{
    if (current_ && current_->IsRunning()) {
        stoppedByUser_ = true;
        current_->StopRefresh();
    }
}

void DirectoryPanel::AbortRefresh()
{
    refreshWhenLoaded_ = false;
    refreshes_.StopAll();
    ForgetUnwritten(); // the file is about to be exchanged, or the program ends
}

bool DirectoryPanel::AnyRefreshRunning()
{
    return refreshWhenLoaded_ || refreshes_.AnyRunning();
}

bool DirectoryPanel::StopRefreshAndWait(int maxMs)
{
    AbortRefresh();
    // A refresh never waits for this thread, so waiting for it here cannot deadlock.
    if (refreshes_.WaitAll(maxMs))
        return true;
    qCWarning(lcDirectory) << "a count refresh did not end in time";
    return false;
}

void DirectoryPanel::ExpandAll() { SetAllExpanded(true); }
void DirectoryPanel::CollapseAll() { SetAllExpanded(false); }

void DirectoryPanel::SetAllExpanded(bool expanded)
{
    toOpen_.clear(); // a later command takes over from an opening still under way
    next_ = 0;
    if (!expanded) {
        for (QTreeView *list : lists_)
            list->collapseAll();
        return;
    }
    // Only top-level entries have pages. They open from the top down, so each one's pages go in where
    // only closed entries follow, a slice of them per turn of the event loop: the window stays free.
    for (QTreeView *list : lists_) {
        const QModelIndex root = list->rootIndex();
        for (int i = 0; i < model_.rowCount(root); ++i)
            if (const QModelIndex entry = model_.index(i, 0, root); model_.HasPages(entry))
                toOpen_.push_back({list, entry});
    }
    OpenSome();
}

void DirectoryPanel::OpenSome()
{
    if (next_ >= toOpen_.size()) { // nothing to open, or a later command took over
        toOpen_.clear();
        return;
    }
    QElapsedTimer slice;
    slice.start();
    do {
        const auto &[list, entry] = toOpen_[next_++];
        if (entry.isValid()) // a load meanwhile took it away
            list->expand(entry);
    } while (next_ < toOpen_.size() && slice.elapsed() < openSliceMs_);
    if (next_ < toOpen_.size())
        QTimer::singleShot(0, this, &DirectoryPanel::OpenSome);
    else
        toOpen_.clear();
}

} // namespace ov
