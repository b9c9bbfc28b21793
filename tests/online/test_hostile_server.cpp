// Every download against a hostile server, through the real chain, hot-file download, listing-page fetch
// and updater job: for each kind of file and each way of attacking it, nothing is replaced, no record
// advances, nothing is started, no download file stays behind, and memory stays bounded.

#include "directory/CountRefresh.h"
#include "online/UpdateChain.h"
#include "platform/Launch.h"
#include "platform/TransferLimits.h"
#include "settings/ProfileFile.h"
#include "support/Ed25519.h"
#include "support/QuietShell.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"
#include "tools/directory/DirectoryFile.h"
#include "tools/signing/Signing.h"
#include "updater/UpdateJob.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

using namespace ov;
using ovtest::ReadAll;
using ovtest::WriteAll;

namespace {

// Name and KindOf index their arrays by this enumerator's value, so any change in order or any new
// member must be copied into both arrays.
enum class Target { Record, Directory, FriendLinks, HotFile, ListingPage, Package };
// The first four attacks spoil the attacked file's transfer. The last four spoil the version
// record itself, as OnTheRecord sorts them.
enum class Attack { OverLimit, Trickle, Endless, HtmlAsRecord, BadSignature, MissingSignature, HashMismatch, Replayed };

const char *Name(Target t)
{
    const char *names[] = {"record", "directory", "friend links", "hot file", "listing page", "package"};
    return names[static_cast<int>(t)];
}

const char *Name(Attack a)
{
    const char *names[] = {"over the size limit", "trickle past the deadline", "endless body", "HTML as the record",
                           "bad record signature", "missing record signature", "hash mismatch", "replayed older record"};
    return names[static_cast<int>(a)];
}

// For these attacks, Publish serves the target file intact and returns before the switch, so only
// the record is at fault.
bool OnTheRecord(Attack a)
{
    return a == Attack::HtmlAsRecord || a == Attack::BadSignature || a == Attack::MissingSignature || a == Attack::Replayed;
}

// Deadlines shrunk so that a case takes a second or two; the caps are the real ones.
constexpr long kDeadlineMs = 1500;

constexpr const char *kRecordPath = "/zediziduzi/update/SysInfoNew.tbk.rar";
constexpr const char *kSignaturePath = "/zediziduzi/update/SysInfoNew.tbk.rar.sig";
// The folder's case differs from kRecordPath's, and each spelling is served exactly as written
// here.
constexpr const char *kDatabasePath = "/zediziDuzi/update/Orvane.dat.rar";
constexpr const char *kFriendLinkPath = "/zediziDuzi/update/FriendLink.flk.rar";
constexpr const char *kPackagePath = "/zediziduzi/update/OrvaneNew.exe.rar";

// Issue times around the test's own clock, so that the build's release time is no floor for them.
const qint64 kNow = QDateTime::currentSecsSinceEpoch();
// The installed record was taken 1000 s before kNow. A Replayed record issued at kNow − 2000 is
// older than it, so it is a rollback, while a good record issued at kNow − 10 is newer.
const QByteArray kInstalled = "[System]\r\nEdtionID=1.5\r\nPriodID=4\r\nSoftID=7\r\nFriendLink=2\r\nOldDataID=9\r\nRecordIssued="
                            + QByteArray::number(kNow - 1000) + "\r\n";
// The last downloaded record: it must stay unchanged after a case unless a good record for
// Directory or FriendLinks arrives.
const QByteArray kOldRecord = "[System]\r\nCurEdtionID=1.5\r\nCurPriodID=4\r\nCurFriendLink=2\r\n";
// Any start of the updater runs this script, which appends to started.log in the working folder;
// the test checks that file after each case. It is also the package's published content.
const QByteArray kStarts = "#!/bin/sh\necho started >> started.log\n";

// Used by the OverLimit attack to look up the size cap for a file the record does not announce.
TransferKind KindOf(Target t)
{
    const TransferKind kinds[] = {TransferKind::VersionRecord, TransferKind::Directory, TransferKind::FriendLinks,
                                  TransferKind::HotFile, TransferKind::ListingPage, TransferKind::Package};
    return kinds[static_cast<int>(t)];
}

// The process's peak resident size since the last ResetPeak().
qint64 PeakKiB()
{
    // For example, a line "VmHWM:   51234 kB" gives 51234 once the label is cut, the rest trimmed
    // and the first word taken.
    for (const QByteArray &line : ReadAll(QStringLiteral("/proc/self/status")).split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong();
    return -1;
}

// From now on the peak counts from the present resident size.
void ResetPeak()
{
    // On Linux, writing "5" to clear_refs resets VmHWM to the present resident size, so each case
    // measures only its own growth.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        ADD_FAILURE() << "the peak resident size cannot be reset";
}

// Asks nothing of a window; only a start of the updater would show.
class UpdaterShell : public ovtest::QuietShell {
public:
    explicit UpdaterShell(const QString &appDir) : QuietShell(appDir), appDir_(appDir) {}
    // A start runs kStarts, so the only trace it leaves is started.log.
    bool StartUpdater() override { return ov::StartProgram(appDir_ + QStringLiteral("OrvaneUpdate")); }

private:
    QString appDir_;
};

class HostileServer : public testing::Test {
protected:
    // The test also calls this by hand before each case, so it must bring every file back to its
    // starting content. It removes the signature and started.log because an earlier case may have
    // left them.
    void SetUp() override
    {
        QDir().mkpath(app.File("data"));
        for (const char *stale : {"SysInfoNew.tbk.sig", "started.log"})
            QFile::remove(app.File(QString::fromLatin1(stale)));
        // The installed directory holds the row "Old". The published "New" copy and the different
        // "Evil" copy, used for HashMismatch, must differ from it.
        tools::WriteDirectoryFile(app.File("data/Orvane.dat"), {{1, 1, 0, QStringLiteral("Old"), QStringLiteral("http://o/"), 1}});
        WriteAll(app.File("FriendLink.flk"), "local,0,http://local/\r\n");
        WriteAll(app.File("SysInfo.tbk"), kInstalled);
        WriteAll(app.File("SysInfoNew.tbk"), kOldRecord);
        WriteAll(app.File("HotFile.tbk"), "old home page");
        WriteAll(app.File("HotFile.tbk.bak"), "old home page");
        WriteAll(app.File("OrvaneUpdate"), kStarts);
        // The owner needs execute permission so that StartProgram can actually run the script if
        // the chain ever asks for it.
        QFile::setPermissions(app.File("OrvaneUpdate"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        tools::WriteDirectoryFile(published.File("new.dat"), {{1, 1, 0, QStringLiteral("New"), QStringLiteral("http://n/"), 2}});
        tools::WriteDirectoryFile(published.File("other.dat"), {{1, 1, 0, QStringLiteral("Evil"), QStringLiteral("http://e/"), 2}});
        // This snapshot is replaced on every SetUp and compared with the files after each case.
        for (const char *file : {"data/Orvane.dat", "FriendLink.flk", "SysInfo.tbk", "SysInfoNew.tbk", "HotFile.tbk", "HotFile.tbk.bak"})
            before[file] = ReadAll(app.File(QString::fromLatin1(file)));
    }

    // The record the publisher would sign for `target`: each asks for that file's download.
    QByteArray Record(Target target, qint64 issued) const
    {
        // Each target raises only its own field: edition 1.6 against the installed 1.5 for Record
        // and Package, period 5 against 4 for Directory, and friend link 3 against 2 for
        // FriendLinks. HotFile and ListingPage get a record equal to the installed one.
        const QByteArray edition = target == Target::Record || target == Target::Package ? "1.6" : "1.5";
        const int priod = target == Target::Directory ? 5 : 4;
        const int friendLink = target == Target::FriendLinks ? 3 : 2;
        const QByteArray system = "[System]\r\nCurEdtionID=" + edition + "\r\nCurPriodID=" + QByteArray::number(priod)
                                + "\r\nCurFriendLink=" + QByteArray::number(friendLink) + "\r\n";
        // The record lists the directory, friend links and package with their published bytes. The
        // HashMismatch case and the announced-size cap of OverLimit depend on that.
        return tools::RecordWithFiles(system, issued,
                                      {{kAnnouncedDirectory, ReadAll(published.File("new.dat"))},
                                       {kAnnouncedFriendLinks, "new,1,http://new/\r\n"},
                                       {kAnnouncedPackage, kStarts}});
    }

    // Serves everything a good publisher would, then spoils what the attack spoils.
    void Publish(ovtest::TestServer &server, Target target, Attack attack, QByteArray &record, QByteArray &signature)
    {
        record = Record(target, attack == Attack::Replayed ? kNow - 2000 : kNow - 10);
        // The signature is made before HtmlAsRecord swaps the body, so the HTML goes out with a
        // signature over other bytes.
        signature = ovtest::SignBase64(key, record);
        if (attack == Attack::HtmlAsRecord)
            record = "<html><head><title>Log in to the hotel network</title></head><body>[System]</body></html>";
        if (attack == Attack::BadSignature)
            signature = ovtest::SignBase64(ovtest::MakeKey(), record);
        if (attack == Attack::MissingSignature)
            signature.clear();
        const std::map<Target, std::pair<std::string, QByteArray>> files = {
            {Target::Record, {kRecordPath, record}},
            {Target::Directory, {kDatabasePath, ReadAll(published.File("new.dat"))}},
            {Target::FriendLinks, {kFriendLinkPath, "new,1,http://new/\r\n"}},
            {Target::HotFile, {"/", "<html>new home page</html>"}},
            {Target::ListingPage, {"/list/1.html", "<td class=\"tabletitle1\" title=\"x\">&nbsp;42&nbsp;</td>"}},
            {Target::Package, {kPackagePath, kStarts}},
        };
        for (const auto &[t, file] : files) {
            // For file attacks the target's own path is left unserved here and is set by the
            // switch below.
            if (t != target || OnTheRecord(attack))
                server.Serve(file.first, file.second, "application/octet-stream");
        }
        if (signature.isEmpty())
            server.Fail(kSignaturePath, 404);
        else
            server.Serve(kSignaturePath, signature + "\n", "text/plain");
        if (OnTheRecord(attack))
            return;
        const std::string path = files.at(target).first;
        switch (attack) {
        case Attack::OverLimit: {
            // a signed record caps an announced file at its announced size, or else the kind's cap holds
            const bool announced = target == Target::Directory || target == Target::FriendLinks || target == Target::Package;
            const QByteArray content = files.at(target).second;
            // For example, the friend links are 19 bytes, so 20 bytes are sent. The hot file and
            // listing page get their kind's cap plus one byte.
            server.Sized(path, content, announced ? content.size() + 1 : LimitOf(KindOf(target)).maxBytes + 1);
            break;
        }
        case Attack::Trickle: server.Trickle(path, 100); break;
        case Attack::Endless: server.Endless(path); break;
        case Attack::HashMismatch:
            // Only Directory, FriendLinks and Package reach this case. Directory gets a valid
            // directory with other rows, and the rest get a friend-links style body.
            server.Serve(path, target == Target::Directory ? ReadAll(published.File("other.dat")) : "evil,1,javascript:x\r\n");
            break;
        default: break;
        }
    }

    // Waits until the server is idle and no download file is left, for a while on end.
    bool Settled(const ovtest::TestServer &server)
    {
        // A case counts as settled only after 600 ms of unbroken quiet: at least one request, no
        // open stream and no leftover file. Any relapse restarts the timer, and the wait gives up
        // after 20 s.
        QElapsedTimer quiet;
        return ovtest::WaitUntil([&] {
            // A server with no requests yet means the download has not begun, so quiet must not
            // start counting.
            if (server.Requests() == 0 || server.OpenStreams() > 0 || !Leftovers().isEmpty()) {
                quiet.invalidate();
                return false;
            }
            if (!quiet.isValid())
                quiet.start();
            return quiet.elapsed() > 600;
        }, 20000);
    }

    // These are the download names the chain and the updater job write to, plus any OrvaneNew*
    // file from the package job.
    QStringList Leftovers() const
    {
        QStringList left;
        for (const char *name : {"SysInfoNew.tbk.rar", "data/Orvane.dat.rar", "FriendLink.flk.rar", "HotFile.tbk.bak.part"})
            if (QFile::exists(app.File(QString::fromLatin1(name))))
                left << QString::fromLatin1(name);
        left += QDir(app.Path()).entryList({QStringLiteral("OrvaneNew*")}, QDir::Files);
        return left;
    }

    void Run(Target target, Attack attack)
    {
        ovtest::TestServer server;
        QByteArray record, signature;
        Publish(server, target, attack, record, signature);
        ServerConfig servers;
        // The hot file is fetched from the web site root, so both addresses point at the same test
        // server.
        servers.updateServer = servers.webSite = server.Url(QString());
        servers.publicKey = key.publicBase64;
        servers.allowUnsigned = attack == Attack::HtmlAsRecord; // a record must look like one even then
        const QString site = server.Url(QString());
        switch (target) {
        case Target::Record:
        case Target::Directory:
        case Target::FriendLinks:
        case Target::HotFile: {
            TDM db(app.Path());
            UpdaterShell shell(app.Path());
            BackgroundWork work;
            UpdateChain chain(app.Path(), servers, db, shell, work);
            // The other three targets go through the update check, which fetches the record first
            // and only then the file it names.
            if (target == Target::HotFile)
                chain.StartHotFile();
            else
                chain.StartUpdateCheck();
            EXPECT_TRUE(Settled(server));
            // Stopping first ends the downloads that Endless and Trickle hold open, so the wait
            // that follows can finish.
            chain.StopThreads();
            // the database download must not outlive the connection it closes and reopens
            EXPECT_TRUE(work.WaitAll(30000));
            break;
        }
        case Target::ListingPage: {
            // The abort flag stays false, so only the server's misbehaviour can end the fetch, and
            // each attack must surface as HttpError.
            std::atomic<bool> abort{false};
            EXPECT_THROW(GetUrlCount(server.Url(QStringLiteral("/list/1.html")), HttpPageFetcher(), abort), HttpError);
            break;
        }
        case Target::Package: {
            // the record as the updater finds it on disk: here it arrived spoiled
            WriteAll(app.File("SysInfoNew.tbk"), record);
            WriteAll(app.File("SysInfoNew.tbk.sig"), signature);
            // The QPointer turns null once the job object is destroyed, and the later wait depends
            // on that.
            QPointer<TDownOrvane> job = new TDownOrvane(app.Path(), site + QLatin1String(kPackagePath), servers);
            bool failed = false;
            QObject::connect(job, &TDownOrvane::Failed, [&failed] { failed = true; });
            job->start();
            // a failed download is tried again later: the case ends once one attempt ended
            EXPECT_TRUE(ovtest::WaitUntil([&] { return failed || (server.Requests() > 0 && server.OpenStreams() == 0); }, 20000));
            if (job)
                job->Cancel();
            EXPECT_TRUE(ovtest::WaitUntil([&] { return !job; }, 10000));
            // The test wrote the spoiled record itself, so that becomes the expected content. The
            // signature file is removed because it is not part of the snapshot.
            before["SysInfoNew.tbk"] = record;
            QFile::remove(app.File("SysInfoNew.tbk.sig"));
            break;
        }
        }
    }

    // app is the application folder; published holds the directory files that the server sends
    // out.
    ovtest::TempDir app, published;
    ovtest::TestKey key = ovtest::MakeKey();
    std::map<std::string, QByteArray> before;
};

TEST_F(HostileServer, NothingIsReplacedAdvancedOrStarted)
{
    const ScopedTransferLimits limits(kDeadlineMs, std::numeric_limits<qint64>::max());
    const Attack onFiles[] = {Attack::OverLimit, Attack::Trickle, Attack::Endless, Attack::HashMismatch};
    const Attack onRecord[] = {Attack::HtmlAsRecord, Attack::BadSignature, Attack::MissingSignature, Attack::Replayed};
    std::vector<std::pair<Target, Attack>> cases;
    // Each target gets OverLimit, Trickle and Endless. HashMismatch applies only to Directory,
    // FriendLinks and Package, and the four record attacks to every target but HotFile and
    // ListingPage. That makes 7 + 8 + 8 + 3 + 3 + 8 = 37 cases.
    for (Target t : {Target::Record, Target::Directory, Target::FriendLinks, Target::HotFile, Target::ListingPage, Target::Package}) {
        const bool announced = t != Target::HotFile && t != Target::ListingPage;
        for (Attack a : onFiles)
            if (a != Attack::HashMismatch || (announced && t != Target::Record))
                cases.emplace_back(t, a);
        if (announced)
            for (Attack a : onRecord)
                cases.emplace_back(t, a);
    }
    for (const auto &[target, attack] : cases) {
        // All cases share one fixture, so files are restored by hand before each one.
        SetUp();
        const std::string what = std::string(Name(target)) + ", " + Name(attack);
        ResetPeak();
        const qint64 residentBefore = PeakKiB();
        Run(target, attack);
        const qint64 grown = PeakKiB() - residentBefore;
        std::printf("peak memory growth, %s: %lld KiB\n", what.c_str(), static_cast<long long>(grown));
        // 48 × 1024 KiB is 48 MiB of growth over the resident size at the start of the case.
        EXPECT_LT(grown, 48 * 1024) << what << ": memory";
        // a good record that asks for the attacked file arrives, as it should, and its issue time is kept
        const bool goodRecord = !OnTheRecord(attack) && (target == Target::Directory || target == Target::FriendLinks);
        for (const auto &[file, content] : before) {
            if (file == "SysInfoNew.tbk" && goodRecord)
                continue;
            // A taken record may add RecordIssued, so only the three version keys must keep their
            // installed values.
            if (file == "SysInfo.tbk" && goodRecord) {
                const ProfileFile installed(app.File(QStringLiteral("SysInfo.tbk")));
                EXPECT_EQ(installed.ReadString("System", "PriodID", "?"), "4") << what;
                EXPECT_EQ(installed.ReadString("System", "FriendLink", "?"), "2") << what;
                EXPECT_EQ(installed.ReadString("System", "EdtionID", "?"), "1.5") << what;
                continue;
            }
            EXPECT_EQ(ReadAll(app.File(QString::fromStdString(file))), content) << what << ": " << file;
        }
        EXPECT_FALSE(QFile::exists(app.File(QStringLiteral("started.log")))) << what << ": a program was started";
        EXPECT_EQ(Leftovers(), QStringList()) << what;
    }
}

} // namespace
