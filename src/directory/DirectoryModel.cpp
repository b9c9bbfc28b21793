/*
 * Builds the tree of three lists from the directory rows on a worker thread and serves it to views
 * as an item model. Every node lives in one flat vector: the three list nodes first, then the
 * top-level entries, then each entry's pages, and each parent holds firstChild and childCount into
 * that vector. An index's internalId is the node's position, and names and addresses are byte
 * ranges in one shared UTF-8 buffer. ReloadDirLists runs LayOutLists or NoteLists on a one-thread
 * pool and posts the result to Arrived, which swaps it in. generation_ drops outdated loads, and
 * readings, completions and openings that arrive while loading_ is set are also queued in pending_
 * for replay. Readings update the nodes and the CountHealth store, and copies of the store are
 * saved in order on a separate one-thread pool.
 */
#include "directory/DirectoryModel.h"

#include "directory/DirectoryLayout.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QStringBuilder>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace ov {
namespace {

using Kind = DirectoryNode::Kind;

const char16_t *const kListNames[] = {u"Windows Vista 专区", u"IT文章聚合", u"软件聚合下载"};

// A node of no row, its name put at the end of `text`.
DirectoryNode Named(QByteArray &text, const QString &name, qint32 parent, Kind kind)
{
    // If `text` holds 100 bytes and the name takes 6 UTF-8 bytes, the node gets text 100 and
    // nameBytes 6. Its id stays 0, which is what the model reads as "no row".
    DirectoryNode node;
    node.text = static_cast<quint32>(text.size());
    text += name.toUtf8();
    node.nameBytes = static_cast<quint32>(text.size()) - node.text;
    node.parent = parent;
    node.kind = kind;
    return node;
}

// Makes the three list nodes; `topLevel(list, nodes)` appends each list's top-level nodes in order.
template <typename TopLevel>
std::vector<DirectoryNode> ThreeLists(size_t reserve, QByteArray &text, TopLevel topLevel)
{
    std::vector<DirectoryNode> nodes;
    nodes.reserve(reserve);
    // The lists take nodes 0 to 2 and have parent -1, which makes them roots.
    for (const char16_t *name : kListNames)
        nodes.push_back(Named(text, QString::fromUtf16(name), -1, Kind::List));
    for (qint32 l = 0; l < 3; ++l) {
        // firstChild is set before `topLevel` appends, so each list's top-level nodes are
        // contiguous and childCount is however many it appended. Pages are appended only later,
        // after every list's top-level nodes.
        nodes[l].firstChild = static_cast<qint32>(nodes.size());
        topLevel(l, nodes);
        nodes[l].childCount = static_cast<qint32>(nodes.size()) - nodes[l].firstChild;
    }
    return nodes;
}

// The sum of the counts of an entry's pages, the one way every sum the lists show is made.
qint32 SumOfPages(const std::vector<DirectoryNode> &nodes, const DirectoryNode &entry)
{
    // Summed in 64 bits so that many large counts cannot overflow before WrappedSum turns the
    // total into the shown qint32.
    qint64 sum = 0;
    for (qint32 c = 0; c < entry.childCount; ++c)
        sum += nodes[static_cast<size_t>(entry.firstChild + c)].count;
    return WrappedSum(sum);
}

} // namespace

void NodeLookup::Build(const std::vector<DirectoryNode> &nodes)
{
    // Both forms are cleared, because Find picks the hash whenever it is non-empty.
    table_.clear();
    spread_.clear();
    qint64 highest = 0, rows = 0;
    for (const DirectoryNode &n : nodes) {
        highest = std::max<qint64>(highest, n.id);
        rows += n.id > 0;
    }
    // Sparse ids use the hash and dense ids a flat table: with 1000 rows and a highest id of 10000
    // (above 4 * 1000 + 1024 = 5024) the hash is used, while with a highest id of 5000 the table
    // has 5001 slots. Nodes with id 0 (lists, groups, notes) are never entered.
    if (highest > 4 * rows + 1024) {
        spread_.reserve(static_cast<qsizetype>(rows));
        for (size_t n = 0; n < nodes.size(); ++n)
            if (nodes[n].id > 0)
                spread_.insert(nodes[n].id, static_cast<qint32>(n));
        return;
    }
    table_.assign(static_cast<size_t>(highest) + 1, -1);
    for (size_t n = 0; n < nodes.size(); ++n)
        if (nodes[n].id > 0)
            table_[static_cast<size_t>(nodes[n].id)] = static_cast<qint32>(n);
}

