#include "DirectoryPanel.h"

#include "CountPage.h"

#include "DirectoryLayout.h"
#include "Log.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStringBuilder>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ov {
namespace {

QString Tr(const char16_t *text) { return QString::fromUtf16(text); }

QString EntryCaption(const QString &name, qint32 count)
{
    return name % QLatin1Char('(') % QString::number(count) % QLatin1Char(')');
}

// Stores a value only where it changes what the entry shows. An unset value reads as its type's
// default, so an entry with nothing to show costs nothing, and a list of thousands fills quickly.
void Show(QTreeWidgetItem *entry, int column, int role, const QVariant &value)
{
    const QVariant now = entry->data(column, role);
    if (now.isValid() ? now != value : value != QVariant(value.metaType()))
        entry->setData(column, role, value);
}

enum Column { kCaption = 0, kAddress = 1, kId = 2, kMark = 3 };

// Long work on the user-interface thread lets events run once a slice has passed, so the window never
// stalls for longer than about a slice, and pays for the event loop only once per slice.
class TimeSlices {
public:
    TimeSlices() { clock_.start(); }
    bool Due() const { return clock_.elapsed() >= kSliceMs; }
    void Yield()
    {
        QCoreApplication::processEvents();
        clock_.restart();
    }

private:
    static constexpr qint64 kSliceMs = 8;
    QElapsedTimer clock_;
};

} // namespace

DirectoryPanel::DirectoryPanel(TDM &db, QLabel *lblUpdateInfo, QWidget *parent)
    : QWidget(parent), db_(db), lblUpdateInfo_(lblUpdateInfo), fetch_(HttpPageFetcher()),
      health_(QFileInfo(db.FileName()).absolutePath() + QStringLiteral("/CountHealth.txt"))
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
    for (size_t i = 0; i < 3; ++i) {
        const auto &[section, header, list, caption] = names[i];
        auto *panel = new QWidget(this);
        panel->setObjectName(QLatin1String(section));
        auto *v = new QVBoxLayout(panel);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto *button = new QPushButton(group, Tr(caption), panel);
        button->setObjectName(QLatin1String(header));
        button->setFixedHeight(25);
        if (i == 0)
            button->setStyleSheet(QStringLiteral("color: grey;"));
        auto *tree = new QTreeWidget(panel);
        tree->setObjectName(QLatin1String(list));
        tree->setColumnCount(4);
        tree->setHeaderHidden(true);
        tree->header()->setStretchLastSection(false);
        tree->header()->setSectionResizeMode(kCaption, QHeaderView::Stretch);
        tree->header()->setSectionResizeMode(kMark, QHeaderView::ResizeToContents);
        tree->header()->setMinimumSectionSize(0); // no mark, no room taken from the caption
        tree->hideColumn(kAddress);
        tree->hideColumn(kId);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tree->setExpandsOnDoubleClick(true);
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        // selected cells: RGB(0x31, 0x6A, 0xC5) with white text
        tree->setStyleSheet(QStringLiteral("QTreeWidget::item:selected { background: #316AC5; color: white; }"));
        if (i == 0) {
            tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
            tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            tree->setUniformRowHeights(true);
            tree->setStyleSheet(tree->styleSheet() + QStringLiteral(" QTreeWidget::item { height: 20px; }"));
        }
        connect(button, &QPushButton::clicked, this, [this, i] { OpenSectionAt(static_cast<int>(i)); });
        connect(tree, &QTreeWidget::itemDoubleClicked, this, [this, tree] { OnDoubleClick(tree); });
        connect(tree, &QTreeWidget::itemExpanded, this, &DirectoryPanel::MakePages);
        tree->installEventFilter(this);
        connect(tree, &QTreeWidget::customContextMenuRequested, this,
                [this, tree](const QPoint &pos) { ShowListMenu(tree->viewport()->mapToGlobal(pos)); });
        v->addWidget(button);
        v->addWidget(tree, 1);
        layout->addWidget(panel);
        sections_[i] = panel;
        headers_[i] = button;
        lists_[i] = tree;
    }

    bbtnRefreshList_ = new QAction(Tr(u"刷新"), this);
    bbtnRefreshList_->setObjectName(QStringLiteral("bbtnRefreshList"));
    bbtnRefreshList_->setToolTip(Tr(u"刷新列表中单个的类别信息"));
    connect(bbtnRefreshList_, &QAction::triggered, this, &DirectoryPanel::RefreshFocused);
    bbtnRefreshAllList_ = new QAction(Tr(u"刷新全部"), this);
    bbtnRefreshAllList_->setObjectName(QStringLiteral("bbtnRefreshAllList"));
    bbtnRefreshAllList_->setToolTip(Tr(u"刷新列表中全部类别信息"));
    connect(bbtnRefreshAllList_, &QAction::triggered, this, &DirectoryPanel::RefreshAll);
    bbtnStopRefreshList_ = new QAction(Tr(u"停止刷新"), this);
    bbtnStopRefreshList_->setObjectName(QStringLiteral("bbtnStopRefreshList"));
    connect(bbtnStopRefreshList_, &QAction::triggered, this, &DirectoryPanel::StopRefresh);
    bbtnZhankai_ = new QAction(Tr(u"展开"), this);
    bbtnZhankai_->setObjectName(QStringLiteral("bbtnZhankai"));
    bbtnZhankai_->setToolTip(Tr(u"展开所有列表"));
    connect(bbtnZhankai_, &QAction::triggered, this, &DirectoryPanel::ExpandAll);

    // The list menu does not know which list it was opened on: its entries act on every list.
    pmiList_ = new QMenu(this);
    pmiList_->setObjectName(QStringLiteral("pmiList"));
    auto item = [this](const char16_t *caption, const char *name, void (DirectoryPanel::*slot)()) {
        QAction *a = pmiList_->addAction(Tr(caption));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
    };
    auto focusedEach = [this](bool expand) {
        for (QTreeWidget *list : lists_)
            if (QTreeWidgetItem *f = list->currentItem())
                f->setExpanded(expand);
    };
    item(u"打开", "blbtnOpen", &DirectoryPanel::OpenFocused);
    pmiList_->addSeparator();
    item(u"刷新", "blbtnRefresh", &DirectoryPanel::RefreshFocused);
    connect(pmiList_->addAction(Tr(u"刷新全部")), &QAction::triggered, this, &DirectoryPanel::RefreshAll);
    pmiList_->actions().last()->setObjectName(QStringLiteral("blbtnRefeshAll"));
    item(u"停止刷新", "dxBarButton16", &DirectoryPanel::StopRefresh);
    SetStopEnabled(false); // nothing runs yet
    pmiList_->addSeparator();
    connect(pmiList_->addAction(Tr(u"展开")), &QAction::triggered, this, [focusedEach] { focusedEach(true); });
    pmiList_->actions().last()->setObjectName(QStringLiteral("dxBarButton20"));
    connect(pmiList_->addAction(Tr(u"收拢")), &QAction::triggered, this, [focusedEach] { focusedEach(false); });
    pmiList_->actions().last()->setObjectName(QStringLiteral("dxBarButton22"));
    item(u"展开全部", "blbtnOpenAll", &DirectoryPanel::ExpandAll);
    item(u"收拢全部", "blbtnCloseAll", &DirectoryPanel::CollapseAll);

    InitDirPanels();
}

