// The directory lists' count writes under write faults that libfiu makes in the system's own calls: the
// counts a refresh of every entry or of one writes into the directory, and the count store saved after
// them. The file stays as it was, the log names it, the lists report the failure once for the window to
// tell, what was read is written once the disk takes writes again, and the next refresh writes as usual.

#include "directory/DirectoryPanelFixture.h"
#include "support/Faults.h"
#include "support/LogCapture.h"

#include <iconv.h>

namespace ovtest {
namespace {

const QByteArray kPage = "<td class=\"tabletitle1\" title=\"\xD7\xDC\xCA\xFD\">&nbsp;21&nbsp;";
const QByteArray kStore = "2\t4\t2026-12-01T10:00:00\t0\t4\n";

// The character-set modules of the pages' decoding, loaded before any walk and kept for a whole test.
// glibc loads them on a conversion's first use (and again after dropping them) under the dynamic loader's
// lock, and an allocation made meanwhile waits for libfiu's lock, which a wrapped call on another thread
// can hold while it waits for the loader's: the test would hang, not fail.
struct ModulesKept {
    iconv_t toGbk = iconv_open("CP936", "UTF-32LE"), fromGbk = iconv_open("UTF-8", "CP936");
    ModulesKept() = default;
    ModulesKept(const ModulesKept &) = delete;
    ModulesKept &operator=(const ModulesKept &) = delete;
    ~ModulesKept()
    {
        iconv_close(toGbk);
        iconv_close(fromGbk);
    }
};

bool OnThreadOf(const QMetaObject &kind) { return QThread::currentThread()->metaObject()->inherits(&kind); }

// Two categories of one page each: Cat with A, Cat2 with C.
std::vector<TListNode> TwoCategories()
{
    return {{1, kArticleCategories, 300, QStringLiteral("Cat"), QStringLiteral("http://s/c1"), 9},
            {2, 300, 0, QStringLiteral("A"), QStringLiteral("http://s/a"), 4},
            {4, kArticleCategories, 301, QStringLiteral("Cat2"), QStringLiteral("http://s/c2"), 9},
            {5, 301, 0, QStringLiteral("C"), QStringLiteral("http://s/c"), 4}};
}

// Every page says kPage; C's ends only once `released` says so (at most 15 s).
PageFetcher HoldingC(std::function<bool()> released)
{
    return [released = std::move(released)](const QString &url, const std::atomic<bool> &) {
        if (url.endsWith(QStringLiteral("/c")))
            for (int ms = 0; !released() && ms < 15000; ++ms)
                QThread::msleep(1);
        return ReadPage(kPage);
    };
}

// A category of two pages, A and B.
std::vector<TListNode> CategoryOfTwo()
{
    return {{1, kArticleCategories, 300, QStringLiteral("Cat"), QStringLiteral("http://s/c"), 9},
            {2, 300, 0, QStringLiteral("A"), QStringLiteral("http://s/a"), 4},
            {3, 300, 1, QStringLiteral("B"), QStringLiteral("http://s/b"), 5}};
}

TEST_F(Directory, CountsThatCannotBeWrittenLeaveTheFileAndAreReportedOnce)
{
    ASSERT_TRUE(FaultsAvailable());
    const ModulesKept kept;
    std::atomic<int> fetched{0};
    panel.SetPageFetcher([&fetched](const QString &, const std::atomic<bool> &) {
        ++fetched;
        return ReadPage(kPage);
    });
    const std::vector<TListNode> rows = CategoryOfTwo();
    const struct {
        const char *write;
        Fault fault;
        bool single; // one entry's refresh, else every entry's
        std::function<bool()> onThread;
        const char *kept; // the file that stays as it was, and that the log names
    } cases[] = {
        {"a refresh of every entry writes its counts", Fault::NoSpace, false,
         [] { return OnThreadOf(TUpdateList::staticMetaObject); }, "data/Orvane.dat"},
        {"a refresh of one entry writes its count", Fault::IoError, true,
         [] { return OnThreadOf(TUpdateUrl::staticMetaObject); }, "data/Orvane.dat"},
        // the store is saved on a worker of the lists: every thread but the refresh's
        {"the count store is saved after a refresh", Fault::NoQuota, false,
         [] { return !OnThreadOf(TUpdateList::staticMetaObject); }, "data/CountHealth.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.write);
        QDir().mkpath(app.File("data"));
        WriteAll(app.File("data/CountHealth.txt"), kStore);
        Load(rows);
        const QByteArray keptBefore = ReadAll(app.File(c.kept));
        auto refresh = [&] {
            if (c.single) {
                panel.tvArticle()->setCurrentIndex(panel.Model().IndexOf(2));
                panel.RefreshFocused();
            } else {
                panel.RefreshAll();
            }
            EXPECT_TRUE(WaitUntil([&] { return !panel.AnyRefreshRunning(); }, 15000));
        };
        QSignalSpy refused(&panel, &DirectoryPanel::WriteRefused);
        LogCapture log;
        {
            const InjectedFault injected(c.fault, c.onThread);
            refresh();
            EXPECT_TRUE(WaitUntil([&] { return refused.count() > 0; }, 15000));
            EXPECT_GT(injected.Hits(), 0);
        }
        EXPECT_EQ(ReadAll(app.File(c.kept)), keptBefore);
        ASSERT_EQ(refused.count(), 1);
        // a full disk or quota is space to free, not a folder to fix: the window says which
        EXPECT_EQ(refused.at(0).at(0).toBool(), c.fault == Fault::NoSpace || c.fault == Fault::NoQuota);
        EXPECT_TRUE(LogCapture::Text().contains(app.File(c.kept))) << LogCapture::Text().toStdString();
        // the disk takes writes again: what was read is written and shown, without fetching it again
        const int fetches = fetched;
        EXPECT_TRUE(panel.WriteLostCounts());
        EXPECT_EQ(fetched, fetches);
        EXPECT_EQ(TDM(app.Path()).ReadAllRows().at(1).URLCount, 21);
        EXPECT_EQ(panel.Model().IndexOf(2).data(DirectoryModel::CountRole).toInt(), 21);
        EXPECT_NE(ReadAll(app.File("data/CountHealth.txt")), kStore);
        if (c.kept == QStringLiteral("data/Orvane.dat")) {
            // the refresh's line, which said nothing was refreshed, gives way to what was written now
            const int pages = c.single ? 1 : 2;
            EXPECT_TRUE(status.text().contains(QString::fromUtf16(u"已补存 %1 项").arg(pages)))
                << status.text().toStdString();
        }
        // and the next refresh writes as usual
        refresh();
        EXPECT_EQ(TDM(app.Path()).ReadAllRows().at(1).URLCount, 21);
        DeliverPosted(); // a refusal posted meanwhile would be counted now
        EXPECT_EQ(refused.count(), 1);
    }
}

// A walk whose write the file refused ends there: pages that end later are neither kept nor written, so
// the refusal is said once.
TEST_F(Directory, AWalkEndsAtItsFirstRefusedWrite)
{
    ASSERT_TRUE(FaultsAvailable());
    const ModulesKept kept;
    QSignalSpy refused(&panel, &DirectoryPanel::WriteRefused);
    std::atomic<bool> refusedSeen{false};
    QObject::connect(&panel, &DirectoryPanel::WriteRefused, [&refusedSeen] { refusedSeen = true; });
    panel.SetPageFetcher(HoldingC([&refusedSeen] { return refusedSeen.load(); })); // the second entry's
    QDir().mkpath(app.File("data"));
    Load(TwoCategories());
    LogCapture log;
    {
        const InjectedFault injected(Fault::NoSpace, [] { return OnThreadOf(TUpdateList::staticMetaObject); });
        panel.RefreshAll();
        ASSERT_TRUE(WaitUntil([&] { return refused.count() > 0 && !panel.AnyRefreshRunning(); }, 15000));
    }
    DeliverPosted();
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(LogCapture::Text().count(QStringLiteral("cannot be written")), 1) << LogCapture::Text().toStdString();
}

// Kept counts written later correct the line of the refresh that could not write them, and no other: a
// refresh that wrote in between keeps its own line.
TEST_F(Directory, KeptCountsWrittenLaterLeaveTheLineOfALaterRefresh)
{
    ASSERT_TRUE(FaultsAvailable());
    const ModulesKept kept;
    panel.SetPageFetcher([](const QString &, const std::atomic<bool> &) { return ReadPage(kPage); });
    QDir().mkpath(app.File("data"));
    Load(CategoryOfTwo());
    QSignalSpy refused(&panel, &DirectoryPanel::WriteRefused);
    {
        const InjectedFault injected(Fault::NoSpace, [] { return OnThreadOf(TUpdateList::staticMetaObject); });
        panel.RefreshAll();
        ASSERT_TRUE(WaitUntil([&] { return refused.count() > 0 && !panel.AnyRefreshRunning(); }, 15000));
    }
    // the category's own page, read alone: it writes its own count, and leaves its pages' kept
    panel.tvArticle()->setCurrentIndex(panel.Model().IndexOf(1));
    panel.RefreshFocused();
    ASSERT_TRUE(WaitUntil([&] { return !panel.AnyRefreshRunning() && status.text().contains(QStringLiteral("Cat")); }, 15000))
        << status.text().toStdString();
    const QString line = status.text();
    EXPECT_TRUE(panel.WriteLostCounts());
    EXPECT_EQ(TDM(app.Path()).ReadAllRows().at(1).URLCount, 21) << "the kept page was written";
    EXPECT_EQ(status.text(), line);
}

// ... and whichever refresh ended in between, the line of the one that kept them gives way: here one
// entry's refresh ends after the full refresh's write was refused and before its end line.
TEST_F(Directory, KeptCountsCorrectTheLineOfTheRefreshThatKeptThem)
{
    ASSERT_TRUE(FaultsAvailable());
    const ModulesKept kept;
    std::atomic<bool> refusedSeen{false}, singleShown{false};
    QObject::connect(&panel, &DirectoryPanel::WriteRefused, [&refusedSeen] { refusedSeen = true; });
    panel.SetPageFetcher(HoldingC([&] { return refusedSeen && singleShown; }));
    QDir().mkpath(app.File("data"));
    std::vector<TListNode> rows = TwoCategories();
    rows.push_back({6, kArticleCategories, 302, QStringLiteral("Solo"), QStringLiteral("http://s/solo"), 1});
    Load(rows);
    {
        const InjectedFault injected(Fault::NoSpace, [] { return OnThreadOf(TUpdateList::staticMetaObject); });
        panel.RefreshAll();
        ASSERT_TRUE(WaitUntil([&] { return refusedSeen.load(); }, 15000));
        panel.tvArticle()->setCurrentIndex(panel.Model().IndexOf(6));
        panel.RefreshFocused();
        ASSERT_TRUE(WaitUntil([&] { return status.text().contains(QStringLiteral("Solo(21)")); }, 15000))
            << status.text().toStdString();
        singleShown = true;
        ASSERT_TRUE(WaitUntil([&] { return !panel.AnyRefreshRunning(); }, 15000));
    }
    EXPECT_TRUE(panel.WriteLostCounts());
    EXPECT_TRUE(status.text().contains(QString::fromUtf16(u"已补存 1 项"))) << status.text().toStdString();
}

// A count kept after a refused write of one entry, and a full refresh that writes a newer count of the
// same entry before the folder is said to take writes again: the newer count stays.
TEST_F(Directory, AKeptCountNeverOverwritesANewerOne)
{
    ASSERT_TRUE(FaultsAvailable());
    const ModulesKept kept;
    std::atomic<int> served{21};
    panel.SetPageFetcher([&served](const QString &, const std::atomic<bool> &) {
        return ReadPage("<td class=\"tabletitle1\" title=\"\xD7\xDC\xCA\xFD\">&nbsp;" + QByteArray::number(served.load()) + "&nbsp;");
    });
    QDir().mkpath(app.File("data"));
    Load({{1, kArticleCategories, 300, QStringLiteral("Cat"), QStringLiteral("http://s/c"), 9},
          {2, 300, 0, QStringLiteral("A"), QStringLiteral("http://s/a"), 4}});
    QSignalSpy refused(&panel, &DirectoryPanel::WriteRefused);
    {
        const InjectedFault injected(Fault::IoError, [] { return OnThreadOf(TUpdateUrl::staticMetaObject); });
        panel.tvArticle()->setCurrentIndex(panel.Model().IndexOf(2));
        panel.RefreshFocused();
        ASSERT_TRUE(WaitUntil([&] { return refused.count() > 0 && !panel.AnyRefreshRunning(); }, 15000));
    }
    served = 30;
    panel.RefreshAll();
    ASSERT_TRUE(WaitUntil([&] { return !panel.AnyRefreshRunning(); }, 15000));
    ASSERT_EQ(TDM(app.Path()).ReadAllRows().at(1).URLCount, 30);
    EXPECT_TRUE(panel.WriteLostCounts());
    EXPECT_EQ(TDM(app.Path()).ReadAllRows().at(1).URLCount, 30);
    EXPECT_EQ(panel.Model().IndexOf(2).data(DirectoryModel::CountRole).toInt(), 30);
}

// The other order: a full refresh reads a page, one entry's refresh reads and writes it again, and only
// then is the full refresh's write refused. What it kept of that page is older than what the file
// holds: its other page is written, the newer count stays, and the category sums the two.
TEST_F(Directory, ACountReadBeforeANewerOneWasWrittenGivesWayToIt)
{
    ASSERT_TRUE(FaultsAvailable());
    const ModulesKept kept;
    std::atomic<int> served{21};
    std::atomic<bool> walkReadA{false}, newerShown{false};
    panel.SetPageFetcher([&](const QString &url, const std::atomic<bool> &) {
        const bool walk = !OnThreadOf(TUpdateUrl::staticMetaObject); // the walk's pages come on its helpers
        if (walk && url.endsWith(QStringLiteral("/b")))
            while (!newerShown)
                QThread::msleep(1);
        const QByteArray page = "<td class=\"tabletitle1\" title=\"\xD7\xDC\xCA\xFD\">&nbsp;" + QByteArray::number(served.load()) + "&nbsp;";
        if (walk && url.endsWith(QStringLiteral("/a")))
            walkReadA = true;
        return ReadPage(page);
    });
    panel.SetPagesPerHost(1); // a before b
    QDir().mkpath(app.File("data"));
    Load(CategoryOfTwo());
    QSignalSpy refused(&panel, &DirectoryPanel::WriteRefused);
    {
        const InjectedFault injected(Fault::IoError, [] { return OnThreadOf(TUpdateList::staticMetaObject); });
        panel.RefreshAll();
        ASSERT_TRUE(WaitUntil([&] { return walkReadA.load(); }, 15000));
        served = 30;
        panel.tvArticle()->setCurrentIndex(panel.Model().IndexOf(2));
        panel.RefreshFocused();
        ASSERT_TRUE(WaitUntil([&] { return panel.Model().IndexOf(2).data(DirectoryModel::CountRole).toInt() == 30; }, 15000));
        newerShown = true;
        ASSERT_TRUE(WaitUntil([&] { return refused.count() > 0 && !panel.AnyRefreshRunning(); }, 15000));
    }
    ASSERT_EQ(TDM(app.Path()).ReadAllRows().at(1).URLCount, 30);
    EXPECT_TRUE(panel.WriteLostCounts());
    const std::vector<TListNode> rows = TDM(app.Path()).ReadAllRows();
    EXPECT_EQ(rows.at(1).URLCount, 30);
    EXPECT_EQ(rows.at(2).URLCount, 30);
    EXPECT_EQ(rows.at(0).URLCount, 60);
    EXPECT_EQ(panel.Model().IndexOf(2).data(DirectoryModel::CountRole).toInt(), 30);
    EXPECT_EQ(panel.Model().IndexOf(3).data(DirectoryModel::CountRole).toInt(), 30);
    EXPECT_EQ(panel.Model().IndexOf(1).data(DirectoryModel::CountRole).toInt(), 60);
}

} // namespace
} // namespace ovtest
