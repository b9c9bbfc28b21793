/*
 * Counts one full refresh's pages by outcome and turns that tally into the status-bar lines. It
 * also builds the texts for a single refresh and for kept counts that are written later.
 */
#include "directory/RefreshTally.h"

namespace ov {

void RefreshTally::Start(int pages)
{
    *this = {};
    // The assignment just above resets every counter first, so a new refresh never carries over
    // the previous one's counts.
    pages_ = pages;
}

void RefreshTally::Read(CountHealth::Reading how)
{
    switch (how) {
    case CountHealth::Reading::Good: ++refreshed_; break;
    case CountHealth::Reading::MarkerLost: ++markerLost_; break;
    case CountHealth::Reading::Failed: ++failed_; break;
    }
}

QString RefreshTally::ProgressText(const QString &page) const
{
    // qMin caps the ended pages at the total, so 121 ended of 120 shows as 120/120.
    return QString::fromUtf16(u"正在更新  ") + page + QStringLiteral("  %1/%2").arg(qMin(ended_, pages_)).arg(pages_);
}

QString RefreshTally::EndText(const QDateTime &at, bool stopped) const
{
    QString text = QString::fromUtf16(stopped ? u"刷新已停止（%1）：已刷新 %2 项，失败 %3 项" : u"刷新完成（%1）：已刷新 %2 项，失败 %3 项")
                       .arg(at.toString(QStringLiteral("HH:mm")))
                       .arg(refreshed_)
                       .arg(failed_);
    if (markerLost_ > 0)
        text += QString::fromUtf16(u"，标记缺失 %1 项").arg(markerLost_);
    // Pages without any reading were never reached. With 120 pages, 100 refreshed, 5 failed and 3
    // missing their marker, 12 are named as not refreshed; a remainder of zero or less adds
    // nothing.
    const int notReached = pages_ - refreshed_ - failed_ - markerLost_;
    if (notReached > 0)
        text += QString::fromUtf16(u"，未刷新 %1 项").arg(notReached);
    return text;
}

QString KeptCountsWrittenText(const QDateTime &at, int pages)
{
    return QString::fromUtf16(u"计数补存完成（%1）：已补存 %2 项").arg(at.toString(QStringLiteral("HH:mm"))).arg(pages);
}

QString SingleRefreshText(const QString &caption, bool refreshed)
{
    return QString::fromUtf16(refreshed ? u"已刷新：" : u"刷新失败：") + caption;
}

} // namespace ov