DirectoryPanel::~DirectoryPanel()
{
    AbortAll(); // their results are queued to this panel and vanish with it
    qDeleteAll(discarded_);
}

void DirectoryPanel::AbortAll()
{
    refreshes_.StopAll();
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

QTreeWidgetItem *DirectoryPanel::NewEntry(const QString &caption, const QString &url, const QString &id, int image)
{
    // the last column first: the entry's storage is sized once
    auto *item = new QTreeWidgetItem;
    item->setText(kId, id);
    item->setText(kAddress, url);
    item->setText(kCaption, caption);
    static const QIcon icons[] = {QIcon(QStringLiteral(":/orvane/dir-group.png")),
                                  QIcon(QStringLiteral(":/orvane/dir-page.png"))};
    item->setIcon(kCaption, icons[image]);
    reindex_ = true;
    return item;
}

QTreeWidgetItem *DirectoryPanel::NewRowEntry(const TListNode &row, int image)
{
    QTreeWidgetItem *entry = NewEntry(EntryCaption(row.Name, row.URLCount), row.URL, QString::number(row.id), image);
    if (image == 1)
        Decorate(entry); // a category is marked once its pages are in
    return entry;
}

void DirectoryPanel::ReadListNodes()
{
    DirRows_ = db_.ReadAllRows();
    QCoreApplication::processEvents(); // the read cannot pause: events get their turn once it is done
}

void DirectoryPanel::EmptyLists()
{
    ++fillGeneration_; // a fill that is letting events run stops at its next turn
    // The old entries leave the lists at once but are deleted between slices of the next fill:
    // deleting tens of thousands in one go would stall the window.
    for (QTreeWidget *list : lists_)
        discarded_.append(list->invisibleRootItem()->takeChildren());
    unmade_.clear();
    reindex_ = true;
}

void DirectoryPanel::FillDirLists()
{
    EmptyLists();
    const int generation = fillGeneration_;
    const std::vector<TListNode> rows = DirRows_; // a reread during the yields must not pull it away
    QTreeWidget *vista = lists_[0];
    QTreeWidgetItem *groups[] = {
        NewEntry(EntryCaption(Tr(u"文章"), db_.GetSumCount(kVistaArticles)), {}, {}, 0),
        NewEntry(EntryCaption(Tr(u"软件"), db_.GetSumCount(kVistaSoftware)), {}, {}, 0)};
    vista->addTopLevelItems({groups[0], groups[1]});
    const DirectoryLayout layout = LayOutDirectory(rows);

    // New entries wait detached and go into the list a batch at a time: the tree's bookkeeping is per
    // insertion, not per entry. Pages of a category still detached simply join it.
    QTreeWidget *batchList = nullptr;
    QTreeWidgetItem *batchParent = nullptr;
    QList<QTreeWidgetItem *> batch;
    auto flush = [&] {
        if (batchParent)
            batchParent->addChildren(batch);
        else if (batchList)
            batchList->addTopLevelItems(batch);
        batch.clear();
    };
    auto add = [&](QTreeWidget *list, QTreeWidgetItem *parent, const TListNode &row, int image) {
        QTreeWidgetItem *item = NewRowEntry(row, image);
        if (parent && !parent->treeWidget()) {
            parent->addChild(item);
            return item;
        }
        if (list != batchList || parent != batchParent) {
            flush();
            batchList = list;
            batchParent = parent;
        }
        batch.append(item);
        return item;
    };
    // An entry with children is marked with the sum of theirs, so its waiting children go in first.
    auto decorate = [&](QTreeWidgetItem *entry) {
        if (entry == batchParent)
            flush();
        Decorate(entry);
    };
    // Everything made so far goes in before events run: a command then acts on all of it.
    TimeSlices slices;
    auto goOn = [&] {
        if (!slices.Due())
            return true;
        flush();
        slices.Yield();
        return generation == fillGeneration_; // false: a newer fill took over
    };

    while (!discarded_.isEmpty())
        if (delete discarded_.takeLast(); !goOn())
            return;
    for (size_t g = 0; g < 2; ++g) {
        for (size_t r : layout.vista[g])
            if (add(vista, groups[g], rows[r], 1); !goOn())
                return;
        decorate(groups[g]);
    }
    for (size_t l = 0; l < 2; ++l) {
        QTreeWidget *list = lists_[l + 1];
        for (const DirectoryLayout::Category &c : layout.categories[l]) {
            QTreeWidgetItem *category = add(list, nullptr, rows[c.row], 0);
            if (!c.pages.empty()) {
                std::vector<TListNode> &pages = unmade_[category];
                pages.reserve(c.pages.size());
                for (size_t r : c.pages)
                    pages.push_back(rows[r]);
                category->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            }
            decorate(category);
            if (!goOn())
                return;
        }
    }
    flush();
    groups[0]->setExpanded(true);
    groups[1]->setExpanded(true);
}

void DirectoryPanel::ReloadDirLists()
{
    LoadDirectory();
}

bool DirectoryPanel::LoadDirectory()
{
    DirectoryGap gap = DirectoryGap::Empty;
    try {
        ReadListNodes();
        if (!healthLoaded_) {
            health_.Load();
            healthLoaded_ = true;
        }
        QSet<qint32> ids; // a new directory keeps the ids of the entries it keeps
        for (const TListNode &row : DirRows_)
            ids.insert(row.id);
        health_.KeepOnly(ids);
        if (!DirRows_.empty()) {
            FillDirLists(); // marks each entry from the store as it is made
            emit DirectoryLoaded();
            return true;
        }
    } catch (const std::exception &e) {
        qCWarning(lcDirectory) << "the directory cannot be read:" << e.what();
        gap = DirectoryGap::Unreadable;
    }
    DirRows_.clear();
    EmptyLists();
    for (QTreeWidget *list : lists_) {
        auto *note = new QTreeWidgetItem(list, {EmptyListNote(gap)});
        note->setDisabled(true);
    }
    emit DirectoryUnreadable(EmptyListNote(gap));
    return false;
}

EntryKey DirectoryPanel::KeyOf(const QTreeWidgetItem *item) const
{
    QTreeWidget *list = item->treeWidget();
    if (list == lists_[0] && !item->parent())
        return VistaGroupKey(list->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)) + 1);
    return item->text(kId).toInt(); // 0 for an entry without a row, such as the note of a missing directory
}

