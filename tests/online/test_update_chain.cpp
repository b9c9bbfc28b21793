// The whole update chain against the loopback test server, with real files in a temporary
// application folder and a stand-in for the main window.

#include "online/DataFreshness.h"
#include "online/UpdateChain.h"
#include "platform/Launch.h"
#include "settings/ProfileFile.h"
#include "support/Ed25519.h"
#include "support/ProxyScope.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"
#include "tools/directory/DirectoryFile.h"
#include "tools/signing/Signing.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

using namespace ov;
using ovtest::ReadAll;
using ovtest::WriteAll;

namespace {

const std::vector<TListNode> kOldRows = {{1, 1, 0, QStringLiteral("Old"), QStringLiteral("http://o/"), 1}};
const std::vector<TListNode> kNewRows = {{1, 1, 0, QStringLiteral("New"), QStringLiteral("http://n/"), 2},
                                         {2, 2, 0, QStringLiteral("Newer"), QStringLiteral("http://n/2"), 3}};

// Records what the chain asks of the window, in order.
class FakeShell : public IChainShell {
public:
    explicit FakeShell(QString appDir) : appDir_(appDir), options_(appDir, "") {}

    TGlobalOption &Options() override { return options_; }
    void LoadFriendLinks() override { Log("load friend links: " + ReadAll(appDir_ + QStringLiteral("FriendLink.flk"))); }
    void ReloadDirLists() override
    {
        TDM check(appDir_);
        Log("reload lists: " + check.ReadAllRows().front().Name.toUtf8());
    }
    void StartCountRefresh() override
    {
        Log("refresh with PriodID " + ov::ProfileFile(appDir_ + QStringLiteral("SysInfo.tbk"))
                                          .ReadString("System", "PriodID", "?"));
    }
    void StopCountRefresh() override { Log("stop refresh"); }
    bool CountRefreshRunning() override { return false; }
    bool StartUpdater() override
    {
        Log("start updater");
        return StartProgram(appDir_ + QStringLiteral("OrvaneUpdate"));
    }
    void ShutDownAndQuit() override { Log("shut down"); }
    void ShowStatus(const QString &text) override { Log("status: " + text.toUtf8()); }

