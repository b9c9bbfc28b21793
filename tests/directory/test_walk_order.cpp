// The order a full refresh asks for its pages and keeps its entries in, step by step: what the
// threads of a walk would do in an order no real run could be made to keep.

#include "directory/WalkOrder.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace ov;

namespace {

using At = WalkOrder::At;

// Entries of pages on hosts "a" and "b": each string is an entry, each letter a page on that host. Hosts
// are numbered as they first come, rows from 101 in order.
std::vector<RefreshTop> Plan(std::initializer_list<const char *> entries)
{
    std::vector<RefreshTop> plan;
    qint32 id = 100;
    for (const char *hosts : entries) {
        RefreshTop top{static_cast<EntryKey>(plan.size() + 1), true, {}};
        for (const char *h = hosts; *h; ++h) {
            const qint32 rowId = ++id;
            top.children.push_back({rowId, QStringLiteral("http://%1.example/p%2").arg(QChar::fromLatin1(*h)).arg(rowId), {}});
        }
        plan.push_back(std::move(top));
    }
    return plan;
}

// Asks host `h` for its next page and says where it lies.
At Ask(WalkOrder &order, size_t h)
{
    const std::optional<At> at = order.Next(h);
    EXPECT_TRUE(at.has_value()) << "host " << h << " had nothing to ask for";
    return at.value_or(At{});
}

void Read(WalkOrder &order, At at, qint32 count = 1)
{
    order.PageAt(at).count = count;
    order.Ended(at);
}

void Fail(WalkOrder &order, At at)
{
    order.PageAt(at).error = std::make_exception_ptr(std::runtime_error("refused"));
    order.Ended(at);
}

std::optional<EntryKey> FailedPage(const WalkOrder &order)
{
    const auto failure = order.Failure();
    return failure ? std::optional<EntryKey>(failure->first) : std::nullopt;
}

TEST(WalkOrder, PagesShareAHostByTheirSchemeHostAndPortAlone)
{
    // row id, address; the pages of one host are asked for in the plan's order
    const std::pair<qint32, const char *> pages[] = {
        {1, "http://a.example/p1"},
        {2, "HTTP://A.Example/p2?x=1"},      // case does not make another host
        {3, "http://user:pw@a.example/p3"},  // nor does a login
        {4, "https://a.example/p4"},         // a scheme does
        {5, "https://a.example:8443/p5"},    // and so does a port
        {6, "http://b.example#top"},
        {7, "http://a.example/p7"},          // back on a host seen before
        {8, "no address"},
        {9, ""},
    };
    RefreshTop top{1, true, {}};
    for (const auto &[id, address] : pages)
        top.children.push_back({id, QString::fromLatin1(address), {}});
    const std::vector<RefreshTop> plan{top};
    WalkOrder order(plan);
    std::vector<std::vector<qint32>> hosts;
    for (size_t h = 0; h < order.Hosts(); ++h) {
        hosts.emplace_back();
        while (const std::optional<At> at = order.Next(h))
            hosts.back().push_back(plan[at->entry].children[at->child].rowId);
    }
    EXPECT_EQ(hosts, (std::vector<std::vector<qint32>>{{1, 2, 3, 7}, {4}, {5}, {6}, {8, 9}}));
}

TEST(WalkOrder, AHostGoesOnToTheNextEntryWhileAnotherEndsTheLast)
{
    const auto plan = Plan({"ab", "a", "b"});
    WalkOrder order(plan);
    ASSERT_EQ(order.Hosts(), 2u);
    const At a0 = Ask(order, 0), b0 = Ask(order, 1);
    Read(order, a0);
    const At a1 = Ask(order, 0); // host a is on the second entry while b still serves the first
    EXPECT_EQ(a1.entry, 1u);
    Read(order, a1);
    EXPECT_TRUE(order.TakeWhole().empty()) << "the second entry waits for the first";
    Read(order, b0);
    EXPECT_EQ(order.TakeWhole(), (std::vector<size_t>{0, 1}));
    EXPECT_FALSE(order.Settled());
    Read(order, Ask(order, 1));
    EXPECT_EQ(order.TakeWhole(), std::vector<size_t>{2});
    EXPECT_TRUE(order.Settled());
    EXPECT_FALSE(order.Next(0) || order.Next(1));
    EXPECT_FALSE(FailedPage(order));
}

// A failed page ends the walk at its entry: the entries before it still end and are kept, the ones after
// are neither asked for further nor kept, and of two failures the one earlier in the plan is told.
TEST(WalkOrder, AFailureEndsTheWalkAtItsEntry)
{
    const auto plan = Plan({"a", "b", "b", "a"});
    WalkOrder order(plan);
    const At first = Ask(order, 0), second = Ask(order, 1);
    Fail(order, second);
    EXPECT_FALSE(order.Next(1)) << "nothing after the failed entry is asked for";
    EXPECT_FALSE(order.Settled()) << "the first entry is still read";
    EXPECT_EQ(FailedPage(order), 102);
    Read(order, first);
    EXPECT_EQ(order.TakeWhole(), std::vector<size_t>{0});
    EXPECT_TRUE(order.Settled());

    WalkOrder earlier(plan);
    const At one = Ask(earlier, 0), two = Ask(earlier, 1);
    Fail(earlier, two);
    Fail(earlier, one);
    EXPECT_EQ(FailedPage(earlier), 101) << "the earlier entry's page ended the walk";
    EXPECT_TRUE(earlier.TakeWhole().empty());
}

// The user's stop finishes the first entry not read whole and keeps nothing after it; a page of a later
// entry already in flight is no failure when it fails, before the stop or after it.
TEST(WalkOrder, AStopFinishesTheEntryUnderWayAndLeavesTheRest)
{
    for (const bool failsFirst : {false, true}) {
        SCOPED_TRACE(failsFirst ? "the later page failed before the stop" : "after it");
        const auto plan = Plan({"ab", "a", "b"});
        WalkOrder order(plan);
        const At a0 = Ask(order, 0), b0 = Ask(order, 1);
        Read(order, a0);
        const At a1 = Ask(order, 0);
        if (failsFirst)
            Fail(order, a1);
        order.Stop();
        if (!failsFirst)
            Fail(order, a1);
        EXPECT_FALSE(order.Next(1)) << "nothing of the third entry is asked for";
        Read(order, b0);
        EXPECT_EQ(order.TakeWhole(), std::vector<size_t>{0});
        EXPECT_TRUE(order.Settled());
        EXPECT_FALSE(FailedPage(order));
    }

    // a failure of the entry under way itself is told, whether the stop came before it or after
    for (const bool failsFirst : {false, true}) {
        const auto plan = Plan({"ab", "a"});
        WalkOrder order(plan);
        const At a0 = Ask(order, 0), b0 = Ask(order, 1);
        if (failsFirst)
            Fail(order, b0);
        order.Stop();
        if (!failsFirst)
            Fail(order, b0);
        Read(order, a0);
        EXPECT_EQ(FailedPage(order), 102) << failsFirst;
        EXPECT_TRUE(order.TakeWhole().empty());
        EXPECT_TRUE(order.Settled());
    }
}

// A halted walk (its write refused, or nothing more to keep) asks for nothing and keeps nothing more, and
// what its cut transfers end with is no failure; a failure from before stays told.
TEST(WalkOrder, AHaltedWalkKeepsNothingMoreAndTellsOnlyEarlierFailures)
{
    const auto plan = Plan({"a", "ab", "b"});
    WalkOrder order(plan);
    const At a0 = Ask(order, 0), b1 = Ask(order, 1);
    Read(order, a0);
    EXPECT_EQ(order.TakeWhole(), std::vector<size_t>{0});
    const At a1 = Ask(order, 0);
    order.Halt();
    EXPECT_TRUE(order.Settled());
    EXPECT_FALSE(order.Next(0) || order.Next(1));
    Fail(order, a1); // cut
    Read(order, b1);
    EXPECT_TRUE(order.TakeWhole().empty());
    EXPECT_FALSE(FailedPage(order));

    // the failure told is the page that failed, not an earlier one of its entry cut after it
    const auto two = Plan({"ab"});
    WalkOrder failedBefore(two);
    const At a = Ask(failedBefore, 0), b = Ask(failedBefore, 1);
    Fail(failedBefore, b);
    failedBefore.Halt();
    Fail(failedBefore, a);
    EXPECT_EQ(FailedPage(failedBefore), 102);
}

TEST(WalkOrder, AnEntryWithoutPagesIsWholeAtOnce)
{
    auto plan = Plan({"a", "", "a"});
    WalkOrder order(plan);
    Read(order, Ask(order, 0));
    Read(order, Ask(order, 0));
    EXPECT_EQ(order.TakeWhole(), (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(order.Counts(2).rows, (std::vector<std::pair<qint32, qint32>>{{102, 1}, {3, 1}}));
}

} // namespace