void DirectoryPanel::Reindex()
{
    if (!reindex_)
        return;
    reindex_ = false;
    byKey_.clear();
    for (QTreeWidget *list : lists_) {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem *top = list->topLevelItem(i);
            byKey_.insert(KeyOf(top), top);
            for (int c = 0; c < top->childCount(); ++c)
                byKey_.insert(KeyOf(top->child(c)), top->child(c));
        }
    }
    byKey_.remove(0);
    unmadeByKey_.clear();
    for (auto pages = unmade_.cbegin(); pages != unmade_.cend(); ++pages)
        for (size_t i = 0; i < pages->size(); ++i)
            unmadeByKey_.insert((*pages)[i].id, {pages.key(), i});
}

QTreeWidgetItem *DirectoryPanel::EntryByKey(EntryKey key)
{
    Reindex();
    return byKey_.value(key, nullptr);
}

DirectoryPanel::Place DirectoryPanel::Locate(EntryKey key)
{
    if (QTreeWidgetItem *entry = EntryByKey(key))
        return {entry};
    const auto found = unmadeByKey_.constFind(key);
    if (found == unmadeByKey_.cend())
        return {};
    return {nullptr, found->first, &unmade_[found->first][found->second]};
}

const std::vector<TListNode> *DirectoryPanel::UnmadeOf(const QTreeWidgetItem *category) const
{
    const auto found = unmade_.constFind(const_cast<QTreeWidgetItem *>(category));
    return found == unmade_.cend() ? nullptr : &found.value();
}

