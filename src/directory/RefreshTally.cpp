#include "RefreshTally.h"

namespace ov {

void RefreshTally::Start(int entries)
{
    entries_ = entries;
    refreshed_ = failed_ = 0;
}

QString RefreshTally::ProgressText(const QString &entry) const
{
    return QString::fromUtf16(u"正在更新  ") + entry
        + QStringLiteral("  %1/%2").arg(qMin(refreshed_ + failed_ + 1, entries_)).arg(entries_);
}

QString RefreshTally::EndText(const QDateTime &at, bool stopped) const
{
    QString text = QString::fromUtf16(stopped ? u"刷新已停止（%1）：已刷新 %2 项，失败 %3 项" : u"刷新完成（%1）：已刷新 %2 项，失败 %3 项")
                       .arg(at.toString(QStringLiteral("HH:mm")))
                       .arg(refreshed_)
                       .arg(failed_);
    const int notReached = entries_ - refreshed_ - failed_;
    if (notReached > 0)
        text += QString::fromUtf16(u"，未刷新 %1 项").arg(notReached);
    return text;
}

QString SingleRefreshText(const QString &caption, bool refreshed)
{
    return QString::fromUtf16(refreshed ? u"已刷新：" : u"刷新失败：") + caption;
}

} // namespace ov
