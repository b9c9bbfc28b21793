// The directory lists during count refreshes: progress, counts, rises and stops.

#include "DirectoryPanelFixture.h"

namespace ovtest {
namespace {

// Tips and Gone share one group and Later sits in another, so Gone's 404 fails Gone's whole group
// while the walk itself still runs to its end.
TEST_F(Directory, RefreshAllUpdatesTheListsAndTheStatusLine)
{
    ovtest::TestServer server;
    // The served page carries the count marker with 21, so Tips would read 21 if its result were
    // kept.
    server.Serve("/tips", "<td class=\"tabletitle1\" title=\"\xD7\xDC\xCA\xFD\">&nbsp;21&nbsp;");
    server.Fail("/gone", 404);
    // The last field of each row is the stored count shown in the caption, as in Tips(4).
    std::vector<TListNode> rows = {{2, 1, 0, QStringLiteral("Tips"), server.Url(QStringLiteral("/tips")), 4},
                                   {3, 1, 0, QStringLiteral("Gone"), server.Url(QStringLiteral("/gone")), 7},
                                   {4, 2, 0, QStringLiteral("Later"), server.Url(QStringLiteral("/tips")), 1}};
    Load(rows);
    // The spy records every enabledChanged, so a count of exactly two proves one disable at the
    // start and one enable at the end, with no flicker between.
    QSignalSpy enabled(panel.bbtnRefreshAllList(), &QAction::enabledChanged);
    EXPECT_FALSE(panel.bbtnStopRefreshList()->isEnabled()) << "nothing runs yet";
    panel.RefreshAll();
    // CurrentRefresh turning null is the sign that the walk has ended and the panel has let it go.
    ASSERT_TRUE(WaitUntil([&] { return panel.CurrentRefresh() == nullptr; }, 15000));
    // The group reads 11 = 4 + 7, the stored counts, because Tips's 21 is dropped along with
    // Gone's failure in the same group.
    EXPECT_EQ(Outline(panel.tvVista()).mid(0, 3), (QStringList{U(u"文章(11)"), QStringLiteral("  Tips(4)"), QStringLiteral("  Gone(7)")}))
        << "a page that fails leaves its whole entry as it was";
    // The two recorded values follow in order below: false, then true.
    ASSERT_EQ(enabled.count(), 2) << "disabled while it runs, enabled at its end";
    EXPECT_FALSE(enabled.at(0).at(0).toBool());
    EXPECT_TRUE(enabled.at(1).at(0).toBool());
    EXPECT_FALSE(panel.bbtnStopRefreshList()->isEnabled()) << "nothing runs any more";
    EXPECT_FALSE(status.isHidden()) << "the end stays to be read";
    // The end text carries the counts 0, 1 and 2, with Gone as the single failure.
    EXPECT_TRUE(status.text().contains(QString::fromUtf16(u"：已刷新 0 项，失败 1 项，未刷新 2 项"))) << status.text().toStdString();
    EXPECT_TRUE(status.text().contains(QString::fromUtf16(u"刷新完成（"))) << status.text().toStdString();
    // The first stored row is Tips, and it still holds 4, so the dropped 21 never reached the
    // store either.
    EXPECT_EQ(db.ReadAllRows().front().URLCount, 4);
}

TEST_F(Directory, StopIsEnabledOnlyWhileAFullRefreshRunsAndSaysItStopped)
{
    // fetching shows that a worker has entered the fetch, and answer lets that fetch return its
    // page.
    std::atomic<bool> fetching{false}, answer{false};
    // the page answers only after the stop: a stop lets the entry under way finish
    panel.SetPageFetcher([&](const QString &, const std::atomic<bool> &abort) {
        fetching = true;
        // The fetch polls every 5 ms until it is aborted or answered, so it stays under way for as
        // long as the test needs.
        while (!abort && !answer)
            QThread::msleep(5);
        if (abort)
            throw std::runtime_error("aborted");
        return ReadPage("<td class=\"tabletitle1\" title=\"\xD7\xDC\xCA\xFD\">&nbsp;9&nbsp;");
    });
    Load({{2, 1, 0, QStringLiteral("Slow"), QStringLiteral("http://slow/"), 4}});
    // The list menu's stop item is found by object name; it must follow the toolbar's stop button
    // in both states.
    QAction *stopItem = panel.pmiList()->findChild<QAction *>(QStringLiteral("dxBarButton16"));
    ASSERT_NE(stopItem, nullptr);
    EXPECT_FALSE(stopItem->isEnabled());
    panel.RefreshAll();
    // The stop button is enabled only once the walk has started, so the test waits for it.
    ASSERT_TRUE(WaitUntil([&] { return panel.bbtnStopRefreshList()->isEnabled(); }, 15000));
    EXPECT_TRUE(stopItem->isEnabled());
    // The test waits until the fetch has really begun, so the stop hits an entry that is under
    // way.
    ASSERT_TRUE(WaitUntil([&] { return fetching.load(); }, 15000));
    panel.StopRefresh();
    // The page is answered only after the stop, which is the case the fixture's comment describes.
    answer = true;
    ASSERT_TRUE(WaitUntil([&] { return panel.CurrentRefresh() == nullptr; }, 15000));
    EXPECT_FALSE(panel.bbtnStopRefreshList()->isEnabled());
    EXPECT_FALSE(stopItem->isEnabled());
    // The end text must carry the stopped wording rather than the finished one.
    EXPECT_TRUE(status.text().contains(QString::fromUtf16(u"刷新已停止（"))) << status.text().toStdString();
    EXPECT_TRUE(status.text().contains(QString::fromUtf16(u"失败 0 项"))) << "a stop is no failure";
}

// A refresh of the focused entry alone reports one line for that entry.
TEST_F(Directory, SingleRefreshSaysWhatItDid)
{
    ovtest::TestServer server;
    server.Serve("/tips", "<td class=\"tabletitle1\" title=\"\xD7\xDC\xCA\xFD\">&nbsp;21&nbsp;");
    server.Fail("/gone", 404);
    Load({{2, 1, 0, QStringLiteral("Tips"), server.Url(QStringLiteral("/tips")), 4},
          {3, 1, 0, QStringLiteral("Gone"), server.Url(QStringLiteral("/gone")), 7}});
    // Each case pairs the caption to focus with the exact status line expected: Tips goes from 4
    // to 21, while Gone keeps its 7 on the 404.
    const std::pair<const char *, const char16_t *> cases[] = {{"Tips(4)", u"  已刷新：Tips(21)"},
                                                               {"Gone(7)", u"  刷新失败：Gone(7)"}};
    for (const auto &[caption, said] : cases) {
        // The status is cleared so the wait below can only match the text of this round.
        status.clear();
        panel.tvVista()->setCurrentIndex(Find(panel.tvVista(), QLatin1String(caption)));
        panel.RefreshFocused();
        EXPECT_TRUE(WaitUntil([&] { return status.text() == QString::fromUtf16(said); }, 15000))
            << caption << ": " << status.text().toStdString();
        // The test waits for idle before the next case, so two single refreshes never overlap.
        EXPECT_TRUE(WaitUntil([&] { return !panel.AnyRefreshRunning(); }, 15000));
    }
}

// The count store beside the directory, shown on the entries: rises since last opened, stale counts.
TEST_F(Directory, EntriesShowTheirRiseSinceOpenedAndTheirStaleCounts)
{
    // A missing address makes the fetcher throw, which the refresh counts as a failed page.
    QHash<QString, QByteArray> pages; // address -> page; a missing address fails
    // The fetcher runs on worker threads while the test thread edits pages, so both sides take
    // this lock.
    QMutex lock;
    panel.SetPageFetcher([&](const QString &url, const std::atomic<bool> &) {
        QMutexLocker held(&lock);
        if (!pages.contains(url))
            throw std::runtime_error("no page");
        return ReadPage(pages.value(url));
    });
    auto serve = [&](const char *url, int count) {
        QMutexLocker held(&lock);
        // The page is built with the count marker followed by the given count.
        pages[QLatin1String(url)] = "<td class=\"tabletitle1\" title=\"\xD7\xDC\xCA\xFD\">&nbsp;" + QByteArray::number(count) + "&nbsp;";
    };
    auto refreshAll = [&] { RefreshAllAndWait(); };
    Load({{2, 1, 0, QStringLiteral("Tips"), QStringLiteral("http://s/tips"), 4},
          {3, 1, 0, QStringLiteral("News"), QStringLiteral("http://s/news"), 7},
          {4, 1, 0, QStringLiteral("Old"), QStringLiteral("http://s/old"), 1}});
    auto item = [&](const char *name) { return Named(panel.tvVista(), name); };
    auto mark = [&](const char *name) { return Mark(item(name)); };
    auto articles = [&] { return panel.Model().IndexOf(VistaGroupKey(kVistaArticles)); };

    serve("http://s/tips", 10);
    serve("http://s/news", 5);
    serve("http://s/old", 1);
    refreshAll();
    // The first walk sets the baseline, so no entry shows a rise yet.
    EXPECT_EQ(mark("Tips"), QString()) << "the first reading is where new starts";
    serve("http://s/tips", 22);
    serve("http://s/news", 8);
    refreshAll();
    // Tips rose from 10 to 22, so its mark is 22 - 10 = +12.
    EXPECT_EQ(mark("Tips"), QStringLiteral("+12"));
    EXPECT_EQ(mark("News"), QStringLiteral("+3"));
    // 12 + 3 = 15, the rises of Tips and News added; Old did not change.
    EXPECT_EQ(Mark(articles()), QStringLiteral("+15")) << "a category sums its entries' rises";

    DoubleClick(panel.tvVista(), item("Tips"));
    // Opening an entry resets its baseline to its current count.
    EXPECT_EQ(mark("Tips"), QString()) << "opened: seen";
    // With Tips seen, only News's +3 is left in the group's sum.
    EXPECT_EQ(Mark(articles()), QStringLiteral("+3"));

    // the walk stops at a page it cannot read: that entry keeps its count, greyed, and says since when
    {
        QMutexLocker held(&lock);
        // With its page gone, News's fetch throws on the next walk.
        pages.remove(QStringLiteral("http://s/news"));
    }
    refreshAll();
    const QModelIndex news = item("News");
    // News keeps 8, its last good count, rather than taking a value from the failed fetch.
    EXPECT_EQ(news.data().toString(), QStringLiteral("News(8)"));
    EXPECT_TRUE(news.data(DirectoryModel::StaleRole).toBool());
    const QString tip = news.data(Qt::ToolTipRole).toString();
    // The tip starts with a fixed prefix followed by the time of the last success; only the first
    // character after the prefix is checked.
    EXPECT_TRUE(tip.startsWith(QString::fromUtf16(u"上次成功：2"))) << tip.toStdString();
    EXPECT_EQ(mark("News"), QStringLiteral("+3")) << "a stale entry keeps its rise";
    // Only stale entries carry a tip.
    EXPECT_EQ(item("Tips").data(Qt::ToolTipRole).toString(), QString()) << "a good one has no tip";

    // a new directory keeps what it knows of the ids it keeps, and forgets the others
    Load({{3, 1, 0, QStringLiteral("News"), QStringLiteral("http://s/news"), 8},
          {9, 1, 0, QStringLiteral("Tips"), QStringLiteral("http://s/tips"), 22}});
    // News keeps id 3 and keeps its rise and stale mark; Tips now has id 9, so nothing known about
    // id 2 carries over to it.
    EXPECT_EQ(mark("News"), QStringLiteral("+3"));
    EXPECT_TRUE(item("News").data(DirectoryModel::StaleRole).toBool());
    EXPECT_EQ(mark("Tips"), QString()) << "a new id starts afresh";

    // and all of it outlives the window
    DirectoryPanel again(db, &status, nullptr);
    again.LoadDirectory();
    ASSERT_TRUE(WaitUntil([&] { return !again.IsLoading(); }, 15000));
    EXPECT_EQ(Mark(Named(again.tvVista(), "News")), QStringLiteral("+3"));
    // The group's +3 is rebuilt from its pages' saved rises: News +3, plus nothing from the new
    // Tips.
    EXPECT_EQ(Mark(again.Model().IndexOf(VistaGroupKey(kVistaArticles))), QStringLiteral("+3")) << "a loaded group sums its pages";
}

// A page that comes back without the count marker reads 0 as before, but the count is marked stale
// like a failed fetch and the store knows why; the walk goes on. A single refresh says the same.
TEST_F(Directory, APageWithoutTheCountMarkerShowsTheCountAsStale)
{
    QHash<QString, QByteArray> pages;
    QMutex lock;
    // This fetcher never throws; a missing address yields an empty page, which reads as a page
    // without the marker.
    panel.SetPageFetcher([&](const QString &url, const std::atomic<bool> &) {
        QMutexLocker held(&lock);
        return ReadPage(pages.value(url));
    });
    auto serve = [&](const char *url, const QByteArray &page) {
        QMutexLocker held(&lock);
        pages[QLatin1String(url)] = page;
    };
    // Builds a page with the count marker followed by the given count, the same form the other
    // tests use.
    auto counted = [](int count) {
        return "<td class=\"tabletitle1\" title=\"\xD7\xDC\xCA\xFD\">&nbsp;" + QByteArray::number(count) + "&nbsp;";
    };
    Load({{2, 1, 0, QStringLiteral("Tips"), QStringLiteral("http://s/tips"), 4},
          {3, 1, 0, QStringLiteral("News"), QStringLiteral("http://s/news"), 7}});
    auto item = [&](const char *name) { return Named(panel.tvVista(), name); };
    // Each call reads the count store file afresh and returns the last reading and the last good
    // count, or (Good, -2) when the id has no entry.
    auto stored = [&](qint32 id) {
        CountHealth store(app.File("data/CountHealth.txt"));
        store.Load();
        const CountHealth::Entry *e = store.Find(id);
        return e ? std::make_pair(e->last, e->lastGood) : std::make_pair(CountHealth::Reading::Good, -2);
    };

    serve("http://s/tips", counted(10));
    serve("http://s/news", counted(5));
    RefreshAllAndWait();
    // Tips's page loses its marker on the second walk, while News moves on from 5 to 6.
    serve("http://s/tips", "<html>the layout changed</html>");
    serve("http://s/news", counted(6));
    RefreshAllAndWait();

    // The caption shows 0, the count read from a page that has no marker.
    EXPECT_EQ(item("Tips").data().toString(), QStringLiteral("Tips(0)")) << "the caption rule stays";
    EXPECT_TRUE(item("Tips").data(DirectoryModel::StaleRole).toBool());
    // the store is written on a worker once the walk has ended
    EXPECT_TRUE(WaitUntil([&] { return stored(3).second == 6; }, 15000));
    // Tips's last good count stays at 10, the count from the first walk.
    EXPECT_EQ(stored(2), std::make_pair(CountHealth::Reading::MarkerLost, 10)) << "the last good count stays";
    EXPECT_EQ(item("News").data().toString(), QStringLiteral("News(6)")) << "the walk goes on";
    EXPECT_EQ(stored(3), std::make_pair(CountHealth::Reading::Good, 6));

    // a single refresh: the marker back clears the mark, lost again sets it
    for (const auto &[page, reading] : {std::make_pair(counted(3), CountHealth::Reading::Good),
                                        std::make_pair(QByteArray("<html></html>"), CountHealth::Reading::MarkerLost)}) {
        // Two rounds follow: first a page with the marker and 3, then a page without the marker.
        serve("http://s/tips", page);
        panel.tvVista()->setCurrentIndex(item("Tips"));
        panel.RefreshFocused();
        // The test waits on the stored reading, which the single refresh writes in the background.
        ASSERT_TRUE(WaitUntil([&] { return stored(2).first == reading; }, 15000));
        EXPECT_EQ(item("Tips").data(DirectoryModel::StaleRole).toBool(), reading != CountHealth::Reading::Good);
        // Both rounds expect 3: the first round sets it, and the lost marker in the second round
        // keeps it.
        EXPECT_EQ(stored(2).second, 3);
    }
}

// A closed category's pages take a refresh's counts like any other: their rises mark the category, and
// they show their counts and marks once it is opened.
TEST_F(Directory, PagesOfAClosedCategoryTakeTheirCounts)
{
    // P1 and P2 name 300 as their parent, the value the Cat row carries in its third field, so
    // they are Cat's pages.
    Load({{1, kArticleCategories, 300, QStringLiteral("Cat"), QStringLiteral("http://s/cat"), 0},
          {2, 300, 0, QStringLiteral("P1"), QStringLiteral("http://s/p1"), 1},
          {3, 300, 0, QStringLiteral("P2"), QStringLiteral("http://s/p2"), 2}});
    HeldPages pages;
    // released is set before any fetch, so every page answers at once.
    pages.released = true;
    panel.SetPageFetcher(pages.Fetcher());
    auto refreshAll = [&](int p1, int p2) {
        pages.counts = {{QStringLiteral("http://s/p1"), p1}, {QStringLiteral("http://s/p2"), p2}};
        RefreshAllAndWait();
    };
    const QModelIndex category = Find(panel.tvArticle(), QStringLiteral("Cat(0)"));
    refreshAll(10, 20);
    refreshAll(15, 20);
    // 2 pages times 2 walks gives 4 fetches, so the closed category's pages were fetched both
    // times.
    EXPECT_EQ(pages.asked, 4);
    EXPECT_FALSE(panel.tvArticle()->isExpanded(category)) << "still closed";
    // 35 = 15 + 20, summed from pages that are not shown.
    EXPECT_EQ(category.data().toString(), QStringLiteral("Cat(35)"));
    // P1 rose by 15 - 10 = +5, and that rise shows on the category.
    EXPECT_EQ(Mark(category), QStringLiteral("+5")) << "the rise of a page not shown";
    std::map<qint32, qint32> counts;
    for (const TListNode &r : db.ReadAllRows())
        counts[r.id] = r.URLCount;
    // The store holds the new counts too, including the category's sum of 35.
    EXPECT_EQ(counts, (std::map<qint32, qint32>{{1, 35}, {2, 15}, {3, 20}}));

    panel.tvArticle()->expand(category);
    EXPECT_EQ(Outline(panel.tvArticle()), (QStringList{QStringLiteral("Cat(35)"), QStringLiteral("  P1(15)"),
                                                        QStringLiteral("  P2(20)")}));
    // P1's mark is +5 from its baseline of 10; P2 stayed at 20, so it has no mark.
    EXPECT_EQ(Mark(Named(panel.tvArticle(), "P1")), QStringLiteral("+5"));
    EXPECT_EQ(Mark(Named(panel.tvArticle(), "P2")), QString());
    refreshAll(16, 20);
    EXPECT_EQ(Named(panel.tvArticle(), "P1").data().toString(), QStringLiteral("P1(16)"));
    // The baseline is still the first reading, so the rise is 16 - 10 = +6.
    EXPECT_EQ(Mark(category), QStringLiteral("+6"));
}

// Two pages under the Vista articles, and the counts their pages state.
std::vector<TListNode> TipsAndTricks()
{
    // The two entries sit in the same group, so the group reads 21 + 8 = 29 once both pages are
    // read.
    return {{2, 1, 0, QStringLiteral("Tips"), QStringLiteral("http://s/tips"), 4},
            {5, 1, 0, QStringLiteral("Tricks"), QStringLiteral("http://s/tricks"), 6}};
}
std::map<QString, int> TipsAndTricksRead()
{
    return {{QStringLiteral("http://s/tips"), 21}, {QStringLiteral("http://s/tricks"), 8}};
}

TEST_F(Directory, ARefillDuringARefreshGetsTheResultsOnTheSameRows)
{
    const std::vector<TListNode> rows = TipsAndTricks();
    Load(rows);
    HeldPages pages;
    pages.counts = TipsAndTricksRead();
    panel.SetPageFetcher(pages.Fetcher());
    panel.RefreshAll();
    // The test waits for a fetch to start, so the refill lands in the middle of the walk.
    ASSERT_TRUE(WaitUntil([&] { return pages.asked > 0; }));
    // the rows come back, stored in another order
    db.Close();
    tools::WriteDirectoryFile(app.File("data/Orvane.dat"), {rows[1], rows[0]});
    db.Reopen();
    panel.ReloadDirLists();
    // The pages are let go only after the reload, so the results arrive against the rebuilt rows.
    pages.released = true;
    ASSERT_TRUE(WaitUntil([&] { return !panel.IsLoading(); }, 15000));
    ASSERT_TRUE(WaitUntil([&] { return panel.CurrentRefresh() == nullptr; }, 15000));
    EXPECT_EQ(Outline(panel.tvVista()).mid(0, 3),
              (QStringList{U(u"文章(29)"), QStringLiteral("  Tips(21)"), QStringLiteral("  Tricks(8)")}));
    std::map<qint32, qint32> counts;
    for (const TListNode &r : db.ReadAllRows())
        counts[r.id] = r.URLCount;
    // Each result went to its own id, not to the row that now sits at the same position.
    EXPECT_EQ(counts, (std::map<qint32, qint32>{{2, 21}, {5, 8}}));
}

// A page refreshed on its own reports its result on the page of a refill that came meanwhile.
TEST_F(Directory, ASingleRefreshReportsOnAPageAcrossARefill)
{
    Load({{1, kArticleCategories, 300, QStringLiteral("Cat"), QStringLiteral("http://s/cat"), 0},
          {3, 300, 0, QStringLiteral("P1"), QStringLiteral("http://s/p1"), 1}});
    HeldPages pages;
    pages.counts = {{QStringLiteral("http://s/p1"), 5}};
    panel.SetPageFetcher(pages.Fetcher());
    panel.tvArticle()->setCurrentIndex(Find(panel.tvArticle(), QStringLiteral("P1(1)")));
    // The fetch for P1 is held until released below, so the reload happens while it is in flight.
    panel.RefreshFocused();
    ASSERT_TRUE(WaitUntil([&] { return pages.asked > 0; }));
    panel.ReloadDirLists();
    pages.released = true;
    // The status names P1 with its new count, taken from the reloaded page.
    EXPECT_TRUE(WaitUntil([&] { return status.text() == QString::fromUtf16(u"  已刷新：P1(5)"); }, 15000))
        << status.text().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !panel.AnyRefreshRunning(); }, 15000));
    EXPECT_TRUE(Find(panel.tvArticle(), QStringLiteral("P1(5)")).isValid());
}