qint32 NodeLookup::Find(qint32 id) const
{
    if (id <= 0)
        return -1;
    if (!spread_.isEmpty())
        return spread_.value(id, -1);
    // Ids beyond the table, and unused slots (-1), give -1.
    return static_cast<size_t>(id) < table_.size() ? table_[static_cast<size_t>(id)] : -1;
}

DirectoryData LayOutLists(DirectoryRows rows, CountHealth health)
{
    const DirectoryLayout layout = LayOutDirectory(rows.rows);
    // Row offsets are copied as they are, since data.text is the same buffer moved across.
    auto entry = [&](size_t r, qint32 parent, Kind kind) {
        const DirectoryRows::Row &row = rows.rows[r];
        DirectoryNode node;
        node.text = row.text;
        node.nameBytes = row.nameBytes;
        node.addressBytes = row.urlBytes;
        node.id = row.id;
        node.count = row.URLCount;
        node.parent = parent;
        node.kind = kind;
        return node;
    };
    DirectoryData data;
    // The text is moved before the list and group names are appended after it, so every row offset
    // stays valid.
    data.text = std::move(rows.text);
    // each top-level entry's pages, by its node
    std::vector<std::pair<qint32, const std::vector<size_t> *>> pagesOf;
    // The reservation covers every row plus the three lists and two groups.
    data.nodes = ThreeLists(rows.rows.size() + 5, data.text, [&](qint32 list, std::vector<DirectoryNode> &nodes) {
        if (list == 0) {
            for (qint32 g = 0; g < 2; ++g) {
                // Pages can only be appended once all top-level nodes are placed, so each top node
                // is recorded with its pages for the loop below.
                pagesOf.emplace_back(static_cast<qint32>(nodes.size()), &layout.vista[static_cast<size_t>(g)]);
                nodes.push_back(Named(data.text, QString::fromUtf16(g == 0 ? u"文章" : u"软件"), 0, Kind::Group));
            }
            return;
        }
        for (const DirectoryLayout::Category &c : layout.categories[static_cast<size_t>(list - 1)]) {
            pagesOf.emplace_back(static_cast<qint32>(nodes.size()), &c.pages);
            nodes.push_back(entry(c.row, list, Kind::Category));
        }
    });
    std::vector<DirectoryNode> &nodes = data.nodes;
    // Each top node's pages are appended in one contiguous run, in the order LayOutDirectory gave
    // them.
    for (const auto &[top, pages] : pagesOf) {
        nodes[static_cast<size_t>(top)].firstChild = static_cast<qint32>(nodes.size());
        nodes[static_cast<size_t>(top)].childCount = static_cast<qint32>(pages->size());
        qint64 rise = 0;
        for (size_t r : *pages) {
            nodes.push_back(entry(r, top, Kind::Page));
            nodes.back().rise = health.Increase(nodes.back().id);
            rise += nodes.back().rise;
        }
        // The reference is taken only after the pushes, because push_back may have moved the
        // vector.
        DirectoryNode &t = nodes[static_cast<size_t>(top)];
        if (t.kind == Kind::Group)
            t.count = SumOfPages(nodes, t); // a group has no row: it shows what its pages hold
        // An entry with pages shows the sum of their rises; an entry without pages shows its own.
        t.rise = pages->empty() ? health.Increase(t.id) : WrappedSum(rise);
    }
    data.byId.Build(nodes);
    // a new directory keeps what is known of the entries it keeps
    health.KeepOnly([&byId = data.byId](qint32 id) { return byId.Find(id) >= 0; });
    data.health = std::move(health);
    return data;
}

