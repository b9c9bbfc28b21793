// The refresh threads against a real database file and pages from the loopback test server.

#include "Codec.h"
#include "CountRefresh.h"
#include "DirectoryFile.h"
#include "TempDir.h"
#include "TestServer.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

using namespace ov;

namespace {

// The three lists as plain data, safe to use from the refresh thread.
class FakeLists : public IRefreshTarget {
public:
    struct Entry {
        QString caption, address, id;
        std::vector<int> children; // indices into entries
    };

    int Add(int list, int parent, const QString &caption, const QString &address, const QString &id)
    {
        std::lock_guard lock(mutex_);
        entries.push_back(Entry{caption, address, id, {}});
        const int i = static_cast<int>(entries.size()) - 1;
        if (parent < 0)
            tops[static_cast<size_t>(list)].push_back(i);
        else
            entries[static_cast<size_t>(parent)].children.push_back(i);
        return i;
    }
    QString CaptionOf(int i)
    {
        std::lock_guard lock(mutex_);
        return entries[static_cast<size_t>(i)].caption;
    }
    static EntryHandle H(int i) { return static_cast<EntryHandle>(i + 1); }

    int TopLevelCount(int list) override { std::lock_guard l(mutex_); return static_cast<int>(tops[static_cast<size_t>(list)].size()); }
    EntryHandle TopLevel(int list, int i) override { std::lock_guard l(mutex_); return H(tops[static_cast<size_t>(list)][static_cast<size_t>(i)]); }
    int ChildCount(EntryHandle e) override { std::lock_guard l(mutex_); return static_cast<int>(At(e).children.size()); }
    EntryHandle Child(EntryHandle e, int i) override { std::lock_guard l(mutex_); return H(At(e).children[static_cast<size_t>(i)]); }
    QString Caption(EntryHandle e) override { std::lock_guard l(mutex_); return At(e).caption; }
    QString Address(EntryHandle e) override { std::lock_guard l(mutex_); return At(e).address; }
    QString RowId(EntryHandle e) override { std::lock_guard l(mutex_); return At(e).id; }
    void SetCaption(EntryHandle e, const QString &c) override { std::lock_guard l(mutex_); At(e).caption = c; }
    void FullRefreshStarted() override { Log(QStringLiteral("started")); }
    void ShowUpdateInfo(const QString &s) override { Log(QStringLiteral("status ") + s); }
    void FullRefreshEnded() override { Log(QStringLiteral("ended")); }
    void SingleRefreshStarted() override { Log(QStringLiteral("single started")); }
    void SingleRefreshEnded() override { Log(QStringLiteral("single ended")); }

    QStringList Events()
    {
        std::lock_guard lock(mutex_);
        return events;
    }

private:
    Entry &At(EntryHandle e) { return entries[static_cast<size_t>(e - 1)]; }
    void Log(const QString &s)
    {
        std::lock_guard lock(mutex_);
        events << s;
    }

    std::mutex mutex_;
    std::vector<Entry> entries;
    std::array<std::vector<int>, 3> tops;
    QStringList events;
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
        const std::vector<TListNode> rows = {
            {11, 1, 0, QStringLiteral("VA"), Url("/va"), 0},   {21, 2, 0, QStringLiteral("VS1"), Url("/vs1"), 0},
            {22, 2, 0, QStringLiteral("VS2"), Url("/vs2"), 0}, {30, 11, 301, QStringLiteral("Cat"), Url("/cat"), 0},
            {31, 301, 0, QStringLiteral("C1"), Url("/c1"), 0}, {32, 301, 0, QStringLiteral("C2"), Url("/c2"), 0},
            {40, 11, 401, QStringLiteral("Lonely"), Url("/lonely"), 5},
            {50, 12, 501, QStringLiteral("Soft"), Url("/soft"), 0}, {51, 501, 0, QStringLiteral("S1"), Url("/s1"), 0},
        };
        tools::WriteDirectoryFile(app.File("data/Orvane.dat"), rows);
        vistaArticles = lists->Add(0, -1, QString::fromUtf16(u"文章(0)"), {}, {});
        va = lists->Add(0, vistaArticles, QStringLiteral("VA(0)"), Url("/va"), QStringLiteral("11"));
        vistaSoftware = lists->Add(0, -1, QString::fromUtf16(u"软件(0)"), {}, {});
        vs1 = lists->Add(0, vistaSoftware, QStringLiteral("VS1(0)"), Url("/vs1"), QStringLiteral("21"));
        vs2 = lists->Add(0, vistaSoftware, QStringLiteral("VS2(0)"), Url("/vs2"), QStringLiteral("22"));
        cat = lists->Add(1, -1, QStringLiteral("Cat(0)"), Url("/cat"), QStringLiteral("30"));
        c1 = lists->Add(1, cat, QStringLiteral("C1(0)"), Url("/c1"), QStringLiteral("31"));
        c2 = lists->Add(1, cat, QStringLiteral("C2(0)"), Url("/c2"), QStringLiteral("32"));
        lonely = lists->Add(1, -1, QStringLiteral("Lonely(5)"), Url("/lonely"), QStringLiteral("40"));
        soft = lists->Add(2, -1, QStringLiteral("Soft(0)"), Url("/soft"), QStringLiteral("50"));
        s1 = lists->Add(2, soft, QStringLiteral("S1(0)"), Url("/s1"), QStringLiteral("51"));
        for (const auto &[path, n] : std::map<std::string, int>{{"/va", 2}, {"/vs1", 5}, {"/vs2", 6}, {"/c1", 3},
                                                                 {"/c2", 4}, {"/s1", 9}, {"/cat", 70}})
            server.Serve(path, CountPage(n));
    }

