#include "ShellLogic.h"

#include "GlobalUnit.h"

#include <QLocale>

namespace ov {

bool IsNormalStart(const QStringList &params)
{
    for (const QString &p : params)
        if (p.toLower() == QLatin1String("-hide"))
            return false;
    return true;
}

QString TimeFormatWithoutZone(const QLocale &locale)
{
    // In a format, 't' is a zone field unless it sits inside quotes; quoted text is kept as it is.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('t'))
            out += c;
    }
    // the blank that stood before or after the zone goes with it; the locale's other separators stay
    return out.replace(QStringLiteral("  "), QStringLiteral(" ")).trimmed();
}

QString ClockText(const QDateTime &now, const QLocale &locale)
{
    QString week;
    GetWeekName(now.date().dayOfWeek() % 7, week);
    return QString::fromUtf16(u"今天是：") + locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(now.time(), TimeFormatWithoutZone(locale)) + QStringLiteral("  ") + week;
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

void LoadingDots::Tick()
{
    if (counter_ % 6 != 0)
        text_ += QLatin1Char('.');
    else
        text_ = base_;
    ++counter_;
}

} // namespace ov