DirectoryData NoteLists(const QString &note, CountHealth health)
{
    DirectoryData data;
    // Each list gets one Note node (parent = list number) carrying the same text, appended once
    // per list.
    data.nodes = ThreeLists(6, data.text, [&](qint32 list, std::vector<DirectoryNode> &nodes) {
        nodes.push_back(Named(data.text, note, list, Kind::Note));
    });
    data.health = std::move(health);
    return data;
}

DirectoryModel::DirectoryModel(TDM &db, QObject *parent)
    : QAbstractItemModel(parent), db_(db),
      health_(QFileInfo(db.FileName()).absolutePath() + QStringLiteral("/CountHealth.txt"))
{
    // Three empty list nodes let index and rowCount work before the first load arrives.
    nodes_ = ThreeLists(3, text_, [](qint32, std::vector<DirectoryNode> &) {}); // empty until the first load
    // One save thread makes the saves run in the order they were asked for, so the latest copy is
    // written last.
    saves_.setMaxThreadCount(1);
    loads_.setMaxThreadCount(1);
    // An expiry of -1 keeps the load thread alive between loads.
    loads_.setExpiryTimeout(-1);
}

DirectoryModel::~DirectoryModel()
{
    // a load posts to this model: it must end first, and a read cannot be cut short
    if (!loads_.waitForDone(60000))
        qCWarning(lcDirectory) << "a directory load did not end in time";
}

void DirectoryModel::ReloadDirLists()
{
    const int generation = ++generation_;
    loading_ = true;
    // the worker marks the rows from a copy of the store, the file's on the first load
    auto work = [this, generation, health = health_, readFile = !healthRead_]() mutable {
        if (generation != generation_)
            return; // a later load was asked for while this one waited its turn
        if (readFile)
            health.Load();
        auto data = std::make_shared<DirectoryData>();
        std::optional<DirectoryGap> gap;
        try {
            DirectoryRows rows = db_.ReadDirectory();
            // No rows means an empty directory; a thrown read means an unreadable one.
            if (rows.rows.empty())
                gap = DirectoryGap::Empty;
            else
                *data = LayOutLists(std::move(rows), health);
        } catch (const std::exception &e) {
            qCWarning(lcDirectory) << "the directory cannot be read:" << e.what();
            gap = DirectoryGap::Unreadable;
        }
        // a list is never empty without saying why, and that the directory is on its way
        const QString note = gap ? EmptyListNote(*gap) : QString();
        if (gap)
            *data = NoteLists(note, std::move(health));
        // Posted to the model's thread in a shared pointer because the queued lambda has to be
        // copyable.
        QMetaObject::invokeMethod(
            this, [this, generation, data, note] { Arrived(generation, std::move(*data), note); }, Qt::QueuedConnection);
    };
    loads_.start(std::move(work)); // a read cannot be asked to stop; a later load waits for it
}

void DirectoryModel::Arrived(int generation, DirectoryData data, const QString &note)
{
    if (generation != generation_)
        return; // a newer load is under way
    loading_ = false;
    healthRead_ = true;
    FillDirLists(std::move(data));
    // loading_ is already false, so the replayed calls act at once instead of queuing again.
    const std::vector<Pending> pending = std::exchange(pending_, {});
    for (const Pending &p : pending)
        Replay(p);
    // The replayed changes are saved once, together.
    if (!pending.empty())
        SaveHealth();
    if (note.isEmpty())
        emit Loaded();
    else
        emit Unreadable(note);
}

void DirectoryModel::FillDirLists(DirectoryData data)
{
    beginResetModel();
    // Swapping leaves `data` holding the old tree, which is then freed off the window's thread.
    std::swap(nodes_, data.nodes);
    std::swap(text_, data.text);
    std::swap(byId_, data.byId);
    std::swap(health_, data.health);
    endResetModel();
    // what was shown is freed on a worker: hundreds of thousands of strings take the window's time
    QThreadPool::globalInstance()->start([old = std::make_shared<DirectoryData>(std::move(data))]() mutable { old.reset(); });
}

QModelIndex DirectoryModel::IndexOfNode(qint32 node) const
{
    if (node < 0)
        return {};
    const qint32 parent = nodes_[static_cast<size_t>(node)].parent;
    // A list node's row is its own number; any other node's row is its distance from its parent's
    // firstChild, so with firstChild 10, node 13 is row 3.
    const qint32 row = parent < 0 ? node : node - nodes_[static_cast<size_t>(parent)].firstChild;
    return createIndex(row, 0, static_cast<quintptr>(node));
}

