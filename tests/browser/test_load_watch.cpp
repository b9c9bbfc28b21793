/*
 * Tests LoadWatch, which follows one load through Started, Progress, PatienceOver and Finished.
 * Once the patience runs out before any answer, it reports a waiting text naming the host. In
 * these cases progress of 0 or 10 still counts as no answer while 35 counts as one. The Changed
 * signal fires once for each change of state.
 */
#include "browser/LoadWatch.h"
#include "support/WaitUntil.h"

#include <functional>

#include <gtest/gtest.h>

using namespace ov;

namespace {

// Only the host appears in the waiting text; the port and path are left out.
const QUrl kSlow(QStringLiteral("http://slow.example:8080/list/1.html"));
const QString kWaitingForSlow = QString::fromUtf16(u"正在等待 slow.example 响应…");

TEST(LoadWatch, WaitsOnlyForALoadWithoutAnAnswerOnceThePatienceIsOver)
{
    using Step = std::function<void(LoadWatch &)>;
    // Each step is a call on the watch, so a case lists its calls in the order they happen.
    const Step start = [](LoadWatch &w) { w.Started(kSlow); };
    const Step over = [](LoadWatch &w) { w.PatienceOver(); };
    const Step finish = [](LoadWatch &w) { w.Finished(); };
    const auto progress = [](int p) { return Step([p](LoadWatch &w) { w.Progress(p); }); };
    struct Case {
        const char *what;
        std::vector<Step> steps;
        bool loading;
        QString text;
    };
    const Case cases[] = {
        {"nothing started", {over}, false, {}},
        {"just started", {start}, true, {}},
        {"no answer when the patience is over", {start, over}, true, kWaitingForSlow},
        {"the tenth at the start is no answer", {start, progress(0), progress(10), over}, true, kWaitingForSlow},
        {"answered in time", {start, progress(35), over}, true, {}},
        {"an answer ends the wait", {start, over, progress(60)}, true, {}},
        {"finished while waiting", {start, over, finish}, false, {}},
        {"a new load has its own patience", {start, over, start}, true, {}},
        {"a new load after an answered one waits again", {start, progress(80), start, over}, true, kWaitingForSlow},
        {"progress after the end", {start, finish, progress(50), over}, false, {}},
    };
    for (const Case &c : cases) {
        // A minute of patience never runs out during a case, so only the explicit PatienceOver
        // steps end it.
        LoadWatch w(60000);
        for (const Step &s : c.steps)
            s(w);
        EXPECT_EQ(w.Loading(), c.loading) << c.what;
        EXPECT_EQ(w.WaitingText(), c.text) << c.what;
        EXPECT_EQ(w.Waiting(), !c.text.isEmpty()) << c.what;
    }
}

TEST(LoadWatch, ThePatienceRunsOutByItselfAndEachChangeIsSignalled)
{
    // Ten milliseconds lets the timer run out by itself while WaitUntil runs the event loop.
    LoadWatch w(10);
    int changed = 0;
    QObject::connect(&w, &LoadWatch::Changed, [&changed] { ++changed; });
    w.Started(QUrl(QStringLiteral("http://127.0.0.1:9/")));
    // Started, the timer running out and Finished each emit Changed once; a second Finished with
    // no load running changes nothing.
    EXPECT_EQ(changed, 1);
    ASSERT_TRUE(ovtest::WaitUntil([&] { return w.Waiting(); }));
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(w.WaitingText(), QString::fromUtf16(u"正在等待 127.0.0.1 响应…"));
    w.Finished();
    EXPECT_EQ(changed, 3);
    w.Finished(); // nothing changes
    EXPECT_EQ(changed, 3);
}

} // namespace
