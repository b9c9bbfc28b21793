/*
 * Rules and small state holders that need no window: the start parameter check, the clock and
 * status texts, and three objects whose state changes only through their own calls. Each
 * text-returning method returns an empty string when nothing should be shown, so callers show only
 * non-empty results.
 */
#include "shell/ShellLogic.h"

#include "settings/GlobalUnit.h"

#include <QLocale>

#include <utility>

namespace ov {

bool IsNormalStart(const QStringList &params)
{
    for (const QString &p : params)
        if (p.toLower() == QLatin1String("-hide"))
            return false;
    return true;
}

QString ClockText(const QDateTime &now)
{
    static const QLocale chinese(QLocale::Chinese, QLocale::China);
    QString week;
    // dayOfWeek() gives 1 for Monday to 7 for Sunday; the % 7 turns Sunday into 0 and leaves
    // Monday to Saturday as 1 to 6.
    GetWeekName(now.date().dayOfWeek() % 7, week);
    return QString::fromUtf16(u"今天是：") + chinese.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + now.time().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") + week;
}

QString UpdateCheckFailedText(const QDateTime &when, UpdateCause cause)
{
    return QString::fromUtf16(u"更新检查失败（") + when.toString(QStringLiteral("HH:mm")) + QString::fromUtf16(u"）：")
        + CauseText(cause);
}

QString DataUpToDateText(const QDateTime &when)
{
    if (!when.isValid())
        return QString::fromUtf16(u"数据尚未更新过");
    return QString::fromUtf16(u"数据更新于：") + when.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString DataFolderNotice::Failed(const QString &text)
{
    // std::exchange sets standing_ and returns its old value, so only the first failure after a
    // clear state gets its text through.
    return std::exchange(standing_, true) ? QString() : text;
}

QString DataFolderNotice::Recovered(bool settingsResaved)
{
    if (!std::exchange(standing_, false))
        return QString();
    return QString::fromUtf16(settingsResaved ? u"数据文件夹又可以写入了，Orvane 已补存未能保存的设置。" : u"数据文件夹又可以写入了。");
}

void ChainRetry::Refused(qint64 now)
{
    // While a retry is pending, further refusals are not counted and do not push dueAt_ back.
    if (pending_)
        return; // another step of the same round
    constexpr int kRounds = 6;
    if (refusals_ >= kRounds)
        return; // the disk takes the probe but not the file: the next start tries again
    constexpr qint64 kFirstWaitMs = 60 * 1000;
    // Worked values: refusals_ 0 gives 0 ms, 1 gives 60000, 2 gives 120000, and 5 gives 960000 (16
    // min).
    const qint64 wait = refusals_ == 0 ? 0 : kFirstWaitMs << (refusals_ - 1);
    ++refusals_;
    pending_ = true;
    dueAt_ = now + wait;
}

void LoadingDots::Tick()
{
    // counter_ starts at 0, so the first Tick and every sixth after it reset text_ to base_, which
    // is when a SetBase shows. The five ticks between each add one dot.
    if (counter_ % 6 != 0)
        text_ += QLatin1Char('.');
    else
        text_ = base_;
    ++counter_;
}

} // namespace ov