qint32 DirectoryModel::NodeOf(EntryKey key) const
{
    if (key >= 0)
        return byId_.Find(key);
    // a Vista group, by its place in the first list
    const DirectoryNode &vista = nodes_[0];
    // Vista group keys are negative places in the first list: with firstChild 3, key -1 is node 3
    // and key -2 is node 4. Keys beyond childCount, or nodes that are not groups, give -1.
    const qint32 node = vista.firstChild - key - 1;
    const bool isGroup = -key <= vista.childCount && nodes_[static_cast<size_t>(node)].kind == Kind::Group;
    return isGroup ? node : -1;
}

QString DirectoryModel::Text(quint32 at, quint32 bytes) const
{
    // A new QString is decoded on each call, from the byte range in the shared buffer.
    return QString::fromUtf8(QByteArrayView(text_.constData() + at, bytes));
}

QModelIndex DirectoryModel::IndexOf(EntryKey key) const
{
    return IndexOfNode(NodeOf(key));
}

EntryKey DirectoryModel::KeyOf(const QModelIndex &index) const
{
    // Invalid indexes give key 0, which NodeOf matches to no node.
    return index.isValid() ? index.data(KeyRole).toInt() : 0;
}

int DirectoryModel::ListOf(QModelIndex index) const
{
    while (index.parent().isValid())
        index = index.parent();
    // The root's row is the list number, 0 to 2.
    return index.row();
}

QString DirectoryModel::CaptionOf(EntryKey key) const
{
    // The display text, so the caption includes the count, as in "name(42)".
    return IndexOf(key).data().toString();
}

bool DirectoryModel::HasPages(const QModelIndex &index) const
{
    return index.isValid() && nodes_[index.internalId()].childCount > 0;
}

qint32 DirectoryModel::GetSumCount(const QModelIndex &entry) const
{
    return SumOfPages(nodes_, nodes_[entry.internalId()]);
}

std::vector<RefreshTop> DirectoryModel::RefreshPlan() const
{
    // Only entries with pages are listed; the flag is true for the category lists (1 and 2) and
    // false for the Vista list.
    std::vector<RefreshTop> plan;
    for (qint32 l = 0; l < 3; ++l) {
        const DirectoryNode &list = nodes_[static_cast<size_t>(l)];
        for (qint32 t = list.firstChild; t < list.firstChild + list.childCount; ++t) {
            const DirectoryNode &top = nodes_[static_cast<size_t>(t)];
            if (top.childCount == 0)
                continue; // its own count is neither fetched nor changed
            RefreshTop entry{KeyOf(IndexOfNode(t)), l != 0, {}};
            entry.children.reserve(static_cast<size_t>(top.childCount));
            for (qint32 c = top.firstChild; c < top.firstChild + top.childCount; ++c) {
                const DirectoryNode &page = nodes_[static_cast<size_t>(c)];
                entry.children.push_back({page.id, Text(page.text + page.nameBytes, page.addressBytes),
                                          IndexOfNode(c).data().toString()});
            }
            plan.push_back(std::move(entry));
        }
    }
    return plan;
}

void DirectoryModel::Changed(qint32 node)
{
    // While ApplyEntries is collecting, changes are gathered and sent in runs instead of one by
    // one.
    if (changed_) {
        changed_->push_back(node);
        return;
    }
    const QModelIndex at = IndexOfNode(node);
    emit dataChanged(at, at);
}

void DirectoryModel::Rise(qint32 node)
{
    DirectoryNode &n = nodes_[static_cast<size_t>(node)];
    if (n.childCount > 0 || n.id == 0)
        return; // an entry with pages sums theirs
    const qint32 was = n.rise;
    // A page's change passes to its parent as a difference: a parent at 5 whose page goes from 2
    // to 3 becomes 6.
    n.rise = health_.Increase(n.id);
    if (n.kind == Kind::Page) {
        DirectoryNode &parent = nodes_[static_cast<size_t>(n.parent)];
        parent.rise = WrappedSum(qint64(parent.rise) + n.rise - was);
        Changed(n.parent);
    }
    Changed(node);
}

