#pragma once
// The directory as one item model with three roots, the three lists: each root holds its top-level
// entries (the two Vista groups, or the categories), and they hold their pages. Every row is plain data;
// the caption is made from name and count when asked for, never stored or read back. Rows are read and
// laid out on a worker and handed over whole, so a load costs the user-interface thread one swap.
// One model rather than three: a refresh's reading finds its row through one lookup whatever list
// holds it, and the count store behind the rises is one too.

#include "directory/CountHealth.h"
#include "directory/CountRefresh.h"
#include "directory/Database.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <vector>

namespace ov {

struct DirectoryNode {
    enum class Kind : quint8 { List, Group, Category, Page, Note };
    quint64 stamp = 0; // when its count was asked for (PageReading::stamp): a sum's, its newest page's; 0: the file's
    quint32 text = 0; // where its name, then its address, begin in the directory's text (UTF-8)
    quint32 nameBytes = 0;
    quint32 addressBytes = 0;
    qint32 id = 0; // the row's; 0 for what has no row: the lists, the Vista groups, a note
    qint32 count = 0;
    qint32 parent = -1;    // its node; -1 for a list
    qint32 firstChild = 0; // the children of a node are consecutive nodes
    qint32 childCount = 0;
    qint32 rise = 0; // since the user last opened it; an entry with pages sums theirs
    Kind kind = Kind::Page;
};

// The node of each row id. Publishers number rows from 1 up, so a table indexed by id costs a few
// bytes a row and one read; ids spread far wider than the rows go to a hash instead. Ids of 0 and
// below name no row.
class NodeLookup {
public:
    void Build(const std::vector<DirectoryNode> &nodes); // a later node of the same id wins
    qint32 Find(qint32 id) const;                         // -1 when none
    bool IsTable() const { return spread_.isEmpty(); }

private:
    std::vector<qint32> table_;
    QHash<qint32, qint32> spread_;
};

// A whole directory, made apart from the model and handed to it by value.
struct DirectoryData {
    std::vector<DirectoryNode> nodes; // the three lists first
    QByteArray text;                  // every node's name and address
    NodeLookup byId;
    CountHealth health{QString()};
};

// The worker's part of a load: the rows laid out as the three lists, marked from `health`, which from
// then on keeps only the ids still listed. The rows' text becomes the directory's.
DirectoryData LayOutLists(DirectoryRows rows, CountHealth health);
// Three lists that hold only `note`, as a directory that is empty or cannot be read shows.
DirectoryData NoteLists(const QString &note, CountHealth health);

class DirectoryModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        CountRole,
        AddressRole,
        RowIdRole, // none for what has no row
        KeyRole,
        RiseRole,
        StaleRole, // the last reading of its page failed: the count shown is an old one
        KindRole,  // a DirectoryNode::Kind
    };

    explicit DirectoryModel(TDM &db, QObject *parent = nullptr);
    ~DirectoryModel() override;

    // Reads the directory on a worker and shows it once read: Loaded, or Unreadable when it is empty or
    // cannot be read (each list then holds only a note that says why and that it is being fetched). A newer load supersedes one still under way, and
    // readings that arrive meanwhile are kept for the directory that comes.
    void ReloadDirLists();
    bool IsLoading() const { return loading_; }
    TDM &db() const { return db_; }
    // Shows `data` in place of what is shown.
    void FillDirLists(DirectoryData data);

    QModelIndex ListRoot(int list) const { return index(list, 0); }
    QModelIndex IndexOf(EntryKey key) const;
    EntryKey KeyOf(const QModelIndex &index) const;
    // Which of the three lists holds an entry.
    int ListOf(QModelIndex index) const;
    // The caption of a key's entry; empty when it is not listed.
    QString CaptionOf(EntryKey key) const;
    bool HasPages(const QModelIndex &index) const;
    // The sum of the counts of an entry's pages, wrapped like a 32-bit sum.
    qint32 GetSumCount(const QModelIndex &entry) const;
    // What a full refresh works on: the top-level entries with pages, in list order.
    std::vector<RefreshTop> RefreshPlan() const;
    size_t EntryCount() const { return nodes_.size(); }

    // A refresh's reading of one page, into the entry and the count store.
    void ApplyReading(const PageReading &reading);
    // The count of a key's row shown, with when it was asked for: what the file holds, once written.
    PageReading ShownReading(EntryKey key) const;
    // Every page of a top-level entry is read and written: it shows their sum.
    void EntryDone(EntryKey key);
    // What a full refresh wrote at once: each entry's readings, then its sum, as ApplyReading and
    // EntryDone give them, the views told of each run of changed rows once instead of row by row.
    void ApplyEntries(const std::vector<EntryCounts> &entries);
    // The user opened an entry: its rise is seen.
    void Opened(const QModelIndex &index);
    // Writes the count store on a worker, one write after another in the order asked for: the window
    // never waits for the disk, and an older state never lands after a newer one. The model's end waits
    // for the writes asked for.
    void SaveHealth();
    // After a save the file refused, the store is written again now; false while it still refuses.
    bool SaveHealthAgain();
    // Waits for the saves asked for so far.
    void WaitForSaves() { saves_.waitForDone(); }
    // When a good reading is taken to be made; the local clock unless a test sets it.
    void SetClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    void Loaded();
    void Unreadable(const QString &message);
    // The count store could not be saved (logged, naming the file), and no later save took it.
    // `outOfRoom`: the disk or quota was full.
    void WriteRefused(bool outOfRoom);

private:
    struct Pending {
        enum class What { Read, Done, Open } what;
        PageReading reading; // the key alone for Done and Open
    };
    void Arrived(int generation, DirectoryData data, const QString &note); // `note`: why the lists are empty
    qint32 NodeOf(EntryKey key) const;
    QString Text(quint32 at, quint32 bytes) const;
    QModelIndex IndexOfNode(qint32 node) const;
    void Changed(qint32 node);
    void ApplyReading(const PageReading &reading, const QDateTime &now);
    // A page's own rise, taken again from the store; its entry's sum follows.
    void Rise(qint32 node);
    void Replay(const Pending &p);

    TDM &db_;
    std::vector<DirectoryNode> nodes_;
    QByteArray text_;
    NodeLookup byId_;
    CountHealth health_;
    bool healthRead_ = false;
    bool loading_ = false;
    std::atomic<int> generation_{0}; // of the last load asked for; a load that is older skips its read
    std::vector<Pending> pending_; // what arrived while a load was under way
    std::vector<qint32> *changed_ = nullptr; // while set, changed nodes are noted here, not announced
    std::function<QDateTime()> clock_ = &QDateTime::currentDateTime;
    // One thread that stays: a thread object of its own for each load was deleted on the window's thread,
    // which then waited for it to finish ending.
    QThreadPool loads_;
    std::atomic<bool> healthRefused_{false}; // the last save was refused
    QThreadPool saves_; // one thread; last, so that it is the first to end and waits for its writes
};

} // namespace ov