    QString Url(const char *path) { return server.Url(QLatin1String(path)); }
    std::map<qint32, qint32> Counts()
    {
        std::map<qint32, qint32> counts;
        for (const TListNode &r : db.ReadAllRows())
            counts[r.id] = r.URLCount;
        return counts;
    }

    ovtest::TestServer server;
    ovtest::TempDir app;
    TDM db{app.Path()};
    std::shared_ptr<FakeLists> lists = std::make_shared<FakeLists>();
    int vistaArticles, va, vistaSoftware, vs1, vs2, cat, c1, c2, lonely, soft, s1;
};

TEST_F(Refresh, FullRefreshWritesChildCountsAndTheirSums)
{
    Finish(TUpdateList::Start(lists, db, HttpPageFetcher()));
    EXPECT_EQ(lists->CaptionOf(c1), QStringLiteral("C1(3)"));
    EXPECT_EQ(lists->CaptionOf(c2), QStringLiteral("C2(4)"));
    EXPECT_EQ(lists->CaptionOf(cat), QStringLiteral("Cat(7)")) << "a category shows the sum, not its own page";
    EXPECT_EQ(lists->CaptionOf(vistaSoftware), QString::fromUtf16(u"软件(11)"));
    EXPECT_EQ(lists->CaptionOf(lonely), QStringLiteral("Lonely(5)")) << "a childless entry is skipped";
    const std::map<qint32, qint32> expected = {{11, 2}, {21, 5}, {22, 6}, {30, 7}, {31, 3}, {32, 4}, {40, 5}, {50, 9}, {51, 9}};
    EXPECT_EQ(Counts(), expected);
    const QStringList events = lists->Events();
    EXPECT_EQ(events.first(), QStringLiteral("started"));
    EXPECT_EQ(events.last(), QStringLiteral("ended"));
    EXPECT_TRUE(events.contains(QStringLiteral("status C1(0)"))) << "the status names the entry with its old count";
}

TEST_F(Refresh, StopDuringTheSecondVistaEntryTouchesNothingAfterIt)
{
    std::atomic<TUpdateList *> refresh{nullptr};
    const PageFetcher http = HttpPageFetcher();
    PageFetcher stopping = [&](const QString &url, const std::atomic<bool> &abort) {
        if (url.endsWith(QStringLiteral("/vs1")))
            refresh.load()->StopRefresh();
        return http(url, abort);
    };
    TUpdateList *t = TUpdateList::Start(lists, db, stopping);
    refresh = t;
    Finish(t);
    for (int untouched : {cat, c1, c2, soft, s1})
        EXPECT_TRUE(lists->CaptionOf(untouched).endsWith(QStringLiteral("(0)"))) << lists->CaptionOf(untouched).toStdString();
    const auto counts = Counts();
    for (qint32 id : {30, 31, 32, 50, 51})
        EXPECT_EQ(counts.at(id), 0) << id;
    EXPECT_EQ(lists->CaptionOf(va), QStringLiteral("VA(2)")) << "the entry before the stop was done";
    EXPECT_EQ(lists->Events().last(), QStringLiteral("ended"));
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
        auto local = std::make_shared<FakeLists>();
        const int group = local->Add(0, -1, QString::fromUtf16(u"文章(0)"), {}, {});
        const int entry = local->Add(0, group, QStringLiteral("VA(0)"), faulty.Url(QStringLiteral("/va")), QStringLiteral("11"));
        local->Add(1, -1, QStringLiteral("Cat(0)"), Url("/cat"), QStringLiteral("30"));
        Finish(TUpdateList::Start(local, db, HttpPageFetcher(1)));
        EXPECT_EQ(local->CaptionOf(entry), QStringLiteral("VA(0)")) << f.name;
        EXPECT_EQ(local->CaptionOf(group), QString::fromUtf16(u"文章(0)")) << f.name;
        EXPECT_EQ(local->Events(), (QStringList{QStringLiteral("started"), QStringLiteral("ended")})) << f.name;
        EXPECT_EQ(Counts().at(11), 0) << f.name;
    }
}

TEST_F(Refresh, SingleRefreshesRunSideBySide)
{
    std::vector<TUpdateUrl *> running;
    for (int entry : {va, cat, s1})
        running.push_back(TUpdateUrl::Start(lists, db, HttpPageFetcher(), lists->Address(FakeLists::H(entry)),
                                            FakeLists::H(entry)));
    // a Vista group has no address and no row: it fetches and changes nothing
    running.push_back(TUpdateUrl::Start(lists, db, HttpPageFetcher(), QString(), FakeLists::H(vistaSoftware)));
    for (TUpdateUrl *t : running)
        Finish(t);
    EXPECT_EQ(lists->CaptionOf(va), QStringLiteral("VA(2)"));
    EXPECT_EQ(lists->CaptionOf(cat), QStringLiteral("Cat(70)")) << "a single refresh counts the category's own page";
    EXPECT_EQ(lists->CaptionOf(s1), QStringLiteral("S1(9)"));
    EXPECT_EQ(lists->CaptionOf(vistaSoftware), QString::fromUtf16(u"软件(0)"));
    EXPECT_EQ(lists->CaptionOf(c1), QStringLiteral("C1(0)")) << "the children are left alone";
    const auto counts = Counts();
    EXPECT_EQ(counts.at(11), 2);
    EXPECT_EQ(counts.at(30), 70);
    EXPECT_EQ(counts.at(51), 9);
    EXPECT_EQ(lists->Events().count(QStringLiteral("single started")), 4);
    EXPECT_EQ(lists->Events().count(QStringLiteral("single ended")), 4);
}

} // namespace
