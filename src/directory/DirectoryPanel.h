#pragma once
// The left region: the three directory lists stacked as sections, their filling, opening, context
// menu and the count-refresh commands.

#include "BackgroundWork.h"
#include "CountRefresh.h"
#include "CountHealth.h"
#include "Database.h"
#include "RefreshTally.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ov {

class DirectoryPanel : public QWidget {
    Q_OBJECT
public:
    DirectoryPanel(TDM &db, QLabel *lblUpdateInfo, QWidget *parent);
    ~DirectoryPanel() override;

    void InitDirPanels();
    void ReadListNodes();
    void FillDirLists();
    void ReloadDirLists();
    // Reads the rows and fills the lists. A directory that cannot be read leaves the lists saying so
    // and is reported once through DirectoryUnreadable; false then.
    bool LoadDirectory();
    const std::vector<TListNode> &DirRows() const { return DirRows_; }

    QTreeWidget *tvVista() const { return lists_[0]; }
    QTreeWidget *tvArticle() const { return lists_[1]; }
    QTreeWidget *tvSoft() const { return lists_[2]; }
    QTreeWidget *List(int i) const { return lists_[static_cast<size_t>(i)]; }
    int OpenSection() const { return open_; }
    void OpenSectionAt(int section);
    QMenu *pmiList() const { return pmiList_; }

    // Tool-bar commands, for the main window to place.
    QAction *bbtnRefreshList() const { return bbtnRefreshList_; }
    QAction *bbtnRefreshAllList() const { return bbtnRefreshAllList_; }
    QAction *bbtnStopRefreshList() const { return bbtnStopRefreshList_; }
    QAction *bbtnZhankai() const { return bbtnZhankai_; }

    void RefreshFocused();    // "刷新"
    TUpdateList *RefreshAll(); // "刷新全部": the new refresh becomes the current one
    void StopRefresh();       // "停止刷新": the entry being worked on is finished first
    void AbortRefresh();      // for the exchange of the database: transfers in flight end too
    void OpenFocused();       // "打开"
    void ExpandAll();
    void CollapseAll();
    // The current full refresh, while it runs.
    TUpdateList *CurrentRefresh() const { return current_; }
    // Whether any refresh, full or single, still runs.
    bool AnyRefreshRunning();
    // For the end of the program: aborts every refresh and waits for them, at most `maxMs`; false
    // when one did not end in time.
    bool StopRefreshAndWait(int maxMs);
    // What a full refresh works on: the top-level entries with children, as listed now.
    std::vector<RefreshTop> RefreshPlan() const;

    void SetPageFetcher(PageFetcher fetch) { fetch_ = std::move(fetch); }
    // How many pages of one host a full refresh fetches at once.
    void SetPagesPerHost(int n) { perHost_ = n; }

signals:
    // A full refresh: its start with the number of top-level entries it walks, each one written, its end.
    void RefreshStarted(int total);
    void RefreshEntryDone(int index);
    void RefreshFinished(int refreshed, int failed, bool stopped);
    void DirectoryUnreadable(const QString &message);
    void DirectoryLoaded();
    // A double-click on a page entry: show the address in the first page under the entry's caption.
    void OpenEntry(const QString &url, const QString &caption);
    // "打开": show the address in the first page.
    void OpenAddress(const QString &url);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A detached entry, known to the refreshes from now on.
    QTreeWidgetItem *NewEntry(const QString &caption, const QString &url, const QString &id, int image);
    // The entry of a row; a page's is marked at once.
    QTreeWidgetItem *NewRowEntry(const TListNode &row, int image);
    // The pages of a closed category are made when it is first opened: most stay closed, and lists of
    // tens of thousands of entries fill in the time of a few hundred. Until then they are rows, which
    // take the counts a refresh reads, and count everywhere as the category's children.
    // Where a key is, then: a listed entry, or a waiting row.
    struct Place {
        QTreeWidgetItem *entry = nullptr;
        QTreeWidgetItem *category = nullptr; // of a waiting row
        TListNode *row = nullptr;
    };
    Place Locate(EntryKey key);
    const std::vector<TListNode> *UnmadeOf(const QTreeWidgetItem *category) const;
    bool HasPages(const QTreeWidgetItem *entry) const;
    void MakePages(QTreeWidgetItem *category);
    // Every entry leaves the lists, to be deleted by the next fill.
    void EmptyLists();
    void OnDoubleClick(QTreeWidget *list);
    void ShowListMenu(const QPoint &pos);
    // Enter: a page entry opens, an entry with children opens or closes its branch.
    void OnEnter(QTreeWidget *list);
    EntryKey KeyOf(const QTreeWidgetItem *item) const;
    void Reindex();
    QTreeWidgetItem *EntryByKey(EntryKey key);
    void ApplyCount(EntryKey key, qint32 count);
    void AbortAll();
    void SingleRefreshDone(EntryKey key);
    // What the store knows of an entry, shown on it: greyed when stale, "+n" when its count rose since
    // it was opened; a category sums its entries' rises.
    static std::optional<qint32> RowIdOf(const QTreeWidgetItem *entry);
    void Decorate(QTreeWidgetItem *entry);
    void DecorateWithParent(QTreeWidgetItem *entry);
    // A reading of an entry's count, good or failed, into the store and onto the entry.
    void Reading(EntryKey key, CountHealth::Reading how);
    void Opened(QTreeWidgetItem *entry);
    void SaveHealth();
    // "停止刷新" only while a full refresh runs, the only refresh it stops.
    void SetStopEnabled(bool enabled);
    void SetAllExpanded(bool expanded);

    TDM &db_;
    QLabel *lblUpdateInfo_;
    PageFetcher fetch_;
    int perHost_ = 4;
    std::vector<TListNode> DirRows_;
    std::array<QWidget *, 3> sections_{};
    std::array<QPushButton *, 3> headers_{};
    std::array<QTreeWidget *, 3> lists_{};
    int open_ = 0;
    int fillGeneration_ = 0;   // a newer fill ends an older one that is yielding, and any expand
    int expandGeneration_ = 0; // a newer expand or collapse ends an older one
    QList<QTreeWidgetItem *> discarded_; // entries of an earlier fill, out of the lists, not yet deleted
    QPointer<TUpdateList> current_;
    BackgroundWork refreshes_; // every refresh still running
    QHash<QTreeWidgetItem *, std::vector<TListNode>> unmade_; // by category, in list order
    // Where each key is, listed or still a row; made again on the first use after an entry was made,
    // a category opened or the lists refilled.
    QHash<EntryKey, QTreeWidgetItem *> byKey_;
    QHash<EntryKey, std::pair<QTreeWidgetItem *, size_t>> unmadeByKey_;
    bool reindex_ = true;
    QMenu *pmiList_ = nullptr;
    CountHealth health_;
    bool healthLoaded_ = false;
    RefreshTally tally_;             // the full refresh's progress
    std::vector<int> pagesOfEntry_;  // of the current full refresh's plan, by its index
    bool stoppedByUser_ = false;
    QSet<EntryKey> singlesDone_;     // entries refreshed one by one whose new count arrived
    QSet<EntryKey> markerLost_;      // entries whose page came without the count marker, until that count is taken
    QAction *bbtnRefreshList_ = nullptr;
    QAction *bbtnRefreshAllList_ = nullptr;
    QAction *bbtnStopRefreshList_ = nullptr;
    QAction *bbtnZhankai_ = nullptr;
};

} // namespace ov
