/*
 * Checks the shell's small decision helpers and timers: the start switch, the clock and status
 * texts, the back-off for refused chains, the loading-dots cycle, the memory-trim timer and the
 * tray sleep delay. The text and rule checks are plain calls. The timer checks run on the Qt event
 * loop through WaitUntil or QSignalSpy::wait, with delays of tens of milliseconds and limits of 3
 * seconds.
 */
#include "shell/MemoryTrim.h"
#include "shell/ShellLogic.h"
#include "shell/TraySleep.h"
#include "support/WaitUntil.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace ov;

namespace {

// The switch matches the whole argument in any letter case and at any position. A slash prefix, a
// missing dash, an extra letter or a leading space all leave the start normal.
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
    // Streaming the joined params names the failing case in the report.
    for (const Case &c : cases)
        EXPECT_EQ(IsNormalStart(c.params), c.normal) << c.params.join(' ').toStdString();
}

TEST(ClockText, ChineseDateTimeAndWeekdayWhateverTheProcessLocale)
{
    // The expected text is fixed. Setting each default locale in turn therefore checks that the
    // weekday and date do not follow the process locale.
    const QDateTime friday(QDate(2026, 12, 11), QTime(21, 5, 7), QTimeZone::utc());
    const QString expected = QString::fromUtf16(u"今天是：2026/12/11 21:05:07  星期五");
    // The default locale is saved and restored, so later tests do not inherit the last one set in
    // the loop.
    const QLocale before;
    for (const char *name : {"en_US", "de_DE", "ja_JP", "C", "zh_CN"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        EXPECT_EQ(ClockText(friday), expected) << name << ": " << ClockText(friday).toStdString();
    }
    QLocale::setDefault(before);
    // Month and day are not zero-padded (1/3), while the time fields are (00:00:09). This value is
    // a local-time QDateTime rather than UTC.
    EXPECT_EQ(ClockText(QDateTime(QDate(2027, 1, 3), QTime(0, 0, 9))), QString::fromUtf16(u"今天是：2027/1/3 00:00:09  星期日"));
}

} // namespace