bool DirectoryPanel::HasPages(const QTreeWidgetItem *entry) const
{
    return entry->childCount() > 0 || UnmadeOf(entry);
}

void DirectoryPanel::MakePages(QTreeWidgetItem *category)
{
    const auto found = unmade_.find(category);
    if (found == unmade_.end())
        return;
    const std::vector<TListNode> rows = std::move(found.value());
    unmade_.erase(found);
    reindex_ = true;
    QList<QTreeWidgetItem *> pages;
    pages.reserve(static_cast<qsizetype>(rows.size()));
    for (const TListNode &row : rows)
        pages.append(NewRowEntry(row, 1));
    category->addChildren(pages);
}

void DirectoryPanel::ApplyCount(EntryKey key, qint32 count)
{
    if (const Place at = Locate(key); at.entry)
        at.entry->setText(kCaption, NewCaption(at.entry->text(kCaption), count));
    else if (at.row)
        at.row->URLCount = count; // its caption when it is made
    else
        qCInfo(lcDirectory) << "a refreshed entry is no longer listed:" << key;
}

std::vector<RefreshTop> DirectoryPanel::RefreshPlan() const
{
    std::vector<RefreshTop> plan;
    for (size_t l = 0; l < lists_.size(); ++l) {
        QTreeWidget *list = lists_[l];
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem *top = list->topLevelItem(i);
            if (!HasPages(top))
                continue; // its own count is neither fetched nor changed
            RefreshTop entry{KeyOf(top), l != 0, {}};
            for (int c = 0; c < top->childCount(); ++c) {
                const QTreeWidgetItem *child = top->child(c);
                entry.children.push_back({child->text(kId).toInt(), child->text(kAddress), child->text(kCaption)});
            }
            if (const std::vector<TListNode> *pages = UnmadeOf(top))
                for (const TListNode &row : *pages)
                    entry.children.push_back({row.id, row.URL, EntryCaption(row.Name, row.URLCount)});
            plan.push_back(std::move(entry));
        }
    }
    return plan;
}

void DirectoryPanel::OnDoubleClick(QTreeWidget *list)
{
    QTreeWidgetItem *focused = list->currentItem();
    if (!focused || HasPages(focused) || focused->text(kAddress).isEmpty())
        return;
    Opened(focused);
    emit OpenEntry(focused->text(kAddress), focused->text(kCaption));
}

void DirectoryPanel::OnEnter(QTreeWidget *list)
{
    QTreeWidgetItem *focused = list->currentItem();
    if (focused && HasPages(focused))
        focused->setExpanded(!focused->isExpanded());
    else
        OnDoubleClick(list);
}

