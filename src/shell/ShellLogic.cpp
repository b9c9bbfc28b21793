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

QString ClockText(const QDateTime &now)
{
    const QLocale locale = QLocale::system();
    QString week;
    GetWeekName(now.date().dayOfWeek() % 7, week);
    return QString::fromUtf16(u"今天是：") + locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(now.time(), QLocale::LongFormat) + QStringLiteral("  ") + week;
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
