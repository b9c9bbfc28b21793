// Each write path meets a full disk, a spent quota, a failing write, a failing sync and short writes, produced by
// libfiu in the system's own calls: the file it replaces stays whole, nothing half-written is left,
// the failure is reported rather than thrown past its owner, and what is reported names the file.
// Short writes are no fault at all: the file arrives whole.

#include "directory/CountHealth.h"
#include "directory/Database.h"
#include "online/Downloads.h"
#include "online/UpdateChain.h"
#include "platform/BackgroundWork.h"
#include "platform/Log.h"
#include "settings/GlobalOption.h"
#include "settings/ProfileFile.h"
#include "settings/SafeFile.h"
#include "support/Ed25519.h"
#include "support/Faults.h"
#include "support/LogCapture.h"
#include "support/QuietShell.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"
#include "tools/directory/DirectoryFile.h"
#include "tools/signing/Signing.h"
#include "updater/UpdateJob.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QPointer>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

using namespace ov;
using ovtest::Fault;
using ovtest::LogCapture;
using ovtest::ReadAll;
using ovtest::WriteAll;

namespace {

std::map<QString, QByteArray> FolderContent(const QString &dir)
{
    std::map<QString, QByteArray> files;
    for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        files[path.mid(dir.size())] = ReadAll(path);
    }
    return files;
}

QByteArray DirectoryBytes(const QString &caption)
{
    ovtest::TempDir scratch;
    tools::WriteDirectoryFile(scratch.File("d.dat"), {{1, 1, 0, caption, QStringLiteral("http://e/"), 1}});
    return ReadAll(scratch.File("d.dat"));
}

bool OnDownloadThread() { return qobject_cast<DownloadThread *>(QThread::currentThread()) != nullptr; }

// What one run of a write path gave: whether it reported a failure, and the words it used.
struct Outcome {
    bool failed = false;
    QString report;
};

struct WritePath {
    const char *name;
    std::map<QString, QByteArray> before; // the folder's files beforehand
    std::map<QString, QByteArray> after;  // the files it replaces, when it succeeds
    QString named;                        // the file a report must name, by its full path
    bool background = false;              // the writes happen on a download thread
    std::function<Outcome(const QString &appDir, ovtest::TestServer &server)> run;
    int spared = 0; // calls of the kind the fault strikes that pass before it strikes
};

Outcome RunDownload(DownloadThread *job, const std::atomic<bool> &failed)
{
    QPointer<DownloadThread> watched(job);
    job->start();
    const bool ended = ovtest::WaitUntil([&] { return !watched; }, 20000);
    EXPECT_TRUE(ended) << "the download never ended";
    return {failed.load(), LogCapture::Text()};
}

const QByteArray kOldLinks = "old,1,http://old/\r\n";
const QByteArray kNewLinks = "new,1,http://new/\r\n";
const QByteArray kOldPage = "<html>old</html>";
const QByteArray kNewPage = "<html>new</html>";
const qint64 kNow = QDateTime::currentSecsSinceEpoch();
const QByteArray kOldRecord = "[System]\r\nCurEdtionID=1.5\r\nCurPriodID=1\r\n";
const QByteArray kNewRecord = "[System]\r\nCurEdtionID=1.6\r\nCurPriodID=2\r\n[Files]\r\nIssued="
                              + QByteArray::number(kNow - 10) + "\r\nExpires=" + QByteArray::number(kNow + 3600) + "\r\n";

const ovtest::TestKey &RecordKey()
{
    static const ovtest::TestKey key = ovtest::MakeKey();
    return key;
}

// The version record and its signature as the last check left them, and as this one publishes them.
std::map<QString, QByteArray> OldRecordFiles() { return {{"SysInfoNew.tbk", kOldRecord}, {"SysInfoNew.tbk.sig", "old signature"}}; }
std::map<QString, QByteArray> NewRecordFiles()
{
    return {{"SysInfoNew.tbk", kNewRecord}, {"SysInfoNew.tbk.sig", ovtest::SignBase64(RecordKey(), kNewRecord)}};
}

