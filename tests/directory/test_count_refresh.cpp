// The refresh threads against a real database file and pages from the loopback test server.

#include "directory/CountRefresh.h"
#include "settings/Codec.h"
#include "support/ProxyScope.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"
#include "tools/directory/DirectoryFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QScopeGuard>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

using namespace ov;

namespace {

// What a refresh posts, recorded from its own thread.
class Posts {
public:
    explicit Posts(TUpdateList *t)
    {
        QObject::connect(t, &TUpdateList::RefreshStarted, t, [this](int n) { Log(QStringLiteral("started %1").arg(n)); },
                         Qt::DirectConnection);
        // taken at once, as each is said: pages that end together on several threads come as one
        QObject::connect(t, &TUpdateList::ProgressDue, t, [this, t] {
            const TUpdateList::Progress p = t->TakeProgress();
            Log(QStringLiteral("status ") + p.caption);
            std::lock_guard lock(mutex_);
            ended_ += p.pages;
        }, Qt::DirectConnection);
        QObject::connect(t, &TUpdateList::PageFailed, t, [this](const PageReading &r) {
            Log(QStringLiteral("failed %1").arg(r.key));
        }, Qt::DirectConnection);
        QObject::connect(t, &TUpdateList::EntriesWritten, t, [this](const std::vector<EntryCounts> &entries) {
            for (const EntryCounts &entry : entries) {
                for (const PageReading &r : entry.pages) {
                    if (r.how == CountHealth::Reading::MarkerLost)
                        Log(QStringLiteral("lost %1").arg(r.key));
                    std::lock_guard lock(mutex_);
                    counts_[r.key] = r.count;
                }
                Log(QStringLiteral("done %1").arg(entry.key));
            }
        }, Qt::DirectConnection);
        QObject::connect(t, &TUpdateList::RefreshFinished, t, [this](int ok, int failed, bool stopped) {
            Log(QStringLiteral("finished %1 %2 %3").arg(ok).arg(failed).arg(QLatin1String(stopped ? "stopped" : "whole")));
        }, Qt::DirectConnection);
    }
    QStringList Events()
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::map<EntryKey, qint32> Counts()
    {
        std::lock_guard lock(mutex_);
        return counts_;
    }
    int Ended()
    {
        std::lock_guard lock(mutex_);
        return ended_;
    }

private:
    void Log(const QString &e)
    {
        std::lock_guard lock(mutex_);
        events_ << e;
    }
    std::mutex mutex_;
    QStringList events_;
    std::map<EntryKey, qint32> counts_;
    int ended_ = 0; // pages
};

QByteArray CountPage(int n)
{
    return ToGbk(QString::fromUtf16(u"<td class=\"tabletitle1\" title=\"总数\">&nbsp;")) + QByteArray::number(n)
         + "&nbsp;</td>";
}

void Finish(QThread *t)
{
    ASSERT_TRUE(t->wait(20000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class Refresh : public testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(app.File("data"));
        rows = {
            {11, 1, 0, QStringLiteral("VA"), Url("/va"), 0},   {21, 2, 0, QStringLiteral("VS1"), Url("/vs1"), 0},
            {22, 2, 0, QStringLiteral("VS2"), Url("/vs2"), 0}, {30, 11, 301, QStringLiteral("Cat"), Url("/cat"), 0},
            {31, 301, 0, QStringLiteral("C1"), Url("/c1"), 0}, {32, 301, 0, QStringLiteral("C2"), Url("/c2"), 0},
            {40, 11, 401, QStringLiteral("Lonely"), Url("/lonely"), 5},
            {50, 12, 501, QStringLiteral("Soft"), Url("/soft"), 0}, {51, 501, 0, QStringLiteral("S1"), Url("/s1"), 0},
        };
        tools::WriteDirectoryFile(app.File("data/Orvane.dat"), rows);
        // the plan the lists hand over: the top-level entries with children, in list order
        plan = {
            {VistaGroupKey(kVistaArticles), false, {{11, Url("/va"), QStringLiteral("VA(0)")}}},
            {VistaGroupKey(kVistaSoftware), false,
             {{21, Url("/vs1"), QStringLiteral("VS1(0)")}, {22, Url("/vs2"), QStringLiteral("VS2(0)")}}},
            {30, true, {{31, Url("/c1"), QStringLiteral("C1(0)")}, {32, Url("/c2"), QStringLiteral("C2(0)")}}},
            {50, true, {{51, Url("/s1"), QStringLiteral("S1(0)")}}},
        };
        ServePages(server);
    }

    static void ServePages(ovtest::TestServer &s)
    {
        for (const auto &[path, n] : std::map<std::string, int>{{"/va", 2}, {"/vs1", 5}, {"/vs2", 6}, {"/c1", 3},
                                                                 {"/c2", 4}, {"/s1", 9}, {"/cat", 70}})
            s.Serve(path, CountPage(n));
    }

    QString Url(const char *path) { return server.Url(QLatin1String(path)); }
    std::map<qint32, qint32> Counts()
    {
        std::map<qint32, qint32> counts;
        for (const TListNode &r : db.ReadAllRows())
            counts[r.id] = r.URLCount;
        return counts;
    }

    // Runs a full refresh to its end, recording what it posted.
    std::unique_ptr<Posts> Run(PageFetcher fetch, const std::function<void(TUpdateList *)> &whileRunning = {},
                               int perHost = 1)
    {
        auto *t = new TUpdateList(plan, db, std::move(fetch), perHost);
        auto posts = std::make_unique<Posts>(t);
        t->start();
        if (whileRunning)
            whileRunning(t);
        Finish(t);
        return posts;
    }

    ovtest::TestServer server;
    ovtest::TempDir app;
    TDM db{app.Path()};
    std::vector<TListNode> rows;
    std::vector<RefreshTop> plan;
};

TEST_F(Refresh, FullRefreshWritesChildCountsAndTheirSums)
{
    auto posts = Run(HttpPageFetcher());
    const std::map<EntryKey, qint32> shown = {{11, 2}, {21, 5}, {22, 6}, {31, 3}, {32, 4}, {51, 9}};
    EXPECT_EQ(posts->Counts(), shown) << "one reading per page; the sums are the lists' to make";
    const std::map<qint32, qint32> written = {{11, 2}, {21, 5}, {22, 6}, {30, 7}, {31, 3}, {32, 4}, {40, 5}, {50, 9}, {51, 9}};
    EXPECT_EQ(Counts(), written) << "no row for the Vista groups; the childless entry is left alone";
    QFile file(app.File("data/Orvane.dat"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(20).mid(18), QByteArray("\x01\x01")) << "the file ends the run with its rollback journal back";
    const QStringList events = posts->Events();
    EXPECT_EQ(events.first(), QStringLiteral("started 4"));
    EXPECT_EQ(events.last(), QStringLiteral("finished 4 0 whole"));
    EXPECT_TRUE(events.contains(QStringLiteral("status C1(0)"))) << "the status names the entry with its old count";
    EXPECT_EQ(events.filter(QStringLiteral("done ")), (QStringList{QStringLiteral("done -1"), QStringLiteral("done -2"),
                                                                    QStringLiteral("done 30"), QStringLiteral("done 50")}));
}

// A refresh that finds every count as the file holds it changes nothing in the file: no page is written,
// so the file's change counter stays; a count that moved is written as before.
TEST_F(Refresh, CountsFoundAsTheyWereLeaveTheFileAlone)
{
    const auto changeCounter = [this] {
        QFile file(app.File("data/Orvane.dat"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.read(28).mid(24);
    };
    Run(HttpPageFetcher());
    const QByteArray written = changeCounter();
    EXPECT_EQ(Run(HttpPageFetcher())->Events().last(), QStringLiteral("finished 4 0 whole"));
    EXPECT_EQ(changeCounter(), written) << "the same counts were written again";
    server.Serve("/c1-moved", CountPage(8));
    plan[2].children[0].address = Url("/c1-moved");
    Run(HttpPageFetcher());
    EXPECT_NE(changeCounter(), written);
    EXPECT_EQ(Counts().at(31), 8);
    EXPECT_EQ(Counts().at(30), 12);
}

// Counts the file refused, kept to be written later. Of two readings of one page, the one asked for later
// stays, whichever arrived first: among refusals, and against what a later refresh wrote meanwhile. A kept
// entry keeps its sum right beside the readings it gives way to.
TEST_F(Refresh, KeptCountsNeverOverwriteALaterReading)
{
    const auto reading = [](EntryKey key, qint32 n, quint64 stamp) {
        return PageReading{key, n, CountHealth::Reading::Good, stamp};
    };
    UnwrittenCounts kept;
    kept.KeepNewest({{30, {{31, 13}, {32, 14}, {30, 27}}, {reading(31, 13, 1), reading(32, 14, 2)}},
                    {50, {{51, 19}, {50, 19}}, {reading(51, 19, 3)}}});
    kept.KeepNewest({{32, {{32, 20}}, {reading(32, 20, 8)}}}); // a page refreshed alone later: its entry takes it
    kept.KeepNewest({{40, {{40, 15}}, {reading(40, 15, 4)}}});
    kept.KeepNewest({{22, {{22, 6}}, {reading(22, 6, 9)}}});
    // a walk that read 22 before the refresh above, refused after it
    kept.KeepNewest({{-2, {{21, 5}, {22, 7}}, {reading(21, 5, 5), reading(22, 7, 6)}}});
    // what later refreshes wrote meanwhile, as the lists show it; 31 was read before the kept reading
    const std::map<EntryKey, PageReading> shown = {{51, reading(51, 23, 10)}, {40, reading(40, 16, 11)}, {31, reading(31, 2, 0)}};
    db.SaveUrlCounts({{51, 23}, {40, 16}, {31, 2}});
    const std::vector<EntryCounts> written = kept.WriteTo(db, [&shown](EntryKey key) {
        const auto it = shown.find(key);
        return it == shown.end() ? PageReading{key} : it->second;
    });
    EXPECT_TRUE(kept.IsEmpty());
    std::map<EntryKey, std::vector<std::pair<EntryKey, qint32>>> posted;
    for (const EntryCounts &e : written)
        for (const PageReading &p : e.pages)
            posted[e.key].emplace_back(p.key, p.count);
    const std::map<EntryKey, std::vector<std::pair<EntryKey, qint32>>> expectedPosts = {
        {30, {{31, 13}, {32, 20}}}, {-2, {{21, 5}, {22, 6}}}};
    EXPECT_EQ(posted, expectedPosts) << "a page the file holds newer is not posted again; 40 is not written at all";
    EXPECT_EQ(written.size(), 3u) << "50 is written for its sum alone";
    const std::map<qint32, qint32> counts = {{11, 0}, {21, 5}, {22, 6}, {30, 33}, {31, 13}, {32, 20}, {40, 16}, {50, 23}, {51, 23}};
    EXPECT_EQ(Counts(), counts);
}

// The user's stop finishes the entry under way with all its children; the end of the program and the
// exchange of the database abort, and drop the entry under way whole.
TEST_F(Refresh, StopAndAbortDuringTheSecondVistaEntry)
{
    struct Case {
        const char *name;
        void (TUpdateList::*stop)();
        std::map<qint32, qint32> written;
        std::map<EntryKey, qint32> shown;
        QString finished;
    };
    const Case cases[] = {
        {"stop", &TUpdateList::StopRefresh, {{11, 2}, {21, 5}, {22, 6}}, {{11, 2}, {21, 5}, {22, 6}},
         QStringLiteral("finished 2 0 stopped")},
        {"abort", &TUpdateList::Abort, {{11, 2}}, {{11, 2}}, QStringLiteral("finished 1 0 stopped")},
    };
    for (const Case &c : cases) {
        db.Close();
        tools::WriteDirectoryFile(app.File("data/Orvane.dat"), rows);
        db.Reopen();
        std::atomic<TUpdateList *> refresh{nullptr};
        const PageFetcher http = HttpPageFetcher();
        PageFetcher stopping = [&](const QString &url, const std::atomic<bool> &abort) {
            if (url.endsWith(QStringLiteral("/vs1"))) {
                while (!refresh)
                    QThread::msleep(1);
                (refresh.load()->*c.stop)();
            }
            return http(url, abort);
        };
        auto posts = Run(stopping, [&](TUpdateList *t) { refresh = t; });
        std::map<qint32, qint32> expected = {{11, 0}, {21, 0}, {22, 0}, {30, 0}, {31, 0},
                                             {32, 0}, {40, 5}, {50, 0}, {51, 0}};
        for (const auto &[id, n] : c.written)
            expected[id] = n;
        EXPECT_EQ(Counts(), expected) << c.name;
        EXPECT_EQ(posts->Counts(), c.shown) << c.name;
        EXPECT_EQ(posts->Events().last(), c.finished) << c.name;
    }
}

// Through the program's own fetcher every page of an entry is in flight on the walk's thread: an abort
// ends the transfer that hangs there, and the entries read before it are written and posted.
TEST_F(Refresh, AnAbortEndsAHangingTransferOfTheProgramsFetcher)
{
    ovtest::TestServer hanging;
    hanging.Stall("/vs1");
    plan[1].children[0].address = hanging.Url(QStringLiteral("/vs1"));
    auto posts = Run(HttpPageFetcher(), [&](TUpdateList *t) {
        EXPECT_TRUE(ovtest::WaitUntil([&] { return hanging.Requests() > 0; }, 15000));
        t->Abort();
    });
    EXPECT_EQ(posts->Counts(), (std::map<EntryKey, qint32>{{11, 2}}));
    EXPECT_EQ(Counts().at(11), 2);
    EXPECT_EQ(Counts().at(22), 0) << "the entry under way is dropped whole";
    EXPECT_EQ(posts->Events().last(), QStringLiteral("finished 1 0 stopped"));
}

// A host goes on to the pages of later entries while another host still serves an earlier one: a hanging
// server holds up only its own pages. What is kept stays in the plan's order: while the first entry is
// not read, nothing after it is written.
TEST_F(Refresh, AHostGoesOnToLaterEntriesWhileAnotherHangs)
{
    ovtest::TestServer hanging;
    hanging.Stall("/va");
    plan[0].children[0].address = hanging.Url(QStringLiteral("/va"));
    auto posts = Run(HttpPageFetcher(), [&](TUpdateList *t) {
        EXPECT_TRUE(ovtest::WaitUntil([&] { return server.Hits() == 5; }, 15000))
            << "the pages of the other host were read while the first hung: " << server.Hits();
        EXPECT_EQ(hanging.Requests(), 1) << "the hanging page was asked for first";
        t->Abort();
    });
    EXPECT_TRUE(posts->Counts().empty());
    EXPECT_EQ(Counts().at(21), 0);
    EXPECT_EQ(Counts().at(30), 0);
    EXPECT_EQ(posts->Events().last(), QStringLiteral("finished 0 0 stopped"));
}

// The user stops while the first entry is read and a page of a later one hangs: once the first entry is
// in, nothing more can be kept, and the hanging page is cut rather than waited for.
TEST_F(Refresh, AStopCutsAHangingPageOfAnEntryItLeavesOut)
{
    ovtest::TestServer held, hanging;
    held.Hold("/va", CountPage(2));
    hanging.Stall("/c1");
    plan[0].children[0].address = held.Url(QStringLiteral("/va"));
    plan[2].children[0].address = hanging.Url(QStringLiteral("/c1"));
    auto *t = new TUpdateList(plan, db, HttpPageFetcher(60), 1);
    auto posts = std::make_unique<Posts>(t);
    t->start();
    ASSERT_TRUE(ovtest::WaitUntil([&] { return held.Requests() == 1 && hanging.Requests() == 1; }, 15000));
    t->StopRefresh();
    held.Release();
    EXPECT_TRUE(t->wait(15000)) << "the walk waited for a page it would not keep";
    Finish(t);
    EXPECT_EQ(posts->Counts(), (std::map<EntryKey, qint32>{{11, 2}}));
    EXPECT_EQ(posts->Events().last(), QStringLiteral("finished 1 0 stopped"));
}

TEST_F(Refresh, AFailedFirstFetchEndsTheRefreshWithNothingChanged)
{
    struct Fault {
        const char *name;
        std::function<void(ovtest::TestServer &)> make;
    };
    const Fault faults[] = {
        {"status 404", [](ovtest::TestServer &s) { s.Fail("/va", 404); }},
        {"dropped connection", [](ovtest::TestServer &s) { s.DropHalfway("/va", QByteArray(4000, 'x')); }},
        {"stalled server", [](ovtest::TestServer &s) { s.Stall("/va"); }},
    };
    for (const Fault &f : faults) {
        ovtest::TestServer faulty;
        f.make(faulty);
        plan[0].children[0].address = faulty.Url(QStringLiteral("/va"));
        auto posts = Run(HttpPageFetcher(1));
        EXPECT_TRUE(posts->Counts().empty()) << f.name;
        // the other server's pages may be read meanwhile; nothing of them is kept
        QStringList events = posts->Events();
        events.removeIf([](const QString &e) { return e.startsWith(QStringLiteral("status ")); });
        EXPECT_EQ(events, (QStringList{QStringLiteral("started 4"), QStringLiteral("failed 11"),
                                                QStringLiteral("finished 0 1 whole")}))
            << f.name << ": the page that ended the walk is told";
        EXPECT_EQ(Counts().at(11), 0) << f.name;
    }
}

// A fetch that fails after another of the same entry succeeded leaves that entry's rows as they were.
TEST_F(Refresh, AnEntryIsWrittenWholeOrNotAtAll)
{
    plan[2].children[1].address = Url("/missing");
    server.Fail("/missing", 500);
    auto posts = Run(HttpPageFetcher(1));
    const auto counts = Counts();
    EXPECT_EQ(counts.at(31), 0) << "C1 was read, but its entry did not end";
    EXPECT_EQ(counts.at(30), 0);
    EXPECT_EQ(counts.at(22), 6) << "the entries before it stay written";
    EXPECT_EQ(posts->Counts().count(31), 0u);
    EXPECT_EQ(posts->Events().last(), QStringLiteral("finished 2 1 whole"));
}

// Several pages of one host at once give what fetching them one after another gives: the same counts
// posted, rows written, pages reported lost or failed, and the same end; never more at once than allowed.
TEST_F(Refresh, PagesFetchedSeveralAtOnceGiveTheOutcomeOfTheSequentialOrder)
{
    ovtest::TestServer other;
    for (const auto &[path, n] : std::map<std::string, int>{{"/vs2", 6}, {"/c2", 4}})
        other.Serve(path, CountPage(n));
    other.Serve("/s1", "<html>no count here</html>");
    plan[1].children[1].address = other.Url(QStringLiteral("/vs2"));
    plan[2].children[1].address = other.Url(QStringLiteral("/c2"));
    plan[3].children[0].address = other.Url(QStringLiteral("/s1"));
    plan[2].children.push_back({40, Url("/c1"), QStringLiteral("Lonely(5)")}); // two of each host under Cat
    plan[2].children.push_back({50, other.Url(QStringLiteral("/c2")), QStringLiteral("Soft(0)")});

    struct Case {
        const char *name;
        std::function<void()> make;
        QString end;
    };
    const Case cases[] = {
        {"every page read", [] {}, QStringLiteral("finished 4 0 whole")},
        {"a page of the second host fails", [&] {
             other.Fail("/gone", 500);
             plan[2].children[3].address = other.Url(QStringLiteral("/gone"));
         }, QStringLiteral("finished 2 1 whole")},
    };
    for (const Case &c : cases) {
        c.make();
        std::map<int, std::tuple<std::map<EntryKey, qint32>, std::map<qint32, qint32>, QStringList, int>> outcome;
        for (const int perHost : {1, 4}) {
            db.Close();
            tools::WriteDirectoryFile(app.File("data/Orvane.dat"), rows);
            db.Reopen();
            std::mutex mutex;
            std::map<QString, int> inFlight, most; // by host
            std::condition_variable met;
            const PageFetcher http = HttpPageFetcher(5);
            auto fetch = [&](const QString &url, const std::atomic<bool> &abort) {
                const QString host = QUrl(url).authority();
                {
                    std::unique_lock lock(mutex);
                    most[host] = std::max(most[host], ++inFlight[host]);
                    met.notify_all();
                    // wait a while for a sibling, so fetches that may overlap do
                    met.wait_for(lock, std::chrono::milliseconds(perHost > 1 ? 300 : 0),
                                 [&] { return inFlight[host] >= 2; });
                }
                auto done = qScopeGuard([&] {
                    std::lock_guard lock(mutex);
                    --inFlight[host];
                });
                return http(url, abort);
            };
            auto posts = Run(fetch, {}, perHost);
            QStringList events = posts->Events();
            for (const QString &e : events.filter(QStringLiteral("status ")))
                events.removeOne(e);
            const bool whole = c.end.startsWith(QStringLiteral("finished 4"));
            // after a failure, pages not yet asked for are left alone, so fewer may have ended
            outcome[perHost] = {posts->Counts(), Counts(), events, whole ? posts->Ended() : 0};
            if (whole) {
                EXPECT_TRUE(events.contains(QStringLiteral("lost 51"))) << "a page without the marker is told";
                size_t pages = 0;
                for (const RefreshTop &top : plan)
                    pages += top.children.size();
                EXPECT_EQ(posts->Ended(), static_cast<int>(pages)) << c.name << ": every page's end is counted";
            }
            for (const auto &[host, n] : most)
                EXPECT_LE(n, perHost) << c.name;
            if (perHost > 1) {
                EXPECT_GE(most[other.Url(QString()).mid(7)], 2) << c.name << ": pages of a host were fetched at once";
            }
        }
        EXPECT_EQ(outcome[4], outcome[1]) << c.name;
        EXPECT_EQ(std::get<2>(outcome[1]).last(), c.end) << c.name;
    }
}

// The pages of a walk come over as many connections as pages are fetched at once, kept from one entry
// to the next, and a second walk has the same outcome.
TEST_F(Refresh, AWalkKeepsItsConnections)
{
    for (RefreshTop &top : plan)
        while (top.children.size() < 6)
            top.children.push_back(top.children.front());
    for (const int perHost : {1, 3}) {
        ovtest::TestServer pages;
        ServePages(pages);
        for (RefreshTop &top : plan)
            for (RefreshChild &child : top.children)
                child.address = pages.Url(QUrl(child.address).path());
        const auto first = Run(HttpPageFetcher(), {}, perHost)->Counts();
        EXPECT_EQ(pages.Requests(), 24) << perHost;
        EXPECT_LE(pages.Connections(), perHost) << "24 pages at most " << perHost << " at once";
        EXPECT_EQ(Run(HttpPageFetcher(), {}, perHost)->Counts(), first);
        EXPECT_EQ(pages.Requests(), 48);
    }
}

// Each host of an entry has its own workers: pages of three hosts are read at the same time, at most
// `perHost` of each.
TEST_F(Refresh, HostsAreReadSideBySide)
{
    for (const int perHost : {1, 2}) {
        RefreshTop top{30, true, {}};
        for (const char *host : {"a", "b", "c"})
            for (int p = 0; p < 4; ++p)
                top.children.push_back({31, QStringLiteral("http://%1:1/p%2").arg(QLatin1String(host)).arg(p), {}});
        plan = {top};
        std::mutex mutex;
        std::condition_variable met;
        std::map<QString, int> inFlight, most;
        int hostsMost = 0;
        auto fetch = [&](const QString &url, const std::atomic<bool> &) {
            const QString host = QUrl(url).host();
            std::unique_lock lock(mutex);
            most[host] = std::max(most[host], ++inFlight[host]);
            auto hosts = [&] { return std::count_if(inFlight.begin(), inFlight.end(), [](auto &h) { return h.second > 0; }); };
            hostsMost = std::max(hostsMost, static_cast<int>(hosts()));
            met.notify_all();
            met.wait_for(lock, std::chrono::seconds(2), [&] { return hostsMost == 3; }); // until the hosts met once
            --inFlight[host];
            return ReadPage(CountPage(1));
        };
        Run(fetch, {}, perHost);
        EXPECT_EQ(hostsMost, 3) << perHost;
        for (const auto &[host, n] : most)
            EXPECT_LE(n, perHost) << host.toStdString();
    }
}

TEST_F(Refresh, SingleRefreshesRunSideBySide)
{
    std::mutex mutex;
    std::map<EntryKey, qint32> shown;
    std::vector<TUpdateUrl *> running;
    const std::pair<EntryKey, QString> entries[] = {
        {11, Url("/va")}, {30, Url("/cat")}, {51, Url("/s1")},
        {VistaGroupKey(kVistaSoftware), QString()}, // a Vista group: no row, nothing fetched or written
    };
    for (const auto &[key, address] : entries) {
        auto *t = new TUpdateUrl(db, HttpPageFetcher(), key, address);
        QObject::connect(t, &TUpdateUrl::PageRead, t, [&](const PageReading &r) {
            std::lock_guard lock(mutex);
            shown[r.key] = r.count;
        }, Qt::DirectConnection);
        t->start();
        running.push_back(t);
    }
    for (TUpdateUrl *t : running)
        Finish(t);
    EXPECT_EQ(shown, (std::map<EntryKey, qint32>{{11, 2}, {30, 70}, {51, 9}}))
        << "a single refresh counts the category's own page";
    const auto counts = Counts();
    EXPECT_EQ(counts.at(11), 2);
    EXPECT_EQ(counts.at(30), 70);
    EXPECT_EQ(counts.at(51), 9);
    EXPECT_EQ(counts.at(31), 0) << "the children are left alone";
}

} // namespace

// A count refresh asks for its listing pages through the network profile's proxy, and with "no
// proxy" straight from their server.
TEST_F(Refresh, ListingPagesFollowTheNetworkProfile)
{
    for (const bool viaProxy : {true, false}) {
        ovtest::TempDir proxyFolder;
        ovtest::TinyProxy proxy(proxyFolder.Path());
        ovtest::ProxyScope profile(viaProxy ? ovtest::ProxyScope::Through(proxy) : ovtest::ProxyScope::Direct());
        const auto posts = Run(HttpPageFetcher());
        EXPECT_EQ(posts->Events().last(), QStringLiteral("finished 4 0 whole")) << viaProxy;
        for (const char *path : {"/va", "/vs1", "/vs2", "/c1", "/c2", "/s1"})
            EXPECT_EQ(proxy.Carried(Url(path) + QStringLiteral(" ")), viaProxy) << path;
        if (!viaProxy) {
            EXPECT_TRUE(proxy.Requests().isEmpty());
        }
    }
}
