#pragma once
// What a count refresh has done so far, in the words of the status bar.

#include <QDateTime>
#include <QString>

namespace ov {

class RefreshTally {
public:
    // A full refresh of `entries` pages begins.
    void Start(int entries);
    void Refreshed() { ++refreshed_; }
    void Failed() { ++failed_; }

    int RefreshedCount() const { return refreshed_; }
    int FailedCount() const { return failed_; }

    // The entry being refreshed now and where the refresh stands: "正在更新  Tips(4)  3/120".
    QString ProgressText(const QString &entry) const;
    // The end, stopped by the user or not; entries never reached are named as such.
    QString EndText(const QDateTime &at, bool stopped) const;

private:
    int entries_ = 0;
    int refreshed_ = 0;
    int failed_ = 0;
};

// The result of refreshing one entry.
QString SingleRefreshText(const QString &caption, bool refreshed);

} // namespace ov
