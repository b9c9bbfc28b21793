/*
 * Checks the status texts RefreshTally builds. The progress line names the page just in and shows
 * ended pages out of the total. The end line counts refreshed, failed, not refreshed and
 * marker-lost entries. Each case first runs a throwaway refresh, so Start must clear all earlier
 * counts.
 */
#include "directory/RefreshTally.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ov;

namespace {

TEST(RefreshTally, CountsPagesAndHowTheRefreshEnded)
{
    // Only the hour and minute of this time appear in the texts, as 05:07.
    const QDateTime at(QDate(2026, 12, 13), QTime(5, 7, 30));
    using R = CountHealth::Reading;
    struct Case {
        const char *name;
        int pages, ended;
        std::vector<R> read;
        bool stopped;
        const char16_t *progress; // naming the page just in, "Tips(4)"
        const char16_t *end;
    };
    // Not refreshed is pages minus readings, not pages minus ended: with 5 pages, Good, Good,
    // Failed gives 2, 1 and 5−3 = 2. Zero not refreshed or marker-lost entries drop their part;
    // failed always shows.
    const Case cases[] = {
        {"all done", 3, 3, {R::Good, R::Good, R::Good}, false, u"正在更新  Tips(4)  3/3",
         u"刷新完成（05:07）：已刷新 3 项，失败 0 项"},
        {"pages in, their entry not yet written", 5, 2, {}, false, u"正在更新  Tips(4)  2/5",
         u"刷新完成（05:07）：已刷新 0 项，失败 0 项，未刷新 5 项"},
        {"one failed and ended the walk", 5, 3, {R::Good, R::Good, R::Failed}, false, u"正在更新  Tips(4)  3/5",
         u"刷新完成（05:07）：已刷新 2 项，失败 1 项，未刷新 2 项"},
        {"pages without the marker are no refreshed pages", 4, 4, {R::Good, R::MarkerLost, R::MarkerLost, R::Good}, false,
         u"正在更新  Tips(4)  4/4", u"刷新完成（05:07）：已刷新 2 项，失败 0 项，标记缺失 2 项"},
        {"stopped by the user", 4, 1, {R::Good}, true, u"正在更新  Tips(4)  1/4",
         u"刷新已停止（05:07）：已刷新 1 项，失败 0 项，未刷新 3 项"},
        {"nothing to refresh", 0, 0, {}, false, u"正在更新  Tips(4)  0/0", u"刷新完成（05:07）：已刷新 0 项，失败 0 项"},
    };
    for (const Case &c : cases) {
        RefreshTally t;
        t.Start(99);
        t.PagesEnded(1);
        t.Read(R::Failed); // a new start forgets an older refresh
        t.Start(c.pages);
        t.PagesEnded(c.ended);
        for (R how : c.read)
            t.Read(how);
        EXPECT_EQ(t.ProgressText(QStringLiteral("Tips(4)")), QString::fromUtf16(c.progress)) << c.name;
        // Stopped only swaps the line's head from done to stopped; the counts stay the same.
        EXPECT_EQ(t.EndText(at, c.stopped), QString::fromUtf16(c.end)) << c.name;
    }
    EXPECT_EQ(SingleRefreshText(QStringLiteral("Tips(21)"), true), QString::fromUtf16(u"已刷新：Tips(21)"));
    EXPECT_EQ(KeptCountsWrittenText(at, 299), QString::fromUtf16(u"计数补存完成（05:07）：已补存 299 项"));
    EXPECT_EQ(SingleRefreshText(QStringLiteral("Tips(4)"), false), QString::fromUtf16(u"刷新失败：Tips(4)"));
}

} // namespace
