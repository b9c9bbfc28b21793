#include "ShellLogic.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace ov;

namespace {

TEST(IsNormalStart, OnlyAnExactHideSwitchInAnyCaseHidesTheStart)
{
    struct Case {
        QStringList params;
        bool normal;
    };
    const std::vector<Case> cases = {
        {{}, true},
        {{"-hide"}, false},
        {{"-HIDE"}, false},
        {{"-HiDe"}, false},
        {{"foo", "-Hide", "bar"}, false},
        {{"foo", "bar", "-hide"}, false},
        {{"/hide"}, true},
        {{"-hidex"}, true},
        {{"hide"}, true},
        {{" -hide"}, true},
        {{"foo"}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsNormalStart(c.params), c.normal) << c.params.join(' ').toStdString();
}

TEST(ClockText, DateTimeInSystemFormsThenTwoBlanksAndTheWeekday)
{
    const QDateTime friday(QDate(2026, 12, 11), QTime(9, 5, 7));
    const QLocale l = QLocale::system();
    EXPECT_EQ(ClockText(friday), QString::fromUtf16(u"今天是：") + l.toString(friday.date(), QLocale::ShortFormat)
                                     + QLatin1Char(' ') + l.toString(friday.time(), QLocale::LongFormat)
                                     + QString::fromUtf16(u"  星期五"));
    EXPECT_TRUE(ClockText(QDateTime(QDate(2026, 12, 13), QTime(0, 0))).endsWith(QString::fromUtf16(u"  星期日")));
}

} // namespace