void DirectoryModel::Replay(const Pending &p)
{
    switch (p.what) {
    case Pending::What::Read: ApplyReading(p.reading); break;
    case Pending::What::Done: EntryDone(p.reading.key); break;
    case Pending::What::Open: Opened(IndexOf(p.reading.key)); break;
    }
}

void DirectoryModel::ApplyReading(const PageReading &reading)
{
    // A single reading is stamped with the clock's time now.
    ApplyReading(reading, clock_());
}

void DirectoryModel::ApplyReading(const PageReading &reading, const QDateTime &now)
{
    if (loading_)
        pending_.push_back({Pending::What::Read, reading});
    const qint32 node = NodeOf(reading.key);
    // Only nodes with a row (id not 0) take readings.
    if (node < 0 || nodes_[static_cast<size_t>(node)].id == 0) {
        qCInfo(lcDirectory) << "a refreshed entry is no longer listed:" << reading.key;
        return;
    }
    DirectoryNode &n = nodes_[static_cast<size_t>(node)];
    // A failed reading keeps the count and stamp that were shown.
    if (reading.how != CountHealth::Reading::Failed) {
        n.count = reading.count;
        n.stamp = reading.stamp;
    }
    // Anything short of Good counts as a failure, marked separately when the marker was lost.
    if (reading.how == CountHealth::Reading::Good)
        health_.Succeeded(n.id, n.count, now);
    else
        health_.Failed(n.id, reading.how == CountHealth::Reading::MarkerLost);
    Rise(node);
    Changed(node);
}

PageReading DirectoryModel::ShownReading(EntryKey key) const
{
    const qint32 node = NodeOf(key);
    // An unlisted key gives a reading that carries only the key.
    if (node < 0)
        return {key};
    const DirectoryNode &n = nodes_[static_cast<size_t>(node)];
    return {key, n.count, CountHealth::Reading::Good, n.stamp};
}

void DirectoryModel::EntryDone(EntryKey key)
{
    if (loading_)
        pending_.push_back({Pending::What::Done, {key}});
    const QModelIndex at = IndexOf(key);
    // An entry without pages keeps its own count.
    if (!HasPages(at))
        return;
    DirectoryNode &n = nodes_[at.internalId()];
    n.count = GetSumCount(at);
    // the sum is as new as its newest page
    n.stamp = 0;
    for (qint32 c = 0; c < n.childCount; ++c)
        n.stamp = std::max(n.stamp, nodes_[static_cast<size_t>(n.firstChild + c)].stamp);
    Changed(static_cast<qint32>(at.internalId()));
}

void DirectoryModel::ApplyEntries(const std::vector<EntryCounts> &entries)
{
    std::vector<qint32> changed;
    {
        // changed_ points at `changed` for this block only, and is restored on leaving it.
        const QScopedValueRollback noting(changed_, &changed);
        // Every reading in the batch shares one time.
        const QDateTime now = clock_();
        for (const EntryCounts &entry : entries) {
            for (const PageReading &page : entry.pages)
                ApplyReading(page, now);
            // a Vista group's sum is shown though it has no row; a category's own count read alone is no sum
            if (entry.key < 0 || entry.WritesSum())
                EntryDone(entry.key);
        }
    }
    // A row's siblings are consecutive nodes: one change for each run of them.
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    // Changed nodes 7, 8, 9 and 12 under one parent give two signals, 7 to 9 and 12. A run also
    // ends where the parent changes, because a dataChanged range must share one parent.
    for (size_t first = 0, last = 0; first < changed.size(); first = ++last) {
        const qint32 parent = nodes_[static_cast<size_t>(changed[first])].parent;
        while (last + 1 < changed.size() && changed[last + 1] == changed[last] + 1
               && nodes_[static_cast<size_t>(changed[last + 1])].parent == parent)
            ++last;
        emit dataChanged(IndexOfNode(changed[first]), IndexOfNode(changed[last]));
    }
}