namespace {

TEST(StatusTexts, SayWhenTheUpdateCheckFailedAndWhenTheDataWereCurrent)
{
    const QDateTime when(QDate(2026, 12, 3), QTime(9, 5, 59));
    // Only hours and minutes are shown, and the seconds are dropped rather than rounded: 9:05:59
    // gives 09:05.
    EXPECT_EQ(UpdateCheckFailedText(when, UpdateCause::OutOfDate), QString::fromUtf16(u"更新检查失败（09:05）：更新信息已过期"));
    EXPECT_EQ(DataUpToDateText(when), QString::fromUtf16(u"数据更新于：2026-12-03 09:05"));
    // An invalid QDateTime gets its own text instead of a date.
    EXPECT_EQ(DataUpToDateText(QDateTime()), QString::fromUtf16(u"数据尚未更新过"));
}

// A chain our disk refused is tried at once the first time, then after each refusal twice as long as
// before, six rounds at most.
TEST(ChainRetry, WaitsTwiceAsLongAfterEachRefusal)
{
    constexpr qint64 kMinute = 60 * 1000;
    ChainRetry retry;
    EXPECT_FALSE(retry.Pending());
    // A retry that has never been refused is never due, however late the time asked.
    EXPECT_FALSE(retry.Due(1'000'000));
    qint64 now = 5000;
    // These are the waits in minutes for the six rounds. For the third round, Due is false at now
    // + 2·60000 − 1 and true at now + 120000.
    const qint64 waits[] = {0, 1, 2, 4, 8, 16};
    for (const qint64 minutes : waits) {
        retry.Refused(now);
        EXPECT_TRUE(retry.Pending());
        if (minutes > 0) {
            EXPECT_FALSE(retry.Due(now + minutes * kMinute - 1)) << minutes;
        }
        EXPECT_TRUE(retry.Due(now + minutes * kMinute)) << minutes;
        // The extra 7 ms keeps each refusal off the exact moment the previous retry became due.
        now += minutes * kMinute + 7;
        retry.Tried();
        EXPECT_FALSE(retry.Due(now)) << "tried: nothing more until the next refusal";
    }
    // A seventh refusal drops the retry altogether.
    retry.Refused(now);
    EXPECT_FALSE(retry.Pending()) << "six rounds refused: the next start tries again";

    // two downloads refused before the retry are one round: the first retry still comes at once
    ChainRetry twice;
    twice.Refused(100);
    twice.Refused(200);
    // A second refusal before Tried does not start a new round, so the first wait is still 0 and
    // the retry is due at once.
    EXPECT_TRUE(twice.Due(200));
}

TEST(LoadingDots, CyclesFromOneToSixDotsEveryThreeSeconds)
{
    const QString base = QString::fromUtf16(u"正在加载列表数据");
    // Each Tick adds a dot, from one up to six, then wraps to one. At 500 ms a tick that is a
    // 3-second cycle, so the eighth tick (4 s) shows two dots.
    LoadingDots dots(base + QLatin1Char('.'));
    // ticks every 500 ms: the text after 0.5 s, 1 s, ... 4 s
    const int expectedDots[] = {1, 2, 3, 4, 5, 6, 1, 2};
    for (int dotsAfter : expectedDots) {
        dots.Tick();
        EXPECT_EQ(dots.Text(), base + QString(dotsAfter, QLatin1Char('.')));
    }
}

TEST(LoadingDots, NewBaseTextWaitsForTheNextCycle)
{
    LoadingDots dots(QStringLiteral("load."));
    dots.Tick(); // 0.5 s
    dots.Tick(); // 1 s
    // The new base set after two ticks only shows once the six-dot text is reached: four more
    // ticks give "load......", and the seventh tick starts the cycle with "check.".
    dots.SetBase(QStringLiteral("check."));
    for (int i = 0; i < 4; ++i)
        dots.Tick(); // up to 3 s: still the old text
    EXPECT_EQ(dots.Text(), QStringLiteral("load......"));
    dots.Tick(); // 3.5 s
    EXPECT_EQ(dots.Text(), QStringLiteral("check."));
}

TEST(MemoryTrimming, ZeroOrNegativeNeverFiresAPositiveIntervalDoes)
{
    QObject owner;
    // A non-positive interval creates no timer at all.
    EXPECT_EQ(TControlMemory::Arm(0, &owner), nullptr);
    EXPECT_EQ(TControlMemory::Arm(-5, &owner), nullptr);
    MyTimer *trimming = TControlMemory::Arm(20, &owner);
    ASSERT_NE(trimming, nullptr);
    // A 20 ms interval must tick at least three times within 3 s.
    EXPECT_TRUE(ovtest::WaitUntil([&] { return trimming->Ticks() >= 3; }, 3000));
}

} // namespace

namespace {

TEST(TraySleep, SleepsOnlyWhenHiddenForTheWholeDelay)
{
    QObject owner;
    // The 60-second delay never elapses during the test, so Pending reflects only the Hidden and
    // Shown calls.
    TraySleep sleep(60000, &owner);
    sleep.Hidden();
    EXPECT_TRUE(sleep.Pending());
    sleep.Shown();
    EXPECT_FALSE(sleep.Pending()) << "shown before the delay: no sleep";

    TraySleep quick(30, &owner);
    QSignalSpy slept(&quick, &TraySleep::Sleep);
    quick.Hidden();
    // The 30 ms delay must emit Sleep within 3 s, and Pending is cleared once it has fired.
    ASSERT_TRUE(slept.wait(3000));
    EXPECT_FALSE(quick.Pending());
}

TEST(TraySleep, HiddenAgainAfterASleepSleepsAgain)
{
    QObject owner;
    TraySleep sleep(30, &owner);
    QSignalSpy slept(&sleep, &TraySleep::Sleep);
    sleep.Hidden();
    ASSERT_TRUE(slept.wait(3000));
    // Hiding again after a sleep arms the delay once more.
    sleep.Hidden(); // pages made while hidden
    ASSERT_TRUE(slept.wait(3000));
    EXPECT_EQ(slept.count(), 2);
}

TEST(TraySleep, ZeroOrNegativeDelayNeverSleeps)
{
    QObject owner;
    // Neither 0 nor −1 arms anything on Hidden.
    for (int delay : {0, -1}) {
        TraySleep sleep(delay, &owner);
        sleep.Hidden();
        EXPECT_FALSE(sleep.Pending()) << delay;
    }
}

} // namespace
