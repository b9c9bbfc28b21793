/*
 * Checks CountHealth, a per-id store of page-count readings kept in a file. Succeeded records a
 * good count and its time. Failed marks an id stale but keeps its last good count. Opened clears
 * the increase, and KeepOnly drops ids its predicate rejects. The increase is measured from a base
 * that the first reading, a drop in count or an opening resets. Save and Load round-trip the
 * store, Load skipping malformed lines, and StaleTip and IncreaseMark give the texts shown for an
 * entry.
 */
#include "directory/CountHealth.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ov;
using ovtest::WriteAll;

namespace {

// One entry's life, step by step, each step with what the store says of the entry afterwards.
TEST(CountHealth, FollowsAnEntryThroughReadingsLooksAndExchanges)
{
    ovtest::TempDir dir;
    CountHealth store(dir.File("health"));
    const QDateTime t1(QDate(2026, 12, 1), QTime(8, 0)), t2(QDate(2026, 12, 2), QTime(9, 30));
    struct Step {
        const char *name;
        std::function<void()> act;
        qint32 lastGood;
        bool stale;
        qint32 increase;
        QDateTime at;
    };
    // Worked numbers: base 10 gives +12 at 22 and +15 at 25; opening moves the base to 25, the
    // drop to 20 moves it to 20, so 23 shows +3.
    const Step steps[] = {
        {"first reading: the start, nothing new", [&] { store.Succeeded(7, 10, t1); }, 10, false, 0, t1},
        {"count up", [&] { store.Succeeded(7, 22, t2); }, 22, false, 12, t2},
        {"failure keeps the last good count", [&] { store.Failed(7, false); }, 22, true, 12, t2},
        {"marker lost is stale as well", [&] { store.Failed(7, true); }, 22, true, 12, t2},
        {"a good reading again", [&] { store.Succeeded(7, 25, t2); }, 25, false, 15, t2},
        {"opened: nothing new any more", [&] { store.Opened(7); }, 25, false, 0, t2},
        {"count down", [&] { store.Succeeded(7, 20, t1); }, 20, false, 0, t1},
        {"up from the lower count", [&] { store.Succeeded(7, 23, t2); }, 23, false, 3, t2},
        {"an exchange that keeps the id", [&] { store.KeepOnly([](qint32 id) { return id == 7 || id == 8; }); }, 23, false, 3, t2},
        {"saved and read back", [&] { store.Save(); store = CountHealth(dir.File("health")); store.Load(); }, 23,
         false, 3, t2},
        {"an exchange that removes the id", [&] { store.KeepOnly([](qint32 id) { return id == 8; }); }, -1, false, 0, QDateTime()},
        {"a failure of an entry never read", [&] { store.Failed(7, false); }, -1, true, 0, QDateTime()},
    };
    // After each step, four views of id 7 are compared; a lastGood of -1 means Find returned no
    // entry.
    for (const Step &s : steps) {
        s.act();
        const CountHealth::Entry *e = store.Find(7);
        EXPECT_EQ(e ? e->lastGood : -1, s.lastGood) << s.name;
        EXPECT_EQ(store.IsStale(7), s.stale) << s.name;
        EXPECT_EQ(store.Increase(7), s.increase) << s.name;
        EXPECT_EQ(store.LastGoodAt(7), s.at) << s.name;
    }
    // Id 8 appeared only inside KeepOnly predicates, and those create no entry.
    EXPECT_EQ(store.Find(8), nullptr) << "an id never read has no entry";
}

TEST(CountHealth, DamagedLinesAreSkippedAndAMissingFileIsEmpty)
{
    ovtest::TempDir dir;
    CountHealth missing(dir.File("none"));
    missing.Load();
    EXPECT_EQ(missing.Find(1), nullptr);

    WriteAll(dir.File("health"), "1\t5\t2026-12-01T08:00:00\t0\t3\n"
                                 "2\tx\t\t0\t1\n"          // a count that is no number
                                 "3\t5\t\t9\t1\n"          // no such reading
                                 "4\t5\t\t1\n"             // a field short
                                 "5\t6\t\t2\t6\n");
    CountHealth store(dir.File("health"));
    store.Load();
    EXPECT_EQ(store.Increase(1), 2);
    // A non-numeric count, an unknown fourth field, or a line with only four fields each leave no
    // entry.
    for (qint32 id : {2, 3, 4})
        EXPECT_EQ(store.Find(id), nullptr) << id;
    EXPECT_TRUE(store.IsStale(5));
}

TEST(CountHealth, TextsOfTheTipAndTheMark)
{
    // The tip shows the last success as yyyy-MM-dd HH:mm, and an invalid time gives the
    // never-succeeded text.
    EXPECT_EQ(StaleTip(QDateTime(QDate(2026, 12, 2), QTime(9, 30))), QString::fromUtf16(u"上次成功：2026-12-02 09:30"));
    EXPECT_EQ(StaleTip(QDateTime()), QString::fromUtf16(u"上次成功：从未"));
    EXPECT_EQ(IncreaseMark(12), QStringLiteral("+12"));
    // A zero increase shows no mark at all, not "+0".
    EXPECT_EQ(IncreaseMark(0), QString());
}

} // namespace