// A full refresh asked for while one runs (the update chain's, beside the user's) starts no second walk.
TEST_F(Directory, AFullRefreshWhileOneRunsStartsNoOther)
{
    Load(TipsAndTricks());
    HeldPages pages;
    pages.counts = TipsAndTricksRead();
    panel.SetPageFetcher(pages.Fetcher());
    panel.RefreshAll();
    // The test waits until both fetches are under way and held.
    ASSERT_TRUE(WaitUntil([&] { return pages.asked == 2; }));
    const TUpdateList *first = panel.CurrentRefresh();
    panel.RefreshAll();
    // The second request returns without replacing the walk, so the same object is still current.
    EXPECT_EQ(panel.CurrentRefresh(), first);
    pages.released = true;
    ASSERT_TRUE(WaitUntil([&] { return panel.CurrentRefresh() == nullptr; }, 15000));
    // The second request fetched no pages.
    EXPECT_EQ(pages.asked, 2);
}

TEST_F(Directory, StopFinishesTheEntryUnderWayWithAllItsChildren)
{
    // Tools is in a second group after the group that holds Tips and Tricks.
    const std::vector<TListNode> rows = {{2, 1, 0, QStringLiteral("Tips"), QStringLiteral("http://s/tips"), 4},
                                         {5, 1, 0, QStringLiteral("Tricks"), QStringLiteral("http://s/tricks"), 6},
                                         {7, 2, 0, QStringLiteral("Tools"), QStringLiteral("http://s/tools"), 1}};
    Load(rows);
    HeldPages pages;
    pages.counts = {{QStringLiteral("http://s/tips"), 21}, {QStringLiteral("http://s/tricks"), 8},
                    {QStringLiteral("http://s/tools"), 5}};
    panel.SetPageFetcher(pages.Fetcher());
    panel.RefreshAll();
    ASSERT_TRUE(WaitUntil([&] { return pages.asked > 0; }));
    // The stop comes while the first group's fetches are still held.
    panel.StopRefresh();
    pages.released = true;
    ASSERT_TRUE(WaitUntil([&] { return panel.CurrentRefresh() == nullptr; }, 15000));
    // The first group finishes at 21 + 8 = 29; Tools keeps its stored 1 even though its page
    // returns 5.
    EXPECT_EQ(Outline(panel.tvVista()),
              (QStringList{U(u"文章(29)"), QStringLiteral("  Tips(21)"), QStringLiteral("  Tricks(8)"), U(u"软件(1)"),
                           QStringLiteral("  Tools(1)")}))
        << "nothing after the entry under way is kept, though its page may have been asked for already";
}

