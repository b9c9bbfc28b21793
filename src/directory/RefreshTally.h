#pragma once
// What a count refresh has done so far, in the words of the status bar. It counts pages.

#include "directory/CountHealth.h"

#include <QDateTime>
#include <QString>

namespace ov {

class RefreshTally {
public:
    // A full refresh of `pages` pages begins.
    void Start(int pages);
    // Pages are in, whatever they held.
    void PagesEnded(int pages) { ended_ += pages; }
    // A page's reading, once its entry is written (or, failed, once the walk ended on it).
    void Read(CountHealth::Reading how);

    // The page just in and where the refresh stands: "正在更新  Tips(4)  3/120".
    QString ProgressText(const QString &page) const;
    // The end, stopped by the user or not; pages without the count marker and pages never reached are
    // named apart.
    QString EndText(const QDateTime &at, bool stopped) const;

private:
    int pages_ = 0;
    int ended_ = 0;
    int refreshed_ = 0;
    int failed_ = 0;
    int markerLost_ = 0;
};

// The result of refreshing one entry.
QString SingleRefreshText(const QString &caption, bool refreshed);
// Counts a refused write kept, written once the folder took writes again: `pages` pages' counts.
QString KeptCountsWrittenText(const QDateTime &at, int pages);

} // namespace ov