Outcome DownloadRecord(const QString &app, ovtest::TestServer &server)
{
    server.Serve(kConfigFilePath, kNewRecord, "application/octet-stream");
    server.Serve(kConfigSignaturePath, ovtest::SignBase64(RecordKey(), kNewRecord), "text/plain");
    RecordTrust trust{RecordKey().publicBase64};
    trust.now = kNow;
    std::atomic<bool> failed{false};
    return RunDownload(new TDownConfigFile(app, server.Url(QString()), trust, [](const CheckedRecord &) {},
                                           [&failed](UpdateCause cause) {
                                               EXPECT_EQ(cause, UpdateCause::LocalFiles);
                                               failed = true;
                                           }),
                       failed);
}

std::vector<WritePath> Paths()
{
    std::vector<WritePath> paths;
    paths.push_back({"OptionsFile",
                     {{"SysOption.orv", "[Normal]\r\nAutoRun=1\r\nSetURL=http://old/\r\n"}},
                     {{"SysOption.orv", "[Normal]\r\nAutoRun=1\r\nSetURL=http://new/\r\n"}},
                     "SysOption.orv", false, [](const QString &app, ovtest::TestServer &) {
                         try {
                             ProfileFile(app + "SysOption.orv").WriteString("Normal", "SetURL", "http://new/");
                             return Outcome{};
                         } catch (const ProfileWriteError &e) {
                             return Outcome{true, QString::fromStdString(e.Why())};
                         }
                     }});
    paths.push_back({"InstalledRecord",
                     {{"SysInfo.tbk", kOldRecord}},
                     {{"SysInfo.tbk", kOldRecord + "RecordIssued=1800000000\r\n"}},
                     "SysInfo.tbk", false, [](const QString &app, ovtest::TestServer &) {
                         try {
                             KeepRecordIssued(app, 1800000000);
                             return Outcome{};
                         } catch (const ProfileWriteError &e) {
                             return Outcome{true, QString::fromStdString(e.Why())};
                         }
                     }});
    paths.push_back({"CountHealthStore",
                     {{"CountHealth.txt", "7\t10\t2026-12-01T10:00:00\t0\t5\n"}},
                     {{"CountHealth.txt", "7\t12\t2026-12-01T11:00:00\t0\t5\n"}},
                     "CountHealth.txt", false, [](const QString &app, ovtest::TestServer &) {
                         CountHealth health(app + "CountHealth.txt");
                         health.Load();
                         health.Succeeded(7, 12, QDateTime(QDate(2026, 12, 1), QTime(11, 0)));
                         try {
                             health.Save();
                             return Outcome{};
                         } catch (const SafeFileError &e) {
                             return Outcome{true, QString::fromStdString(e.what())};
                         }
                     }});
    static const QByteArray oldDirectory = DirectoryBytes(QStringLiteral("Old")), newDirectory = DirectoryBytes(QStringLiteral("New"));
    paths.push_back({"DirectoryDownload", {{"data/Orvane.dat", oldDirectory}}, {{"data/Orvane.dat", newDirectory}},
                     "data/Orvane.dat", true, [](const QString &app, ovtest::TestServer &server) {
                         server.Serve(kOldDataPath, newDirectory, "application/octet-stream");
                         TDM db(app);
                         std::atomic<bool> failed{false};
                         return RunDownload(new TDownOldData(app, server.Url(QString()), CheckedRecord{}, db,
                                                             [](const std::atomic<bool> &) {}, [] {},
                                                             [&failed](UpdateCause cause) {
                                                                 EXPECT_EQ(cause, UpdateCause::LocalFiles);
                                                                 failed = true;
                                                             }),
                                            failed);
                     }});
    paths.push_back({"FriendLinksDownload", {{"FriendLink.flk", kOldLinks}}, {{"FriendLink.flk", kNewLinks}},
                     "FriendLink.flk", true, [](const QString &app, ovtest::TestServer &server) {
                         server.Serve(kFriendLinkPath, kNewLinks, "application/octet-stream");
                         std::atomic<bool> failed{false};
                         return RunDownload(new TDownFriendLink(app, server.Url(QString()), CheckedRecord{}, [] {},
                                                                [&failed](UpdateCause cause) {
                                                                    EXPECT_EQ(cause, UpdateCause::LocalFiles);
                                                                    failed = true;
                                                                }),
                                            failed);
                     }});
    paths.push_back({"HotFileDownload",
                     {{"HotFile.tbk", kOldPage}, {"HotFile.tbk.bak", kOldPage}},
                     {{"HotFile.tbk", kNewPage}, {"HotFile.tbk.bak", kNewPage}},
                     "HotFile.tbk", true, [](const QString &app, ovtest::TestServer &server) {
                         server.Serve("/", kNewPage);
                         std::atomic<bool> failed{false};
                         const Outcome o = RunDownload(new TDownHotFile(app, server.Url(QString())), failed);
                         // the hot file reports to no one: a failure shows as the file left as it was
                         return Outcome{ReadAll(app + "HotFile.tbk") != kNewPage, o.report};
                     }});
    const auto oldRecord = OldRecordFiles(), newRecord = NewRecordFiles();
    paths.push_back({"RecordDownload", oldRecord, newRecord, "SysInfoNew.tbk", true, DownloadRecord});
    // The record arrived whole; its signature is kept beside it next, and that write meets the fault.
    paths.push_back({"RecordSignatureFile", oldRecord, newRecord, "SysInfoNew.tbk.sig", true, DownloadRecord, 1});
    return paths;
}

} // namespace