QByteArray Counted(int count)
{
    // This is the same marker page the tests above build inline.
    return "<td class=\"tabletitle1\" title=\"\xD7\xDC\xCA\xFD\">&nbsp;" + QByteArray::number(count) + "&nbsp;";
}

// Progress moves as each page ends, counted against every page of the plan, not once per category.
TEST_F(Directory, ProgressCountsPagesAsEachEnds)
{
    std::atomic<bool> release{false};
    // All pages share the host s, so with one page per host they are fetched one at a time.
    panel.SetPagesPerHost(1);
    panel.SetPageFetcher([&](const QString &url, const std::atomic<bool> &abort) {
        // Only P3 blocks, until it is released or aborted.
        while (url.endsWith(QLatin1String("p3")) && !release && !abort)
            QThread::msleep(5);
        return ReadPage(Counted(7));
    });
    Load({{1, kArticleCategories, 300, QStringLiteral("Cat"), QStringLiteral("http://s/cat"), 0},
          {2, 300, 0, QStringLiteral("P1"), QStringLiteral("http://s/p1"), 1},
          {3, 300, 0, QStringLiteral("P2"), QStringLiteral("http://s/p2"), 2},
          {4, 300, 0, QStringLiteral("P3"), QStringLiteral("http://s/p3"), 3}});
    panel.RefreshAll();
    EXPECT_TRUE(WaitUntil([&] { return status.text().contains(QLatin1String("P2")); }, 15000));
    // P3 is still held when P2 shows, so the progress is 2 ended pages out of the plan's 3.
    EXPECT_TRUE(status.text().endsWith(QLatin1String("2/3"))) << status.text().toStdString();
    release = true;
    ASSERT_TRUE(WaitUntil([&] { return panel.CurrentRefresh() == nullptr; }, 15000));
}

