#pragma once
// The left region: the three directory lists stacked as sections, each a view over one list of the
// directory model, their opening, context menu and the count-refresh commands.

#include "directory/CountRefresh.h"
#include "directory/Database.h"
#include "directory/DirectoryModel.h"
#include "directory/RefreshTally.h"
#include "platform/BackgroundWork.h"

#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <array>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QModelIndex;
class QPushButton;
class QTreeView;

namespace ov {

class DirectoryPanel : public QWidget {
    Q_OBJECT
public:
    DirectoryPanel(TDM &db, QLabel *lblUpdateInfo, QWidget *parent);
    ~DirectoryPanel() override;

    void InitDirPanels();
    // Reads the directory on a worker and shows it once read: DirectoryLoaded, or DirectoryUnreadable
    // when it cannot be read (the lists then say so). A full refresh asked for meanwhile starts once
    // it is shown.
    void LoadDirectory();
    void ReloadDirLists() { LoadDirectory(); }
    bool IsLoading() const { return model_.IsLoading(); }
    DirectoryModel &Model() { return model_; }

    QTreeView *tvVista() const { return lists_[0]; }
    QTreeView *tvArticle() const { return lists_[1]; }
    QTreeView *tvSoft() const { return lists_[2]; }
    QTreeView *List(int i) const { return lists_[static_cast<size_t>(i)]; }
    int OpenSection() const { return open_; }
    void OpenSectionAt(int section);
    QMenu *pmiList() const { return pmiList_; }

    // Tool-bar commands, for the main window to place.
    QAction *bbtnRefreshList() const { return bbtnRefreshList_; }
    QAction *bbtnRefreshAllList() const { return bbtnRefreshAllList_; }
    QAction *bbtnStopRefreshList() const { return bbtnStopRefreshList_; }
    QAction *bbtnZhankai() const { return bbtnZhankai_; }

    void RefreshFocused();    // "刷新"
    void RefreshAll();        // "刷新全部": the new refresh becomes the current one; none while one runs
    void StopRefresh();       // "停止刷新": the entry being worked on is finished first
    void AbortRefresh();      // for the exchange of the database: transfers in flight end too
    // The data folder takes writes again: the counts and the count store a refused write kept are written
    // now, and shown; false while the file still refuses them, or while a refresh runs.
    bool WriteLostCounts();
    void OpenFocused();       // "打开"
    // "展开" opens the lists over a few turns of the event loop; a later command or load takes over.
    void ExpandAll();
    void CollapseAll();
    bool IsExpanding() const { return !toOpen_.empty(); }
    // The entries open now, in list order (before the first load is shown, those it will open); and
    // those to open once the next load is shown (after that, a load opens the two Vista groups only).
    QList<EntryKey> OpenEntries() const;
    void OpenOnNextLoad(const QList<EntryKey> &keys) { openOnShow_ = keys; }
    // The current full refresh, while it runs.
    TUpdateList *CurrentRefresh() const { return current_; }
    // Whether any refresh, full or single, still runs or waits for a load to start.
    bool AnyRefreshRunning();
    // For the end of the program: aborts every refresh and waits for them, at most `maxMs`; false
    // when one did not end in time.
    bool StopRefreshAndWait(int maxMs);

    void SetPageFetcher(PageFetcher fetch) { fetch_ = std::move(fetch); }
    // How many pages of one host a full refresh fetches at once.
    void SetPagesPerHost(int n) { perHost_ = n; }
    // How long each turn of an expand-all may open entries (at least one a turn).
    void SetOpenSliceMs(qint64 ms) { openSliceMs_ = ms; }

signals:
    void DirectoryUnreadable(const QString &message);
    void DirectoryLoaded();
    // A count or the count store could not be written into the data folder (each failure logged); it
    // is kept for WriteLostCounts. `outOfRoom`: the disk or quota was full.
    void WriteRefused(bool outOfRoom);
    // A double-click on a page entry: show the address in the first page under the entry's caption.
    void OpenEntry(const QString &url, const QString &caption);
    // "打开": show the address in the first page.
    void OpenAddress(const QString &url);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void StartRefreshAll();
    void Shown(); // a load is in the model
    void OnDoubleClick(QTreeView *list);
    void ShowListMenu(const QPoint &pos);
    // Enter: a page entry opens, an entry with children opens or closes its branch.
    void OnEnter(QTreeView *list);
    void SingleRefreshRead(const PageReading &reading, int refresh);
    // The last line of refresh number `refresh` (0: none) in the status place.
    void ShowEndLine(const QString &text, int refresh);
    // Keeps what refresh number `refresh`, started now, could not write, unless the file was exchanged
    // meanwhile.
    std::function<void(const std::vector<EntryCounts> &, bool)> CountsRefusedHere(int refresh);
    void ForgetUnwritten();
    // "停止刷新" only while a full refresh runs, the only refresh it stops.
    void SetStopEnabled(bool enabled);
    void SetAllExpanded(bool expanded);
    void ShowProgress(); // the pages the current walk ended since last shown
    void OpenSome(); // the next slice of an expand-all

    qint64 openSliceMs_ = 4;
    DirectoryModel model_;
    QLabel *lblUpdateInfo_;
    PageFetcher fetch_;
    int perHost_ = 4;
    std::array<QWidget *, 3> sections_{};
    std::array<QPushButton *, 3> headers_{};
    std::array<QTreeView *, 3> lists_{};
    int open_ = 0;
    QPointer<TUpdateList> current_;
    UnwrittenCounts unwritten_;
    int unwrittenGeneration_ = 0;
    // Refreshes are numbered as they start. Those whose write was refused, until their end line is
    // shown; and whether the line shown is such a refresh's: only that line gives way once the counts
    // are written.
    int refreshSerial_ = 0;
    QSet<int> refusedRefreshes_;
    bool lineSaysRefused_ = false;
    bool refreshWhenLoaded_ = false;
    QList<EntryKey> openOnShow_ = {VistaGroupKey(kVistaArticles), VistaGroupKey(kVistaSoftware)};
    bool shown_ = false; // a load was shown
    std::vector<std::pair<QTreeView *, QPersistentModelIndex>> toOpen_; // of an expand-all, top down
    size_t next_ = 0;
    BackgroundWork refreshes_; // every refresh still running
    QMenu *pmiList_ = nullptr;
    RefreshTally tally_; // the full refresh's progress
    bool progressDue_ = false; // the status line is to show the pages ended
    QElapsedTimer progressShown_;
    bool stoppedByUser_ = false;
    QAction *bbtnRefreshList_ = nullptr;
    QAction *bbtnRefreshAllList_ = nullptr;
    QAction *bbtnStopRefreshList_ = nullptr;
    QAction *bbtnZhankai_ = nullptr;
};

} // namespace ov