void DirectoryModel::Opened(const QModelIndex &index)
{
    // Lists, groups and notes have no row, so opening them counts nothing.
    const qint32 id = index.isValid() ? nodes_[index.internalId()].id : 0;
    if (id == 0)
        return;
    if (loading_)
        pending_.push_back({Pending::What::Open, {id}});
    health_.Opened(id);
    // Each opening is saved straight away.
    SaveHealth();
    Rise(static_cast<qint32>(index.internalId()));
}

void DirectoryModel::SaveHealth()
{
    // a copy of the store as it is now; the model's own goes on changing meanwhile
    saves_.start([this, health = health_] {
        try {
            health.Save();
            healthRefused_ = false;
        } catch (const std::exception &e) {
            qCWarning(lcDirectory) << "the count store cannot be written:" << e.what();
            healthRefused_ = true;
            // said on the lists' thread unless a later save took the store meanwhile; dropped if the
            // model has gone
            QMetaObject::invokeMethod(this, [this, outOfRoom = OutOfRoom(e)] {
                if (healthRefused_)
                    emit WriteRefused(outOfRoom);
            }, Qt::QueuedConnection);
        }
    });
}

bool DirectoryModel::SaveHealthAgain()
{
    // Waiting first makes healthRefused_ reflect the last queued save before the store is written
    // again here, on the caller's thread.
    WaitForSaves();
    if (!healthRefused_)
        return true;
    try {
        health_.Save();
    } catch (const std::exception &) {
        return false; // logged when it was first refused
    }
    healthRefused_ = false;
    return true;
}

QModelIndex DirectoryModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    // The root holds only the three lists, whose node numbers are their rows.
    if (!parent.isValid())
        return row < 3 ? createIndex(row, 0, static_cast<quintptr>(row)) : QModelIndex();
    const DirectoryNode &p = nodes_[parent.internalId()];
    if (row >= p.childCount)
        return {};
    return createIndex(row, 0, static_cast<quintptr>(p.firstChild + row));
}

QModelIndex DirectoryModel::parent(const QModelIndex &child) const
{
    // Lists have parent -1, which IndexOfNode turns into the invalid root index.
    return child.isValid() ? IndexOfNode(nodes_[child.internalId()].parent) : QModelIndex();
}

int DirectoryModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return 3;
    return parent.column() == 0 ? nodes_[parent.internalId()].childCount : 0;
}

int DirectoryModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool DirectoryModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant DirectoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const qint32 node = static_cast<qint32>(index.internalId());
    const DirectoryNode &n = nodes_[static_cast<size_t>(node)];
    const bool hasRow = n.id != 0;
    // Only row entries without pages can be stale; sums are not judged.
    auto stale = [&] { return hasRow && n.childCount == 0 && health_.IsStale(n.id); };
    switch (role) {
    case Qt::DisplayRole:
        if (n.kind == Kind::List || n.kind == Kind::Note)
            return Text(n.text, n.nameBytes);
        // Entries show their count after the name, e.g. "name(42)".
        return QString(Text(n.text, n.nameBytes) % QLatin1Char('(') % QString::number(n.count) % QLatin1Char(')'));
    case Qt::ToolTipRole: return stale() ? StaleTip(health_.LastGoodAt(n.id)) : QVariant();
    case NameRole: return Text(n.text, n.nameBytes);
    case CountRole: return n.count;
    case AddressRole: return Text(n.text + n.nameBytes, n.addressBytes);
    case RowIdRole: return hasRow ? QVariant(n.id) : QVariant();
    // Groups have no id, so their key comes from their row in the first list: row 0 gives
    // VistaGroupKey(1).
    case KeyRole: return n.kind == Kind::Group ? VistaGroupKey(index.row() + 1) : n.id;
    case RiseRole: return n.rise;
    case StaleRole: return stale();
    case KindRole: return static_cast<int>(n.kind);
    default: return {};
    }
}

Qt::ItemFlags DirectoryModel::flags(const QModelIndex &index) const
{
    // Notes can be neither selected nor enabled, so they stay plain text.
    if (!index.isValid() || nodes_[index.internalId()].kind == Kind::Note)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace ov