void DirectoryPanel::ShowListMenu(const QPoint &pos)
{
    pmiList_->popup(pos);
}

bool DirectoryPanel::eventFilter(QObject *watched, QEvent *event)
{
    auto *list = qobject_cast<QTreeWidget *>(watched);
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
            QTreeWidgetItem *focused = list->currentItem();
            const QRect at = focused ? list->visualItemRect(focused) : QRect();
            ShowListMenu(list->viewport()->mapToGlobal(focused ? at.bottomLeft() : QPoint()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DirectoryPanel::OpenFocused()
{
    for (QTreeWidget *list : lists_) {
        if (QTreeWidgetItem *f = list->currentItem()) {
            Opened(f);
            emit OpenAddress(f->text(kAddress));
        }
    }
}

void DirectoryPanel::RefreshFocused()
{
    for (QTreeWidget *list : lists_) {
        QTreeWidgetItem *f = list->currentItem();
        if (!f)
            continue;
        const EntryKey key = KeyOf(f);
        auto *t = new TUpdateUrl(db_, fetch_, key, f->text(kAddress));
        connect(t, &TUpdateUrl::MarkerLost, this, [this](EntryKey k) { markerLost_.insert(k); });
        connect(t, &TUpdateUrl::CountRead, this, [this](EntryKey k, qint32 n) {
            ApplyCount(k, n);
            singlesDone_.insert(k);
        });
        // with several at once, the first to end enables the command again
        connect(t, &QThread::finished, this, [this, key] {
            bbtnRefreshList_->setEnabled(true);
            SingleRefreshDone(key);
        });
        bbtnRefreshList_->setEnabled(false);
        refreshes_.Start(t, &TUpdateUrl::Abort);
    }
}

TUpdateList *DirectoryPanel::RefreshAll()
{
    std::vector<RefreshTop> plan = RefreshPlan();
    pagesOfEntry_.clear();
    int pages = 0; // the pages the walk will read: every entry under a top-level one
    for (const RefreshTop &top : plan) {
        pagesOfEntry_.push_back(static_cast<int>(top.children.size()));
        pages += pagesOfEntry_.back();
    }
    auto *t = new TUpdateList(std::move(plan), db_, fetch_, perHost_);
    current_ = t;
    tally_.Start(pages);
    stoppedByUser_ = false;
    lblUpdateInfo_->clear();
    lblUpdateInfo_->show();
    bbtnRefreshAllList_->setEnabled(false);
    SetStopEnabled(true);
    connect(t, &TUpdateList::RefreshStarted, this, &DirectoryPanel::RefreshStarted);
    connect(t, &TUpdateList::StatusText, this, [this](const QString &caption) {
        lblUpdateInfo_->setText(QStringLiteral("  ") + tally_.ProgressText(caption));
    });
    connect(t, &TUpdateList::MarkerLost, this, [this](EntryKey key) { markerLost_.insert(key); });
    connect(t, &TUpdateList::CountRead, this, [this](EntryKey key, qint32 count) {
        const bool lost = markerLost_.remove(key);
        ApplyCount(key, count);
        const QTreeWidgetItem *entry = EntryByKey(key);
        if (!entry || entry->parent()) // a page read, not a sum
            Reading(key, lost ? CountHealth::Reading::MarkerLost : CountHealth::Reading::Good);
    });
    connect(t, &TUpdateList::PageFailed, this, [this](EntryKey key) { Reading(key, CountHealth::Reading::Failed); });
    connect(t, &TUpdateList::EntryDone, this, [this](int index) {
        for (int i = 0; i < pagesOfEntry_[static_cast<size_t>(index)]; ++i)
            tally_.Refreshed();
        emit RefreshEntryDone(index);
    });
    connect(t, &TUpdateList::RefreshFinished, this, [this](int refreshed, int failed, bool stopped) {
        if (failed > 0)
            tally_.Failed(); // the page that could not be read; the walk ended there
        SaveHealth();
        bbtnRefreshAllList_->setEnabled(true);
        SetStopEnabled(false);
        lblUpdateInfo_->setText(QStringLiteral("  ") + tally_.EndText(QDateTime::currentDateTime(), stoppedByUser_));
        emit RefreshFinished(refreshed, failed, stopped);
    });
    refreshes_.Start(t, &TUpdateList::Abort);
    return t;
}

void DirectoryPanel::SingleRefreshDone(EntryKey key)
{
    const bool refreshed = singlesDone_.remove(key);
    const bool lost = markerLost_.remove(key);
    if (key <= 0)
        return; // a group without a row of its own: nothing is refreshed, nothing to report
    const Place at = Locate(key); // a refill may have closed its category
    if (!at.entry && !at.row)
        return; // a refill took the entry away meanwhile
    const QString caption = at.entry ? at.entry->text(kCaption) : EntryCaption(at.row->Name, at.row->URLCount);
    lblUpdateInfo_->setText(QStringLiteral("  ") + SingleRefreshText(caption, refreshed));
    lblUpdateInfo_->show();
    Reading(key, !refreshed ? CountHealth::Reading::Failed
                   : lost   ? CountHealth::Reading::MarkerLost
                            : CountHealth::Reading::Good);
    SaveHealth();
}

void DirectoryPanel::Reading(EntryKey key, CountHealth::Reading how)
{
    const Place at = Locate(key);
    const std::optional<qint32> id = at.entry ? RowIdOf(at.entry) : at.row ? std::optional(at.row->id) : std::nullopt;
    if (!id)
        return; // no longer listed, or a group without a row
    if (how == CountHealth::Reading::Good)
        health_.Succeeded(*id, at.entry ? CaptionCount(at.entry->text(kCaption)) : at.row->URLCount,
                          QDateTime::currentDateTime());
    else
        health_.Failed(*id, how == CountHealth::Reading::MarkerLost);
    if (at.entry)
        DecorateWithParent(at.entry);
    else
        Decorate(at.category);
}

void DirectoryPanel::Opened(QTreeWidgetItem *entry)
{
    const std::optional<qint32> id = RowIdOf(entry);
    if (!id)
        return;
    health_.Opened(*id);
    SaveHealth();
    DecorateWithParent(entry);
}

void DirectoryPanel::SaveHealth()
{
    try {
        health_.Save();
    } catch (const std::exception &e) {
        qCWarning(lcDirectory) << "the count store cannot be written:" << e.what();
    }
}

// The row id an entry carries; none for a Vista group or the note of a missing directory.
std::optional<qint32> DirectoryPanel::RowIdOf(const QTreeWidgetItem *entry)
{
    bool ok = false;
    const qint32 id = entry->text(kId).toInt(&ok);
    return ok ? std::optional(id) : std::nullopt;
}

void DirectoryPanel::Decorate(QTreeWidgetItem *entry)
{
    const std::optional<qint32> id = RowIdOf(entry);
    qint32 increase = 0;
    if (HasPages(entry)) {
        for (int i = 0; i < entry->childCount(); ++i)
            if (const std::optional<qint32> child = RowIdOf(entry->child(i)))
                increase += health_.Increase(*child);
        if (const std::vector<TListNode> *pages = UnmadeOf(entry))
            for (const TListNode &row : *pages)
                increase += health_.Increase(row.id);
    } else if (id) {
        increase = health_.Increase(*id);
    }
    const QString mark = IncreaseMark(increase);
    Show(entry, kMark, Qt::DisplayRole, mark);
    if (!mark.isEmpty())
        Show(entry, kMark, Qt::ForegroundRole, QBrush(QColor(0xC0, 0x40, 0x00)));
    const bool stale = id && !HasPages(entry) && health_.IsStale(*id);
    Show(entry, kCaption, Qt::ForegroundRole, stale ? QBrush(Qt::gray) : QBrush());
    Show(entry, kCaption, Qt::ToolTipRole, stale ? StaleTip(health_.LastGoodAt(*id)) : QString());
}

// A page's mark and the sum its category shows change together.
void DirectoryPanel::DecorateWithParent(QTreeWidgetItem *entry)
{
    Decorate(entry);
    if (entry->parent())
        Decorate(entry->parent());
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
    AbortAll();
}

bool DirectoryPanel::AnyRefreshRunning()
{
    return refreshes_.AnyRunning();
}

bool DirectoryPanel::StopRefreshAndWait(int maxMs)
{
    AbortAll();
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
    // A fill running meanwhile goes on and lists the rest; this acts on what is listed now.
    const int fill = fillGeneration_;
    const int generation = ++expandGeneration_;
    TimeSlices slices;
    for (QTreeWidget *list : lists_) {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem *top = list->topLevelItem(i);
            if (HasPages(top))
                top->setExpanded(expanded);
            if (!slices.Due())
                continue;
            slices.Yield();
            if (fill != fillGeneration_ || generation != expandGeneration_)
                return; // the lists were refilled, or another expand took over
        }
    }
}

} // namespace ov