namespace ovtest {
void PrintTo(Fault fault, std::ostream *os) { *os << FaultName(fault); }
} // namespace ovtest

namespace {

class WriteFaults : public testing::TestWithParam<Fault> {
protected:
    void SetUp() override
    {
        if (!ovtest::FaultsAvailable())
            FAIL() << "libfiu's POSIX preload is not loaded: run through ctest, or with "
                      "LD_PRELOAD=/usr/lib/fiu/fiu_posix_preload.so";
    }
};

// Runs `path` under `fault`: what it replaces stays whole, and a failure names the file.
void CheckPath(const WritePath &path, Fault fault)
{
    SCOPED_TRACE(path.name);
    ovtest::TempDir app;
    ovtest::TestServer server;
    QDir().mkpath(app.File("data"));
    for (const auto &[name, content] : path.before)
        WriteAll(app.File(name), content);
    LogCapture log;
    Outcome outcome;
    int hits = 0;
    {
        std::atomic<int> spared = path.spared;
        const auto injected = path.background
                                  ? std::make_unique<ovtest::InjectedFault>(fault, [&spared] { return OnDownloadThread() && spared-- <= 0; })
                                  : std::make_unique<ovtest::InjectedFault>(fault);
        outcome = path.run(app.Path(), server);
        hits = injected->Hits();
    }
    EXPECT_GT(hits, 0) << "the fault never happened";
    std::map<QString, QByteArray> expected = path.before;
    if (fault == Fault::ShortWrite || fault == Fault::NoHardLinks) {
        EXPECT_FALSE(outcome.failed) << outcome.report.toStdString();
        for (const auto &[name, content] : path.after)
            expected[name] = content;
    } else {
        EXPECT_TRUE(outcome.failed);
        // by its place on the disk: the server's path of a download bears the same name
        EXPECT_TRUE(outcome.report.contains(app.File(path.named))) << outcome.report.toStdString();
        // and why: a full disk is not a folder that takes no writes
        EXPECT_TRUE(outcome.report.contains(QString::fromLocal8Bit(std::strerror(ovtest::ErrnoOf(fault)))))
            << outcome.report.toStdString();
    }
    // nothing half-written in place, and no part file left beside it
    EXPECT_EQ(FolderContent(app.Path()), expected);
}

TEST_P(WriteFaults, KeepThePreviousFileWholeAndNameTheFile)
{
    for (const WritePath &path : Paths())
        // which rename a row's spared calls leave to fail is the record pair test's own table
        if (GetParam() != Fault::RenameIoError || path.spared == 0)
            CheckPath(path, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteFaults,
                         testing::Values(Fault::NoSpace, Fault::NoQuota, Fault::IoError, Fault::SyncIoError, Fault::RenameIoError,
                                         Fault::ShortWrite),
                         [](const testing::TestParamInfo<Fault> &i) { return ovtest::FaultName(i.param); });

// The file a download arrives into cannot be made at all (the options and records are written
// through a temporary file the C library makes, out of the preload's reach: a folder taken away
// covers those).
TEST(WriteFaultsOnCreation, ADownloadWhoseFileCannotBeMadeLeavesTheFolderAsItWas)
{
    ASSERT_TRUE(ovtest::FaultsAvailable());
    for (const WritePath &path : Paths())
        if (path.background && path.spared == 0) // the first file each makes
            CheckPath(path, Fault::CreateNoSpace);
}

// The data folder taken away while Orvane runs (moved, with the programs of a portable copy): no download
// makes it again, since a folder moved back would land inside the one made.
TEST(DownloadsIntoAFolderTakenAway, MakeNoFolderInItsPlace)
{
    for (const WritePath &path : Paths()) {
        if (!path.background)
            continue;
        SCOPED_TRACE(path.name);
        const ovtest::TempDir root;
        const QString app = root.File("app/");
        ovtest::TestServer server;
        const Outcome outcome = path.run(app, server);
        EXPECT_TRUE(outcome.failed);
        EXPECT_FALSE(QFileInfo::exists(app)) << "a folder was made in its place";
    }
}

// The hot file's download keeps a second name for the file it brings. A folder with no room for that
// name leaves both files as they were; a filesystem without hard links (a portable copy on a FAT stick)
// gets a copy instead, and the download lands as anywhere else.
TEST(WriteFaultsOnTheLink, ASecondNameIsACopyWhereTheFilesystemHasNoLinks)
{
    ASSERT_TRUE(ovtest::FaultsAvailable());
    const std::vector<WritePath> paths = Paths();
    const auto hotFile = std::find_if(paths.begin(), paths.end(), [](const WritePath &p) { return p.name == std::string("HotFileDownload"); });
    ASSERT_NE(hotFile, paths.end());
    for (const Fault fault : {Fault::LinkNoSpace, Fault::NoHardLinks}) {
        SCOPED_TRACE(ovtest::FaultName(fault));
        CheckPath(*hotFile, fault);
    }
}

// Three renames put a new version record in place: its signature into the name where it waits, the
// record, then the signature beside it. Whichever of them fails, the folder never holds a record beside
// another record's signature: the previous pair stays, or, when only the last fails, the new record goes
// again until the next check, which installs the pair once the disk is well.
TEST(WriteFaultsOnTheRecordPair, NoRecordIsLeftBesideAnotherRecordsSignature)
{
    ASSERT_TRUE(ovtest::FaultsAvailable());
    const struct {
        const char *failing;
        int spared;
        const char *named;
        std::map<QString, QByteArray> kept;
    } cases[] = {
        {"the signature's into its waiting name", 0, "SysInfoNew.tbk.sig", OldRecordFiles()},
        {"the record's", 1, "SysInfoNew.tbk", OldRecordFiles()},
        {"the signature's beside the new record", 2, "SysInfoNew.tbk.sig", {{"SysInfoNew.tbk.sig", "old signature"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failing);
        ovtest::TempDir app;
        ovtest::TestServer server;
        for (const auto &[name, content] : OldRecordFiles())
            WriteAll(app.File(name), content);
        LogCapture log;
        Outcome outcome;
        {
            std::atomic<int> spared = c.spared;
            const ovtest::InjectedFault injected(Fault::RenameIoError, [&spared] { return OnDownloadThread() && spared-- <= 0; });
            outcome = DownloadRecord(app.Path(), server);
            EXPECT_GT(injected.Hits(), 0);
        }
        EXPECT_TRUE(outcome.failed);
        EXPECT_TRUE(outcome.report.contains(app.File(c.named))) << outcome.report.toStdString();
        EXPECT_EQ(FolderContent(app.Path()), c.kept);
        EXPECT_FALSE(DownloadRecord(app.Path(), server).failed);
        EXPECT_EQ(FolderContent(app.Path()), NewRecordFiles());
    }
}

// A check ended by a kill (or a power cut) between two of those renames leaves the new signature
// waiting under its own name. The next check finishes the job before anything else, even when it reaches
// no server: a signature waiting beside the record it was made for follows it, and one made for a record
// that never took its place goes. Either way the folder holds a pair that belongs together.
TEST(WriteFaultsOnTheRecordPair, ACheckEndedBetweenItsRenamesIsFinishedByTheNext)
{
    const QByteArray waiting = NewRecordFiles()["SysInfoNew.tbk.sig"];
    const struct {
        const char *endedAfter;
        std::map<QString, QByteArray> left;
        std::map<QString, QByteArray> pair;
    } cases[] = {
        {"the signature went to its waiting name",
         {{"SysInfoNew.tbk", kOldRecord}, {"SysInfoNew.tbk.sig", "old signature"}, {"SysInfoNew.tbk.sig.part", waiting}},
         OldRecordFiles()},
        {"the record took its place",
         {{"SysInfoNew.tbk", kNewRecord}, {"SysInfoNew.tbk.sig", "old signature"}, {"SysInfoNew.tbk.sig.part", waiting}},
         NewRecordFiles()},
        {"the record took its place, no signature before it",
         {{"SysInfoNew.tbk", kNewRecord}, {"SysInfoNew.tbk.sig.part", waiting}},
         NewRecordFiles()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.endedAfter);
        ovtest::TempDir app;
        ovtest::TestServer server; // publishes nothing
        for (const auto &[name, content] : c.left)
            WriteAll(app.File(name), content);
        RecordTrust trust{RecordKey().publicBase64};
        trust.now = kNow;
        std::atomic<bool> failed{false};
        LogCapture log;
        RunDownload(new TDownConfigFile(app.Path(), server.Url(QString()), trust, [](const CheckedRecord &) {},
                                        [&failed](UpdateCause) { failed = true; }),
                    failed);
        EXPECT_TRUE(failed);
        EXPECT_EQ(FolderContent(app.Path()), c.pair);
    }
}

// OrvaneUpdate's package meets the faults as it arrives. Nothing is installed or started, the window is
// told in Chinese that our files cannot be written, the log names the package's file, and none of it
// stays once the job ends. Short writes are no fault: the package arrives whole and starts.
TEST(WriteFaultsOnThePackage, NothingIsInstalledAndNoPartOfThePackageStays)
{
    ASSERT_TRUE(ovtest::FaultsAvailable());
    const QByteArray package = "#!/bin/sh\necho started >> package.log\n";
    const QByteArray installed = "[System]\r\nEdtionID=1.5\r\nRecordIssued=" + QByteArray::number(ServerConfig().minimumIssued) + "\r\n";
    const QByteArray record = tools::RecordWithFiles("[System]\r\nCurEdtionID=1.6\r\nCurPriodID=3\r\n", kNow - 10, {{kAnnouncedPackage, package}});
    ServerConfig servers;
    servers.publicKey = RecordKey().publicBase64;
    for (Fault fault : {Fault::NoSpace, Fault::NoQuota, Fault::IoError, Fault::SyncIoError, Fault::ShortWrite}) {
        SCOPED_TRACE(ovtest::FaultName(fault));
        ovtest::TempDir app;
        ovtest::TestServer server;
        server.Serve(kPackagePath, package, "application/octet-stream");
        const std::map<QString, QByteArray> before = {
            {"SysInfo.tbk", installed}, {"SysInfoNew.tbk", record}, {"SysInfoNew.tbk.sig", ovtest::SignBase64(RecordKey(), record)}};
        for (const auto &[name, content] : before)
            WriteAll(app.File(name), content);
        LogCapture log;
        auto *job = new TDownOrvane(app.Path(), server.Url(QString::fromLatin1(kPackagePath)), servers);
        QPointer<TDownOrvane> running(job);
        QStringList said;
        bool done = false;
        QObject here;
        QObject::connect(job, &TDownOrvane::Trouble, &here, [&said](const QString &why) { said << why; });
        QObject::connect(job, &TDownOrvane::Failed, &here, [&said](const QString &why) { said << why; });
        QObject::connect(job, &TDownOrvane::Installed, &here, [&done] { done = true; });
        {
            const ovtest::InjectedFault injected(fault, [] { return qobject_cast<TDownOrvane *>(QThread::currentThread()) != nullptr; });
            job->start();
            EXPECT_TRUE(ovtest::WaitUntil([&] { return done || !said.isEmpty(); }, 20000));
            EXPECT_GT(injected.Hits(), 0);
            job->Cancel(); // the user closes the window
            EXPECT_TRUE(ovtest::WaitUntil([&] { return !running; }, 20000));
        }
        std::map<QString, QByteArray> expected = before;
        if (fault == Fault::ShortWrite) {
            EXPECT_TRUE(done) << said.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(ovtest::WaitUntil([&] { return ReadAll(app.File("package.log")) == "started\n"; }));
            expected["package.log"] = "started\n";
            expected["SysInfo.tbk"] = ReadAll(app.File("SysInfo.tbk"));
            EXPECT_EQ(ProfileValue(expected["SysInfo.tbk"], "System", "EdtionID"), QByteArray("1.6"));
        } else {
            EXPECT_FALSE(done);
            ASSERT_FALSE(said.isEmpty());
            EXPECT_EQ(said.first(), CauseText(UpdateCause::LocalFiles));
            EXPECT_TRUE(LogCapture::Text().contains(app.File("OrvaneNew."))) << LogCapture::Text().toStdString();
        }
        EXPECT_EQ(FolderContent(app.Path()), expected);
    }
}

// The update chain's own notes in the installed record (the record's issue time, the friend-link
// edition) meet a full disk: the chain goes on with the data that arrived, the user sees one status
// line and no error escapes to become a box, and the log names the file.
class StatusShell : public ovtest::QuietShell {
public:
    using QuietShell::QuietShell;
    void ShowStatus(const QString &text) override { status << text; }
    QStringList status;
};

// A publisher's signed record for issue 2 that announces the new friend links (and `moreFiles`), served
// with them; the servers a chain takes it from.
ServerConfig PublishNewLinks(ovtest::TestServer &server, const ovtest::TestKey &key, const QByteArray &moreFiles)
{
    const QByteArray record = "[System]\r\nCurEdtionID=1.6\r\nCurPriodID=2\r\nCurFriendLink=2\r\n[Files]\r\nIssued="
                              + QByteArray::number(kNow - 10) + "\r\nExpires=" + QByteArray::number(kNow + 3600) + "\r\n"
                              + AnnouncementLine(kAnnouncedFriendLinks, kNewLinks) + "\r\n" + moreFiles;
    server.Serve(kConfigFilePath, record, "application/octet-stream");
    server.Serve(kConfigSignaturePath, ovtest::SignBase64(key, record), "text/plain");
    server.Serve(kFriendLinkPath, kNewLinks, "application/octet-stream");
    ServerConfig servers;
    servers.updateServer = servers.webSite = server.Url(QString());
    servers.publicKey = key.publicBase64;
    return servers;
}

TEST(WriteFaultsInTheUpdateChain, TheChainGoesOnAndTheUserIsToldInTheStatusLine)
{
    ASSERT_TRUE(ovtest::FaultsAvailable());
    ovtest::TempDir app;
    ovtest::TestServer server;
    const ovtest::TestKey key = ovtest::MakeKey();
    const QByteArray installed = "[System]\r\nEdtionID=1.6\r\nPriodID=2\r\nFriendLink=1\r\n";
    WriteAll(app.File("SysInfo.tbk"), installed);
    WriteAll(app.File("FriendLink.flk"), kOldLinks);
    QDir().mkpath(app.File("data"));
    tools::WriteDirectoryFile(app.File("data/Orvane.dat"), {{1, 1, 0, QStringLiteral("Entry"), QStringLiteral("http://e/"), 1}});
    const ServerConfig servers = PublishNewLinks(server, key, {});

    LogCapture log;
    TDM db(app.Path());
    StatusShell shell(app.Path());
    BackgroundWork work;
    UpdateChain chain(app.Path(), servers, db, shell, work);
    {
        const ovtest::InjectedFault full(Fault::NoSpace); // on this thread, where the chain's steps run
        chain.StartUpdateCheck();
        EXPECT_TRUE(ovtest::WaitUntil([&] { return ReadAll(app.File("FriendLink.flk")) == kNewLinks && shell.status.size() >= 2; }, 20000));
        EXPECT_GT(full.Hits(), 0);
    }
    chain.StopThreads();
    EXPECT_TRUE(work.WaitAll(10000));
    EXPECT_EQ(ReadAll(app.File("SysInfo.tbk")), installed);
    for (const QString &line : shell.status)
        EXPECT_EQ(line, CauseText(UpdateCause::LocalFiles));
    EXPECT_TRUE(LogCapture::Text().contains(app.File("SysInfo.tbk"))) << LogCapture::Text().toStdString();
}

// The directory and the friend links arrive whole but cannot be written: the files stay as they were,
// the installed links are used, and the user is told in the status line that our files could not be
// written, as for the record.
TEST(WriteFaultsInTheUpdateChain, DownloadsOurDiskRefusesAreToldInTheStatusLine)
{
    ASSERT_TRUE(ovtest::FaultsAvailable());
    ovtest::TempDir app;
    ovtest::TestServer server;
    const ovtest::TestKey key = ovtest::MakeKey();
    WriteAll(app.File("SysInfo.tbk"), "[System]\r\nEdtionID=1.6\r\nPriodID=1\r\nFriendLink=1\r\n");
    WriteAll(app.File("FriendLink.flk"), kOldLinks);
    QDir().mkpath(app.File("data"));
    const QByteArray oldDirectory = DirectoryBytes(QStringLiteral("Old")), newDirectory = DirectoryBytes(QStringLiteral("New"));
    WriteAll(app.File("data/Orvane.dat"), oldDirectory);
    server.Serve(kOldDataPath, newDirectory, "application/octet-stream");
    const ServerConfig servers = PublishNewLinks(server, key, AnnouncementLine(kAnnouncedDirectory, newDirectory) + "\r\n");

    LogCapture log;
    TDM db(app.Path());
    StatusShell shell(app.Path());
    BackgroundWork work;
    UpdateChain chain(app.Path(), servers, db, shell, work);
    {
        const ovtest::InjectedFault full(Fault::NoSpace, [] {
            QThread *t = QThread::currentThread();
            return qobject_cast<TDownOldData *>(t) || qobject_cast<TDownFriendLink *>(t);
        });
        chain.StartUpdateCheck();
        EXPECT_TRUE(ovtest::WaitUntil([&] {
            return server.Hits(kFriendLinkPath) > 0 && server.Hits(kOldDataPath) > 0 && !work.AnyRunning() && !shell.status.isEmpty();
        }, 20000));
        EXPECT_GT(full.Hits(), 0);
    }
    chain.StopThreads();
    EXPECT_TRUE(work.WaitAll(10000));
    EXPECT_EQ(ReadAll(app.File("FriendLink.flk")), kOldLinks);
    EXPECT_EQ(ReadAll(app.File("data/Orvane.dat")), oldDirectory);
    EXPECT_FALSE(shell.status.isEmpty());
    for (const QString &line : shell.status)
        EXPECT_EQ(line, CauseText(UpdateCause::LocalFiles));
    EXPECT_TRUE(LogCapture::Text().contains(app.File("FriendLink.flk.rar")));
    EXPECT_TRUE(LogCapture::Text().contains(app.File("data/Orvane.dat.rar")));
}

// The count refresh's writes into the directory meet the faults: the transaction is refused as a
// whole, the error names the file, the file keeps its previous counts, and once the disk takes writes
// again the same connection writes them.
TEST(WriteFaultsOnTheDirectory, CountWritesAreAllOrNoneAndNameTheFile)
{
    ASSERT_TRUE(ovtest::FaultsAvailable());
    for (Fault fault : {Fault::NoSpace, Fault::NoQuota, Fault::IoError, Fault::SyncIoError, Fault::ShortWrite}) {
        SCOPED_TRACE(ovtest::FaultName(fault));
        ovtest::TempDir app;
        QDir().mkpath(app.File("data"));
        const std::vector<TListNode> before = {{1, 11, 0, QStringLiteral("A"), QStringLiteral("http://a/"), 5},
                                               {2, 11, 1, QStringLiteral("B"), QStringLiteral("http://b/"), 7}};
        tools::WriteDirectoryFile(app.File("data/Orvane.dat"), before);
        TDM db(app.Path());
        ASSERT_EQ(db.ReadAllRows(), before);
        QString error;
        {
            const ovtest::InjectedFault injected(fault);
            try {
                db.SaveUrlCounts({{1, 50}, {2, 70}});
            } catch (const DatabaseError &e) {
                error = QString::fromStdString(e.what());
            }
            EXPECT_GT(injected.Hits(), 0);
        }
        std::vector<TListNode> expected = before;
        if (fault == Fault::ShortWrite) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            expected[0].URLCount = 50;
            expected[1].URLCount = 70;
        } else {
            EXPECT_TRUE(error.contains(app.File("data/Orvane.dat"))) << error.toStdString();
        }
        EXPECT_EQ(db.ReadAllRows(), expected);
        db.SaveUrlCounts({{1, 51}, {2, 71}});
        expected[0].URLCount = 51;
        expected[1].URLCount = 71;
        EXPECT_EQ(db.ReadAllRows(), expected);
        db.Close(); // the file as a new connection finds it
        db.Reopen();
        EXPECT_EQ(db.ReadAllRows(), expected);
    }
}

// The log meets the faults between two good lines: the program goes on, every line the file holds is
// whole, and the log carries on once writes succeed again.
TEST(WriteFaultsOnTheLog, EveryLineIsWholeAndTheLogGoesOnAfterwards)
{
    ASSERT_TRUE(ovtest::FaultsAvailable());
    for (Fault fault : {Fault::NoSpace, Fault::IoError, Fault::ShortWrite}) {
        SCOPED_TRACE(ovtest::FaultName(fault));
        ovtest::TempDir app;
        ASSERT_TRUE(InstallLogFile(app.File("Orvane.log")));
        qCWarning(lcOnline) << "before the fault";
        {
            const ovtest::InjectedFault injected(fault);
            qCWarning(lcOnline) << "during the fault";
            EXPECT_GT(injected.Hits(), 0);
        }
        qCWarning(lcOnline) << "after the fault";
        const QByteArray log = ReadAll(app.File("Orvane.log"));
        EXPECT_TRUE(log.endsWith('\n'));
        QByteArrayList lines = log.split('\n');
        lines.removeLast();
        for (const QByteArray &line : lines)
            EXPECT_TRUE(line.endsWith("orvane.online: before the fault") || line.endsWith("orvane.online: during the fault")
                        || line.endsWith("orvane.online: after the fault")) << line.toStdString();
        EXPECT_TRUE(log.contains("before the fault") && log.contains("after the fault")) << log.toStdString();
    }
}

} // namespace