// Pages that came without the count marker are counted apart at the end, not as refreshed.
TEST_F(Directory, TheEndTextCountsPagesWithoutTheMarkerApart)
{
    panel.SetPageFetcher([](const QString &url, const std::atomic<bool> &) {
        // Only the Lost page comes without the marker.
        return ReadPage(url.endsWith(QLatin1String("lost")) ? QByteArray("<html></html>") : Counted(5));
    });
    Load({{2, 1, 0, QStringLiteral("Tips"), QStringLiteral("http://s/tips"), 4},
          {3, 1, 0, QStringLiteral("Lost"), QStringLiteral("http://s/lost"), 7},
          {4, 2, 0, QStringLiteral("More"), QStringLiteral("http://s/more"), 1}});
    panel.RefreshAll();
    ASSERT_TRUE(WaitUntil([&] { return panel.CurrentRefresh() == nullptr; }, 15000));
    // The end text carries the counts 2, 0 and 1: Tips and More were refreshed, and Lost is
    // counted apart.
    EXPECT_TRUE(status.text().contains(QString::fromUtf16(u"：已刷新 2 项，失败 0 项，标记缺失 1 项")))
        << status.text().toStdString();
}

// At the default width every count and rise is drawn whole after the rise, the name giving way.
TEST_F(Directory, CountsAndRisesStayInSightAtTheDefaultWidth)
{
    // The name is long enough that it must be elided at the default width.
    const QString longName = U(u"Vista安装指南与常见问题解答大全");
    std::atomic<int> count{5};
    panel.SetPageFetcher([&](const QString &, const std::atomic<bool> &) { return ReadPage(Counted(count)); });
    Load({{2, 1, 0, longName, QStringLiteral("http://s/long"), 4}, {3, 1, 0, QStringLiteral("Short"), QStringLiteral("http://s/short"), 1}});
    RefreshAllAndWait();
    // Both entries read 5 and then 1234, so each shows the rise 1234 - 5 = +1229.
    count = 1234;
    RefreshAllAndWait();
    // 209 px is the default width the test name refers to.
    panel.resize(209, 600);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QTreeView *list = panel.tvVista();
    auto *delegate = qobject_cast<DirectoryDelegate *>(list->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // The viewport's width is the right edge that every drawn part must fit inside.
    const int right = list->viewport()->width();
    for (const char *name : {"Vista", "Short"}) {
        const QModelIndex entry = Named(list, name);
        ASSERT_TRUE(entry.isValid()) << name;
        // LaidOut returns the texts and rectangles the delegate would paint for the entry.
        const DirectoryDelegate::Caption c = delegate->LaidOut(list, entry);
        EXPECT_EQ(c.count, QStringLiteral("(1234)")) << name;
        EXPECT_EQ(c.rise, QStringLiteral("+1229")) << name;
        EXPECT_LE(c.countAt.right(), right) << name;
        EXPECT_LE(c.riseAt.right(), right) << name;
        EXPECT_LT(c.countAt.right(), c.riseAt.left()) << name << ": the rise comes after the count";
        // An ellipsis ends the drawn name only for the long entry; Short is drawn whole.
        EXPECT_EQ(c.name.endsWith(QChar(0x2026)), entry.data(DirectoryModel::NameRole).toString() == longName) << name;
    }
}

} // namespace
} // namespace ovtest