    QList<QByteArray> events;

private:
    void Log(const QByteArray &e) { events << e; }
    QString appDir_;
    TGlobalOption options_;
};

// An application folder as the chain finds it: `rows` as its directory, the local friend links, and
// `installed` as its version record.
void LayOutApp(const ovtest::TempDir &app, const std::vector<TListNode> &rows, const QByteArray &installed)
{
    QDir().mkpath(app.File("data"));
    tools::WriteDirectoryFile(app.File("data/Orvane.dat"), rows);
    WriteAll(app.File("FriendLink.flk"), "local,0,http://local/\r\n");
    WriteAll(app.File("SysInfo.tbk"), installed);
}

// A chain over an application folder and an update server, built as the window builds it, for a
// publisher that does not sign: records are taken as they come.
struct ChainRig {
    ChainRig(const QString &appDir, const QString &updateServer)
        : ChainRig(appDir, Unsigned(updateServer))
    {
    }
    ChainRig(const QString &appDir, ServerConfig config)
        : servers(std::move(config)), db(appDir), shell(appDir), chain(appDir, servers, db, shell, work)
    {
    }
    // Until no download runs and every result posted has been delivered, each start of a new step included.
    bool Settle()
    {
        do {
            if (!work.WaitAll(30000))
                return false;
            ovtest::DeliverPosted();
        } while (work.AnyRunning());
        return true;
    }
    static ServerConfig Unsigned(const QString &updateServer)
    {
        ServerConfig servers;
        servers.allowUnsigned = true;
        servers.updateServer = updateServer;
        servers.webSite = updateServer;
        return servers;
    }
    // Runs the update check until the window has been asked for `event`, then stops the chain; false
    // when the event never came or a download outlived the stop.
    bool RunUntil(const QByteArray &event)
    {
        chain.StartUpdateCheck();
        const bool seen = ovtest::WaitUntil([&] { return shell.events.contains(event); }, 15000);
        chain.StopThreads();
        return work.WaitAll(30000) && seen;
    }
    ServerConfig servers;
    TDM db;
    FakeShell shell;
    BackgroundWork work;
    UpdateChain chain;
};

struct ChainCase {
    const char *name;
    QByteArray installed;  // SysInfo.tbk
    QByteArray published;  // SysInfoNew.tbk on the server; empty: no server at all
    enum { Good, Missing, Dropped, HtmlPage } database = Good, friendLinks = Good;
    QList<QByteArray> events;
    QByteArray installedAfter;
    bool databaseReplaced = false;
    bool updaterInstalled = true;
    bool upToDate = false;    // the data count as brought up to date now
    bool checkFailed = false; // the failed check is reported
};

void PrintTo(const ChainCase &c, std::ostream *os) { *os << c.name; }

class Chain : public testing::TestWithParam<ChainCase> {};

TEST_P(Chain, FollowsTheVersionRecords)
{
    const ChainCase &c = GetParam();
    ovtest::TempDir app;
    LayOutApp(app, kOldRows, c.installed);
    const QByteArray oldDatabase = ReadAll(app.File("data/Orvane.dat"));
    if (c.updaterInstalled) {
        WriteAll(app.File("OrvaneUpdate"), "#!/bin/sh\necho started >> \"$(dirname \"$0\")/updater.log\"\n");
        QFile::setPermissions(app.File("OrvaneUpdate"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    ovtest::TestServer server;
    ovtest::TempDir published;
    tools::WriteDirectoryFile(published.File("new.dat"), kNewRows);
    const QByteArray newDatabase = ReadAll(published.File("new.dat"));
    server.Serve("/zediziduzi/update/SysInfoNew.tbk.rar", c.published, "application/octet-stream");
    switch (c.database) {
    case ChainCase::Good: server.Serve("/zediziDuzi/update/Orvane.dat.rar", newDatabase, "application/octet-stream"); break;
    case ChainCase::Missing: server.Fail("/zediziDuzi/update/Orvane.dat.rar", 404); break;
    case ChainCase::Dropped: server.DropHalfway("/zediziDuzi/update/Orvane.dat.rar", newDatabase); break;
    case ChainCase::HtmlPage: server.Serve("/zediziDuzi/update/Orvane.dat.rar", "<html>Not here</html>"); break;
    }
    if (c.friendLinks == ChainCase::Good)
        server.Serve("/zediziDuzi/update/FriendLink.flk.rar", "new,1,http://new/\r\n", "application/octet-stream");
    else
        server.Fail("/zediziDuzi/update/FriendLink.flk.rar", 404);

    ChainRig rig(app.Path(), c.published.isEmpty() ? QStringLiteral("http://127.0.0.1:9") : server.Url(QString()));
    TDM &db = rig.db;
    FakeShell &shell = rig.shell;
    UpdateChain &chain = rig.chain;
    ASSERT_EQ(db.ReadAllRows().front().Name, QStringLiteral("Old")); // the connection is open
    int failures = 0;
    QObject::connect(&chain, &UpdateChain::UpdateCheckFailed, [&failures](UpdateCause cause) {
        ++failures;
        EXPECT_EQ(CauseText(cause), CauseText(UpdateCause::Unreachable)) << "the only failure here is a missing server";
    });
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    chain.StartUpdateCheck();
    chain.StartUpdateCheck(); // once per run

    ovtest::WaitUntil([&] { return shell.events.size() >= c.events.size(); }, 15000);
    ASSERT_TRUE(rig.Settle()); // nothing more may follow
    EXPECT_EQ(shell.events, c.events);
    EXPECT_EQ(ReadAll(app.File("SysInfo.tbk")), c.installedAfter);
    EXPECT_EQ(ReadAll(app.File("data/Orvane.dat")), c.databaseReplaced ? newDatabase : oldDatabase);
    EXPECT_EQ(db.ReadAllRows().front().Name, QLatin1String(c.databaseReplaced ? "New" : "Old"));
    if (c.checkFailed) {
        EXPECT_TRUE(ovtest::WaitUntil([&] { return failures == 1; }, 15000));
    }
    EXPECT_EQ(failures, c.checkFailed ? 1 : 0);
    const QDateTime upToDate = DataUpToDateAt(app.Path());
    EXPECT_EQ(upToDate.isValid(), c.upToDate);
    if (c.upToDate) {
        EXPECT_GE(upToDate, started);
    }
    for (const char *leftover : {"SysInfoNew.tbk.rar", "FriendLink.flk.rar", "data/Orvane.dat.rar"})
        EXPECT_FALSE(QFile::exists(app.File(leftover))) << leftover;
    if (c.updaterInstalled && c.events.contains("start updater")) {
        ASSERT_TRUE(ovtest::WaitUntil([&] { return !ReadAll(app.File("updater.log")).isEmpty(); }));
        EXPECT_EQ(ReadAll(app.File("updater.log")), "started\n");
    }
}

const QByteArray kRecord = "[System]\r\nEdtionID=1.5\r\nPriodID=4\r\nSoftID=7\r\nFriendLink=2\r\nOldDataID=9\r\n";

QByteArray Published(const char *edition, int priod, int friendLink)
{
    return QByteArray("[System]\r\nCurEdtionID=") + edition + "\r\nCurPriodID=" + QByteArray::number(priod)
         + "\r\nCurSoftID=1\r\nCurFriendLink=" + QByteArray::number(friendLink) + "\r\n";
}

INSTANTIATE_TEST_SUITE_P(Cases, Chain, testing::Values(
    ChainCase{"AllEqual", kRecord, Published("1.5", 4, 2), ChainCase::Good, ChainCase::Good,
              {"load friend links: local,0,http://local/\r\n", "refresh with PriodID 4"}, kRecord, false, true, true},
    ChainCase{"EditionDiffersByAZero", kRecord, Published("1.50", 5, 3), ChainCase::Good, ChainCase::Good,
              {"start updater", "shut down"}, kRecord},
    // the rest of the chain runs as for an equal edition
    ChainCase{"UpdaterCannotBeStarted", kRecord, Published("1.6", 4, 2), ChainCase::Good, ChainCase::Good,
              {"start updater", "status: " + QString::fromUtf16(u"无法启动更新程序，新版本未能安装").toUtf8(),
               "load friend links: local,0,http://local/\r\n", "refresh with PriodID 4"},
              kRecord, false, false, true},
    ChainCase{"OnlyTheDatabaseDiffers", kRecord, Published("1.5", 3, 2), ChainCase::Good, ChainCase::Good,
              {"load friend links: local,0,http://local/\r\n", "stop refresh", "reload lists: New",
               "refresh with PriodID 3"},
              "[System]\r\nEdtionID=1.5\r\nPriodID=3\r\nSoftID=7\r\nFriendLink=2\r\nOldDataID=9\r\n", true, true, true},
    ChainCase{"NoFriendLinkKeysAnywhere", "[System]\r\nEdtionID=1.0\r\n", "[System]\r\nCurEdtionID=1.0\r\nCurPriodID=1\r\n",
              ChainCase::Good, ChainCase::Good,
              {"refresh with PriodID ?", "load friend links: new,1,http://new/\r\n"},
              "[System]\r\nEdtionID=1.0\r\nFriendLink=1\r\n", false, true, true},
    ChainCase{"FriendLinkFileMissing", kRecord, Published("1.5", 4, 3), ChainCase::Good, ChainCase::Missing,
              {"refresh with PriodID 4", "load friend links: local,0,http://local/\r\n"}, kRecord, false, true, true},
    ChainCase{"NoServerAtAll", kRecord, "", ChainCase::Good, ChainCase::Good, {}, kRecord, false, true, false, true},
    ChainCase{"DatabaseDroppedHalfway", kRecord, Published("1.5", 5, 2), ChainCase::Dropped, ChainCase::Good,
              {"load friend links: local,0,http://local/\r\n"}, kRecord},
    ChainCase{"HtmlPageServedAsTheDatabase", kRecord, Published("1.5", 5, 2), ChainCase::HtmlPage, ChainCase::Good,
              {"load friend links: local,0,http://local/\r\n"}, kRecord}),
    [](const testing::TestParamInfo<ChainCase> &i) { return std::string(i.param.name); });

// An application folder with the old directory, and a server that publishes a new directory (period 6)
// and new friend links (8) under the same edition.
void PublishNewDirectoryAndLinks(const ovtest::TempDir &app, ovtest::TestServer &server, const ovtest::TempDir &scratch)
{
    QDir().mkpath(app.File("data"));
    tools::WriteDirectoryFile(app.File("data/Orvane.dat"), kOldRows);
    WriteAll(app.File("SysInfo.tbk"), kRecord);
    tools::WriteDirectoryFile(scratch.File("new.dat"), kNewRows);
    server.Serve("/zediziduzi/update/SysInfoNew.tbk.rar", Published("1.5", 6, 8));
    server.Serve("/zediziDuzi/update/Orvane.dat.rar", ReadAll(scratch.File("new.dat")));
    server.Serve("/zediziDuzi/update/FriendLink.flk.rar", "x,1,http://x/\n");
}

TEST(ChainBothDownloads, EachAdvancesItsOwnKeyAndKeepsTheOther)
{
    ovtest::TempDir app, published;
    ovtest::TestServer server;
    PublishNewDirectoryAndLinks(app, server, published);
    ChainRig rig(app.Path(), server.Url(QString()));
    FakeShell &shell = rig.shell;
    UpdateChain &chain = rig.chain;
    chain.StartUpdateCheck();
    ASSERT_TRUE(ovtest::WaitUntil([&] { return shell.events.size() >= 4; }, 15000));
    EXPECT_EQ(ReadAll(app.File("SysInfo.tbk")),
              "[System]\r\nEdtionID=1.5\r\nPriodID=6\r\nSoftID=7\r\nFriendLink=8\r\nOldDataID=9\r\n");
    EXPECT_TRUE(shell.events.contains("refresh with PriodID 6"));
    EXPECT_FALSE(shell.events.contains("refresh with PriodID 4")) << "no refresh before the database arrived";
}

TEST(ChainHalt, StoppingStalledDownloadsEndsThemAndChangesNoFile)
{
    ovtest::TempDir app;
    WriteAll(app.File("SysInfoNew.tbk"), "[System]\r\nCurEdtionID=old\r\n");
    ovtest::TestServer server;
    server.Stall("/zediziduzi/update/SysInfoNew.tbk.rar");
    ChainRig rig(app.Path(), server.Url(QString()));
    FakeShell &shell = rig.shell;
    UpdateChain &chain = rig.chain;
    chain.StartUpdateCheck();
    ASSERT_TRUE(ovtest::WaitUntil([&] { return server.Hits() == 0 && QFile::exists(app.File("SysInfoNew.tbk.rar")); }));
    chain.StopThreads();
    // far inside the record's own deadline: only the halt can have ended it
    EXPECT_TRUE(ovtest::WaitUntil([&] { return !QFile::exists(app.File("SysInfoNew.tbk.rar")); }, 3000))
        << "the halted download must end and take its partial file with it";
    EXPECT_EQ(ReadAll(app.File("SysInfoNew.tbk")), "[System]\r\nCurEdtionID=old\r\n");
    EXPECT_TRUE(shell.events.isEmpty());
}

// The end of the program with the database download stalled after the record arrived: the owner's
// bounded wait ends because the halt ended the download, and nothing it touches has changed.
TEST(ChainHalt, ShutdownEndsAStalledDatabaseDownloadAndChangesNothing)
{
    ovtest::TempDir app;
    QDir().mkpath(app.File("data"));
    tools::WriteDirectoryFile(app.File("data/Orvane.dat"), kOldRows);
    const QByteArray oldDatabase = ReadAll(app.File("data/Orvane.dat"));
    WriteAll(app.File("SysInfo.tbk"), kRecord);
    ovtest::TestServer server;
    server.Serve("/zediziduzi/update/SysInfoNew.tbk.rar", Published("1.5", 6, 2));
    server.Stall("/zediziDuzi/update/Orvane.dat.rar");
    ChainRig rig(app.Path(), server.Url(QString()));
    TDM &db = rig.db;
    FakeShell &shell = rig.shell;
    BackgroundWork &work = rig.work;
    UpdateChain &chain = rig.chain;
    chain.StartUpdateCheck();
    ASSERT_TRUE(ovtest::WaitUntil([&] { return QFile::exists(app.File("data/Orvane.dat.rar")); }, 15000));
    const QList<QByteArray> before = shell.events;
    chain.StopThreads();
    // bounded far beyond a halt, far inside the stalled transfer's own time-out
    EXPECT_TRUE(work.WaitAll(30000)) << "the halted download must end";
    EXPECT_FALSE(work.AnyRunning());
    ovtest::DeliverPosted();
    EXPECT_FALSE(QFile::exists(app.File("data/Orvane.dat.rar"))) << "no partial download is left";
    EXPECT_EQ(ReadAll(app.File("data/Orvane.dat")), oldDatabase);
    EXPECT_EQ(ReadAll(app.File("SysInfo.tbk")), kRecord);
    EXPECT_EQ(db.ReadAllRows().front().Name, QStringLiteral("Old")); // the connection is still open
    EXPECT_EQ(shell.events, before);
}

// A download that ends after the stop posts its result, but the result changes nothing: the
// record arrives while no event loop runs, and the stop comes before it is delivered.
TEST(ChainHalt, AnArrivalAfterTheStopIsIgnored)
{
    ovtest::TempDir app;
    WriteAll(app.File("SysInfo.tbk"), kRecord);
    ovtest::TestServer server;
    server.Serve("/zediziduzi/update/SysInfoNew.tbk.rar", Published("1.5", 6, 8));
    ChainRig rig(app.Path(), server.Url(QString()));
    FakeShell &shell = rig.shell;
    BackgroundWork &work = rig.work;
    UpdateChain &chain = rig.chain;
    chain.StartUpdateCheck();
    ASSERT_TRUE(work.WaitAll(30000)); // the record has arrived and its step is posted, not yet run
    ASSERT_TRUE(QFile::exists(app.File("SysInfoNew.tbk")));
    chain.StopThreads();
    ovtest::DeliverPosted();
    EXPECT_TRUE(shell.events.isEmpty());
    EXPECT_EQ(chain.UpdateConfig(), nullptr);
    EXPECT_EQ(ReadAll(app.File("SysInfo.tbk")), kRecord);
    EXPECT_EQ(server.Hits("/zediziDuzi/update/Orvane.dat.rar"), 0) << "no download starts after the stop";
}

// Signed records through the whole chain, against the build's own release time and the local clock:
// a record is taken only when it is neither older than what was taken before (or than this build),
// nor issued too far ahead, nor expired; and only a newer edition starts the updater.
// The record is checked as it arrives, on the download's thread; what the chain then decides comes from
// those bytes, whatever lies on disk by the time the step runs.
TEST(ChainRecord, DecidesOnTheBytesItChecked)
{
    ovtest::TempDir app;
    LayOutApp(app, kOldRows, kRecord);
    ovtest::TestServer server;
    server.Serve("/zediziduzi/update/SysInfoNew.tbk.rar", Published("1.5", 4, 2));
    ChainRig rig(app.Path(), server.Url(QString()));
    rig.chain.StartUpdateCheck();
    ASSERT_TRUE(rig.work.WaitAll(30000)); // the record has arrived and its step is posted, not yet run
    WriteAll(app.File("SysInfoNew.tbk"), Published("9.9", 77, 2));
    ovtest::DeliverPosted();
    ASSERT_NE(rig.chain.UpdateConfig(), nullptr);
    EXPECT_EQ(rig.chain.UpdateConfig()->CurEdtionID, "1.5");
    EXPECT_EQ(rig.chain.UpdateConfig()->CurPriodID, 4);
    EXPECT_FALSE(rig.shell.events.contains("start updater"));
    EXPECT_EQ(server.Hits("/zediziDuzi/update/Orvane.dat.rar"), 0) << "the checked record's issue is the installed one";
}

TEST(ChainSignedRecords, RefuseRollbackAndFreeze)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch(), day = 24 * 3600, tolerance = 3600;
    const qint64 release = ServerConfig().minimumIssued;
    const QByteArray outOfDate = "status failed: " + CauseText(UpdateCause::OutOfDate).toUtf8();
    const QByteArray older = "status: " + CauseText(UpdateCause::OlderEdition).toUtf8();
    const QByteArray equal = "refresh with PriodID 4";
    struct Step {
        QByteArray edition;
        qint64 issued, expires;
        QByteArray outcome; // "start updater", the refresh of an equal edition, or the status line
    };
    struct Case {
        const char *name;
        QByteArray installed;
        std::vector<Step> steps;
    };
    // a genuine record is issued after this build's release, which may be only moments ago
    const qint64 fresh = std::max(now - 60, release);
    const Case cases[] = {
        {"an old record on a fresh install", kRecord, {{"1.0", 978307200, 978307200 + 30 * day, outOfDate}}},
        {"issued a second before this build", kRecord, {{"1.6", release - 1, now + day, outOfDate}}},
        {"an older edition with a newer issue time", kRecord, {{"1.4", fresh, now + day, older}}},
        {"far ahead, then a genuine one", kRecord,
         {{"1.6", 4102444800, 4102444800 + day, outOfDate}, {"1.6", fresh, now + day, "start updater"}}},
        {"expired", kRecord, {{"1.6", now - 31 * day, now - day, outOfDate}}},
        {"at the tolerance", kRecord, {{"1.5", now + tolerance, now + day, equal}}},
        {"a second past the tolerance", kRecord, {{"1.5", now + tolerance + 1, now + day, outOfDate}}},
        {"expiring in a second", kRecord, {{"1.5", fresh, now + 1, equal}}},
        {"expired a second ago", kRecord, {{"1.5", fresh - 60, now - 1, outOfDate}}},
        {"older than the last one taken", kRecord + "RecordIssued=" + QByteArray::number(fresh + 100) + "\r\n",
         {{"1.6", fresh + 50, now + day, outOfDate}}},
    };
    const ovtest::TestKey key = ovtest::MakeKey();
    for (const Case &c : cases) {
        ovtest::TempDir app;
        LayOutApp(app, kOldRows, c.installed);
        WriteAll(app.File("OrvaneUpdate"), "#!/bin/sh\n");
        QFile::setPermissions(app.File("OrvaneUpdate"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qint64 kept = ProfileFile(app.File("SysInfo.tbk")).ReadString("System", "RecordIssued", "0").toLongLong();
        for (const Step &step : c.steps) {
            const QByteArray record = tools::RecordWithFiles(Published(step.edition.constData(), 4, 2), step.issued, {}, step.expires);
            ovtest::TestServer server;
            server.Serve("/zediziduzi/update/SysInfoNew.tbk.rar", record, "application/octet-stream");
            server.Serve("/zediziduzi/update/SysInfoNew.tbk.rar.sig", ovtest::SignBase64(key, record), "text/plain");
            ServerConfig config = ChainRig::Unsigned(server.Url(QString()));
            config.allowUnsigned = false;
            config.publicKey = key.publicBase64;
            config.issueTolerance = tolerance;
            ChainRig rig(app.Path(), config);
            rig.chain.SetClock([now] { return QDateTime::fromSecsSinceEpoch(now); }); // the margins are exact
            QList<QByteArray> &events = rig.shell.events;
            QObject::connect(&rig.chain, &UpdateChain::UpdateCheckFailed,
                             [&events](UpdateCause cause) { events << "status failed: " + CauseText(cause).toUtf8(); });
            ASSERT_TRUE(rig.RunUntil(step.outcome))
                << c.name << ", edition " << step.edition.constData() << ": " << events.join(" | ").constData();
            const bool taken = step.outcome != outOfDate;
            if (taken)
                kept = step.issued;
            EXPECT_EQ(ProfileFile(app.File("SysInfo.tbk")).ReadString("System", "RecordIssued", "0").toLongLong(), kept)
                << c.name << ": an issue time is kept only from a record taken";
            EXPECT_EQ(ProfileFile(app.File("SysInfo.tbk")).ReadString("System", "EdtionID", "?"), "1.5") << c.name;
        }
    }
}

// A link planted at a download's name is replaced, never written through: the file it points at stays
// as it was, and the download arrives as usual.
TEST(ChainDownloads, APlantedLinkAtADownloadNameIsNeverWrittenThrough)
{
    ovtest::TempDir app, elsewhere;
    LayOutApp(app, kOldRows, kRecord);
    for (const char *name : {"SysInfoNew.tbk.rar", "FriendLink.flk.rar"}) {
        WriteAll(elsewhere.File(name), "precious");
        ASSERT_TRUE(QFile::link(elsewhere.File(name), app.File(name)));
    }
    ovtest::TestServer server;
    server.Serve("/zediziduzi/update/SysInfoNew.tbk.rar", Published("1.5", 4, 3), "application/octet-stream");
    server.Serve("/zediziDuzi/update/FriendLink.flk.rar", "new,1,http://new/\r\n", "application/octet-stream");
    ChainRig rig(app.Path(), server.Url(QString()));
    ASSERT_TRUE(rig.RunUntil("load friend links: new,1,http://new/\r\n")) << rig.shell.events.join(" | ").constData();
    for (const char *name : {"SysInfoNew.tbk.rar", "FriendLink.flk.rar"}) {
        EXPECT_EQ(ReadAll(elsewhere.File(name)), "precious") << name;
        EXPECT_FALSE(QFileInfo::exists(app.File(name))) << name;
    }
    EXPECT_FALSE(QFileInfo(app.File("FriendLink.flk")).isSymLink());
}

// A version record our disk refused at the start is fetched again later, while the user works: a new
// edition it names is said, not handed to the updater, which would close the window under the user. The
// data it names still come.
TEST(ChainRetry, ANewEditionFoundByARetryWaitsForTheNextStart)
{
    ovtest::TempDir app;
    LayOutApp(app, kOldRows, kRecord);
    ovtest::TestServer server;
    server.Serve("/zediziduzi/update/SysInfoNew.tbk.rar", Published("1.6", 4, 3), "application/octet-stream");
    server.Serve("/zediziDuzi/update/FriendLink.flk.rar", "new,1,http://new/\r\n", "application/octet-stream");
    ASSERT_TRUE(QDir().mkpath(app.File("SysInfoNew.tbk.rar")));
    ChainRig rig(app.Path(), server.Url(QString()));
    rig.chain.StartUpdateCheck();
    ASSERT_TRUE(rig.Settle());
    EXPECT_FALSE(rig.shell.events.contains("start updater"));
    ASSERT_TRUE(QDir(app.File("SysInfoNew.tbk.rar")).removeRecursively());
    ASSERT_TRUE(rig.chain.TryAgain());
    ASSERT_TRUE(rig.Settle());
    const QByteArray said = "status: " + QString::fromUtf16(u"发现新版本 1.6，下次启动 Orvane 时安装").toUtf8();
    EXPECT_TRUE(rig.shell.events.contains(said)) << rig.shell.events.join(" | ").constData();
    EXPECT_FALSE(rig.shell.events.contains("start updater")) << rig.shell.events.join(" | ").constData();
    EXPECT_FALSE(rig.shell.events.contains("shut down"));
    EXPECT_TRUE(rig.shell.events.contains("load friend links: new,1,http://new/\r\n"))
        << rig.shell.events.join(" | ").constData();
}

// A sound directory that holds nothing shows the user only that it is being fetched, so it is fetched even
// when the record says its issue is current.
TEST(ChainDownloads, AnEmptyDirectoryIsFetchedThoughItsIssueIsCurrent)
{
    ovtest::TempDir app, published;
    LayOutApp(app, {}, kRecord);
    tools::WriteDirectoryFile(published.File("new.dat"), kNewRows);
    ovtest::TestServer server;
    server.Serve("/zediziduzi/update/SysInfoNew.tbk.rar", Published("1.5", 4, 2), "application/octet-stream");
    server.Serve("/zediziDuzi/update/Orvane.dat.rar", ReadAll(published.File("new.dat")), "application/octet-stream");
    ChainRig rig(app.Path(), server.Url(QString()));
    ASSERT_TRUE(rig.RunUntil("reload lists: New")) << rig.shell.events.join(" | ").constData();
    EXPECT_EQ(rig.db.ReadAllRows().size(), kNewRows.size());
}

} // namespace

// The whole chain follows the network profile: the record, the directory and the friend links come
// through the proxy when one is set, and none of them when the profile says direct.
TEST(ChainNetwork, EveryDownloadFollowsTheProfile)
{
    for (const bool viaProxy : {true, false}) {
        ovtest::TempDir app, published;
        ovtest::TestServer server;
        PublishNewDirectoryAndLinks(app, server, published);
        ovtest::TinyProxy proxy(published.Path());
        ovtest::ProxyScope profile(viaProxy ? ovtest::ProxyScope::Through(proxy) : ovtest::ProxyScope::Direct());
        ChainRig rig(app.Path(), server.Url(QString()));
        rig.chain.StartUpdateCheck();
        const std::vector<std::string> paths{"/zediziduzi/update/SysInfoNew.tbk.rar", "/zediziDuzi/update/Orvane.dat.rar",
                                             "/zediziDuzi/update/FriendLink.flk.rar"};
        ASSERT_TRUE(ovtest::WaitUntil([&] {
            return rig.shell.events.contains("refresh with PriodID 6")
                && std::all_of(paths.begin(), paths.end(), [&](const std::string &p) { return server.Hits(p) > 0; });
        }, 15000)) << viaProxy;
        for (const std::string &path : paths)
            EXPECT_EQ(proxy.Carried(QString::fromStdString(path)), viaProxy) << path;
        if (!viaProxy) {
            EXPECT_TRUE(proxy.Requests().isEmpty()) << proxy.Requests().join(QLatin1Char('\n')).toStdString();
        }
    }
}
