// OrvaneUpdate against the loopback test server, in a temporary application folder with a stand-in
// package that records its start.

#include "settings/ProfileFile.h"
#include "settings/Signature.h"
#include "support/Ed25519.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"
#include "tools/signing/Signing.h"
#include "updater/FrmDown.h"
#include "updater/UpdateJob.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include <unistd.h>

using namespace ov;
using ovtest::ReadAll;
using ovtest::WriteAll;

namespace {

// A package starts in the data folder; "$0" names the open file it runs from, no folder of ours.
const QByteArray kPackage = "#!/bin/sh\necho started >> package.log\n";

// No package file is left under any name once a job ended.
QStringList PackageFiles(const ovtest::TempDir &folder)
{
    // QDir::System is added to Files so that FIFOs, sockets and device files under a package name
    // are counted as well as plain files. The pattern is wider than package files alone: a file
    // named OrvaneNew.log matches it too (see the last test).
    return QDir(folder.Path()).entryList({QStringLiteral("OrvaneNew*")}, QDir::Files | QDir::System);
}

// Only the key and the unsigned flag are set and the server addresses keep their defaults. This
// suits tests that give the job the package URL directly.
ServerConfig ServersFor(const ovtest::TestKey &key, bool allowUnsigned)
{
    ServerConfig s;
    s.publicKey = key.publicBase64;
    s.allowUnsigned = allowUnsigned;
    return s;
}

// A signed record of `edition` announcing `package`, issued `age` seconds ago.
QByteArray SignedRecord(const QByteArray &edition, const QByteArray &package, qint64 age = 10)
{
    // The issue time is the current time minus `age`. The default 10 and the 100 used below let
    // one record count as issued earlier than another. The announced file entry ties the record to
    // the exact `package` bytes.
    return tools::RecordWithFiles("[System]\r\nCurEdtionID=" + edition + "\r\nCurPriodID=3\r\n",
                                  QDateTime::currentSecsSinceEpoch() - age, {{kAnnouncedPackage, package}});
}

// Answers the next message box with OK and returns its text. The box runs its own event loop, so it
// is answered from a timer that fires inside that loop.
QString AnswerNextBox(int ms = 10000)
{
    QString text;
    QTimer poll; // scoped: a box that never came must not be answered later by a stale timer
    // Polls every 20 ms. Both the timer and the text are captured by reference, so the lambda must
    // not outlive this call.
    QObject::connect(&poll, &QTimer::timeout, [&poll, &text] {
        // activeModalWidget is the box only while the box's own exec loop runs. Any other modal
        // widget is left alone and polled again.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        text = box->text();
        // The timer stops before the click so that this call answers exactly one box.
        poll.stop();
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(20);
    // The result is empty if no box came within `ms`. A box with empty text is still answered, but
    // the wait then runs its full `ms`.
    ovtest::WaitUntil([&] { return !text.isEmpty(); }, ms);
    return text;
}

// Each test gets a fresh temporary folder, loopback server and key. Prepare must run before a
// window or job is built from `servers`.
class Updater : public testing::Test {
protected:
    // Publishes `published` against the installed `installed`, with a correctly signed package.
    void Prepare(const char *installed, const char *published, const QByteArray &signature = {})
    {
        // The installed record keeps the key names exactly as the program spells them. Its PriodID
        // line lets later checks prove that the file was left byte for byte.
        WriteAll(app.File("SysInfo.tbk"), QByteArray("[System]\r\nEdtionID=") + installed + "\r\nPriodID=3\r\n");
        // Only a null signature, the default, is replaced by a valid one over kPackage. Any bytes
        // that are given, such as "AAAA", are written as they are.
        WriteAll(app.File("SysInfoNew.tbk"), QByteArray("[System]\r\nCurEdtionID=") + published + "\r\nCurPriodID=3\r\nCurPackageSig="
                                                 + (signature.isNull() ? ovtest::SignBase64(key, kPackage) : signature)
                                                 + "\r\n");
        // The key goes into Servers.ini in the folder as well as into `servers`, so both sources
        // name the same key.
        WriteAll(app.File("Servers.ini"), "[Update]\r\nPublicKey=" + key.publicBase64 + "\r\n");
        // The update server and the web site both point at the loopback root. Each test then
        // serves only the paths it needs.
        servers.updateServer = servers.webSite = server.Url(QString());
        servers.publicKey = key.publicBase64;
        servers.allowUnsigned = true; // these records carry only the package's own signature
    }

    bool PackageStarted() { return ovtest::WaitUntil([&] { return ReadAll(app.File("package.log")) == "started\n"; }); }

    ovtest::TempDir app;
    ovtest::TestServer server;
    ovtest::TestKey key = ovtest::MakeKey();
    ServerConfig servers;
};

TEST_F(Updater, SignatureDecidesWhetherThePackageRuns)
{
    const ovtest::TestKey other = ovtest::MakeKey();
    struct Case {
        const char *name;
        QByteArray signature;
        bool starts;
    };
    // Only the last case may start the package. Each other case breaks the signature in a
    // different way: missing, undecodable, over the wrong bytes, or from the wrong key.
    const Case cases[] = {
        {"no signature", "", false},
        {"malformed base64", "not*base64!", false},
        {"signature of other bytes", ovtest::SignBase64(key, "other bytes"), false},
        {"valid signature, another key", ovtest::SignBase64(other, kPackage), false},
        {"valid signature", ovtest::SignBase64(key, kPackage), true},
    };
    // Served once for all cases. Each case differs only in the signature written to its own
    // folder.
    server.Serve("/zediziduzi/update/OrvaneNew.exe.rar", kPackage, "application/octet-stream");
    for (const Case &c : cases) {
        // A fresh folder per case keeps one case's package.log and record from leaking into the
        // next.
        ovtest::TempDir folder;
        WriteAll(folder.File("SysInfo.tbk"), "[System]\r\nEdtionID=1.5\r\n");
        // No .sig file is written and unsigned records are allowed, so the package signature alone
        // decides the outcome.
        WriteAll(folder.File("SysInfoNew.tbk"), "[System]\r\nCurEdtionID=1.6\r\nCurPriodID=3\r\nCurPackageSig=" + c.signature + "\r\n");
        auto *job = new TDownOrvane(folder.Path(), server.Url(QString::fromLatin1(kPackagePath)), ServersFor(key, true));
        QSignalSpy installed(job, &TDownOrvane::Installed), failed(job, &TDownOrvane::Failed);
        job->start();
        // Waits for whichever of the two signals comes first, for up to 15 s.
        ASSERT_TRUE(ovtest::WaitUntil([&] { return installed.count() + failed.count() > 0; }, 15000)) << c.name;
        EXPECT_EQ(installed.count(), c.starts ? 1 : 0) << c.name;
        // The downloaded file must disappear whether the package was started or refused.
        EXPECT_TRUE(ovtest::WaitUntil([&] { return PackageFiles(folder).isEmpty(); })) << c.name << ": the download must go";
        const QByteArray edition = c.starts ? "1.6" : "1.5";
        // The installed record is rewritten to the new edition only when the package starts. A
        // refused case leaves "1.5" in place.
        EXPECT_EQ(ReadAll(folder.File("SysInfo.tbk")), "[System]\r\nEdtionID=" + edition + "\r\n") << c.name;
        if (c.starts) {
            EXPECT_TRUE(ovtest::WaitUntil([&] { return ReadAll(folder.File("package.log")) == "started\n"; })) << c.name;
        }
        // the job has ended, so a package it did not start can no longer be started
        EXPECT_TRUE(ReadAll(folder.File("package.log")).isEmpty() == !c.starts) << c.name;
    }
}

// The package runs, and only then does the disk refuse the installed record's write (a full disk, here a
// record without a write bit): the update is done, and the window must not say that nothing was installed.
TEST_F(Updater, ARecordRefusedAfterThePackageRanIsNoFailedUpdate)
{
    server.Serve("/zediziduzi/update/OrvaneNew.exe.rar", kPackage, "application/octet-stream");
    WriteAll(app.File("SysInfo.tbk"), "[System]\r\nEdtionID=1.5\r\n");
    // Read-only for everyone, so rewriting the installed record fails after the package has
    // already been started.
    QFile::setPermissions(app.File("SysInfo.tbk"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    WriteAll(app.File("SysInfoNew.tbk"), "[System]\r\nCurEdtionID=1.6\r\nCurPriodID=3\r\nCurPackageSig="
                                             + ovtest::SignBase64(key, kPackage) + "\r\n");
    auto *job = new TDownOrvane(app.Path(), server.Url(QString::fromLatin1(kPackagePath)), ServersFor(key, true));
    QSignalSpy installed(job, &TDownOrvane::Installed), failed(job, &TDownOrvane::Failed);
    job->start();
    ASSERT_TRUE(ovtest::WaitUntil([&] { return installed.count() + failed.count() > 0; }, 15000));
    EXPECT_EQ(installed.count(), 1);
    // Failed must not follow Installed, even though the record write was refused.
    EXPECT_EQ(failed.count(), 0);
    EXPECT_TRUE(PackageStarted());
}

TEST(UpdaterRetries, PauseDoublesFromOneSecondUpToThirty)
{
    // Attempt n waits 1000·2^(n−1) ms: 1 gives 1000, 3 gives 4000 and 5 gives 16000. Attempt 6
    // would give 32000, so it is capped at 30000, and attempt 40 must also come out at the cap.
    const std::pair<int, int> cases[] = {{1, 1000}, {2, 2000}, {3, 4000}, {5, 16000}, {6, 30000}, {40, 30000}};
    for (const auto &[attempt, ms] : cases)
        EXPECT_EQ(RetryPauseMs(attempt), ms) << attempt;
}

TEST_F(Updater, EqualEditionsSayNoNewVersionAndSendNothing)
{
    // Installed and published editions are equal, so the window should stop after its first
    // comparison.
    Prepare("1.5", "1.5");
    updater::TFrmMain window(AppPaths::Portable(app.Path()), servers);
    QSignalSpy ended(&window, &updater::TFrmMain::Ended);
    window.show();
    // The exact no-new-version text shown in the box.
    EXPECT_EQ(AnswerNextBox(), QString::fromUtf16(u"没有发现新版本"));
    EXPECT_TRUE(ovtest::WaitUntil([&] { return ended.count() == 1; }));
    EXPECT_FALSE(window.btnUpdate()->isEnabled());
    // Not even the notes were requested: equal editions send nothing to the server.
    EXPECT_EQ(server.Hits(), 0);
}

TEST_F(Updater, ANewerEditionIsDownloadedCheckedAndStarted)
{
    // The pair 1.9 → 1.10 is newer only when parts are compared as numbers (10 > 9). As plain
    // strings, "1.10" would sort before "1.9".
    for (const auto &[installed, published] : {std::pair{"1.5", "1.6"}, std::pair{"1.9", "1.10"}}) {
        ovtest::TempDir folder;
        // Each pair gets its own server and folder, so neither the hit counts nor the files of the
        // first pair affect the second.
        ovtest::TestServer site;
        site.Serve("/zediziduzi/update/OrvaneNew.exe.rar", kPackage, "application/octet-stream");
        // The notes start with non-ASCII bytes in a byte encoding, with markup and CRLF line ends.
        // This test only needs them to be served.
        site.Serve("/zediziduzi/update/updatefile.txt", "\xB8\xFC\xD0\xC2<b>notes</b>\r\nline 2\r\n", "text/plain");
        WriteAll(folder.File("SysInfo.tbk"), QByteArray("[System]\r\nEdtionID=") + installed + "\r\n");
        WriteAll(folder.File("SysInfoNew.tbk"), QByteArray("[System]\r\nCurEdtionID=") + published
                                                    + "\r\nCurPriodID=3\r\nCurPackageSig=" + ovtest::SignBase64(key, kPackage) + "\r\n");
        WriteAll(folder.File("Servers.ini"), "[Update]\r\nPublicKey=" + key.publicBase64 + "\r\n");
        ServerConfig s;
        s.updateServer = site.Url(QString());
        s.publicKey = key.publicBase64;
        s.allowUnsigned = true;
        // Showing the window is enough to run the whole update; no button is clicked.
        updater::TFrmMain window(AppPaths::Portable(folder.Path()), s);
        QSignalSpy ended(&window, &updater::TFrmMain::Ended);
        window.show();
        ASSERT_TRUE(ovtest::WaitUntil([&] { return ended.count() == 1; }, 15000)) << installed;
        // Only the edition line is rewritten. This record had no PriodID line, and none is added.
        EXPECT_EQ(ReadAll(folder.File("SysInfo.tbk")), QByteArray("[System]\r\nEdtionID=") + published + "\r\n");
        EXPECT_TRUE(ovtest::WaitUntil([&] { return ReadAll(folder.File("package.log")) == "started\n"; }));
        // The progress bar's maximum ends at the package's byte count.
        EXPECT_EQ(window.pbMaster()->maximum(), kPackage.size());
        // After a successful install the window hides itself.
        EXPECT_FALSE(window.isVisible());
    }
}

TEST_F(Updater, AnOlderEditionIsNeverInstalled)
{
    Prepare("1.10", "1.9");
    server.Serve("/zediziduzi/update/OrvaneNew.exe.rar", kPackage, "application/octet-stream");
    updater::TFrmMain window(AppPaths::Portable(app.Path()), servers);
    // The update is started directly without showing the window, so no message box blocks the
    // test.
    window.btnUpdateClick();
    ASSERT_TRUE(ovtest::WaitUntil([&] { return !window.lblMessage()->text().isEmpty(); }, 15000));
    // The refusal is reported in the label with the older-edition cause text at the start.
    EXPECT_TRUE(window.lblMessage()->text().startsWith(CauseText(UpdateCause::OlderEdition)));
    // The package is never asked for when the published edition is older.
    EXPECT_EQ(server.Hits("/zediziduzi/update/OrvaneNew.exe.rar"), 0);
    EXPECT_EQ(ProfileValue(ReadAll(app.File("SysInfo.tbk")), "System", "EdtionID"), QByteArray("1.10"));
}

TEST_F(Updater, NotesAreShownAsPlainText)
{
    Prepare("1.5", "1.6");
    server.Serve("/zediziduzi/update/OrvaneNew.exe.rar", kPackage, "application/octet-stream");
    // The notes end without CRLF, unlike the previous test, so there is no trailing newline to
    // trim.
    server.Serve("/zediziduzi/update/updatefile.txt", "\xB8\xFC\xD0\xC2<b>notes</b>\r\nline 2", "text/plain");
    updater::TFrmMain window(AppPaths::Portable(app.Path()), servers);
    window.btnUpdateClick();
    window.btnUpdateClick(); // a second start is refused
    ASSERT_TRUE(ovtest::WaitUntil([&] { return !window.mmoUpdate()->toPlainText().isEmpty(); }));
    // The encoded leading bytes are converted to text. The <b> tag appears literally rather than
    // as bold, and CRLF becomes \n.
    EXPECT_EQ(window.mmoUpdate()->toPlainText(), QString::fromUtf16(u"更新<b>notes</b>\nline 2"));
    EXPECT_TRUE(PackageStarted());
}

TEST_F(Updater, DroppedDownloadStartsAgainFromTheFirstByte)
{
    Prepare("1.5", "1.6");
    // 200000 '#' bytes spread the download over many progress steps. The package is a shell
    // script, so the extra line is a comment and it still logs only once.
    const QByteArray big = kPackage + QByteArray(200000, '#');
    // The published record is rewritten so that its signature covers the larger package rather
    // than kPackage.
    WriteAll(app.File("SysInfoNew.tbk"), "[System]\r\nCurEdtionID=1.6\r\nCurPriodID=3\r\nCurPackageSig=" + ovtest::SignBase64(key, big) + "\r\n");
    // The server drops the first attempt and serves the package afterwards, so the job needs a
    // second attempt.
    server.DropThenServe("/zediziduzi/update/OrvaneNew.exe.rar", big, 1);
    updater::TFrmMain window(AppPaths::Portable(app.Path()), servers);
    // QProgressBar ignores values outside its range. Setting the full size first ensures no step
    // is lost before the window learns the length.
    window.pbMaster()->setMaximum(big.size());
    QList<int> values;
    QObject::connect(window.pbMaster(), &QProgressBar::valueChanged, [&values](int v) { values << v; });
    window.btnUpdateClick();
    ASSERT_TRUE(PackageStarted());
    // the package may run before the window has taken the last progress step
    EXPECT_TRUE(ovtest::WaitUntil([&] { return !values.isEmpty() && values.last() == big.size(); }));
    // A 0 recorded after other values means the second attempt counted from the first byte again
    // rather than resuming.
    ASSERT_TRUE(values.contains(0));
    const int restart = static_cast<int>(values.lastIndexOf(0));
    EXPECT_GT(restart, 0) << "progress went back to 0 for the second attempt";
    EXPECT_TRUE(ovtest::WaitUntil([&] { return PackageFiles(app).isEmpty(); }));
}

TEST_F(Updater, FailedLengthRequestShowsTheErrorAndDownloadsNothing)
{
    Prepare("1.5", "1.6");
    // The package path answers 404, so the length request fails before any download.
    server.Fail("/zediziduzi/update/OrvaneNew.exe.rar", 404);
    updater::TFrmMain window(AppPaths::Portable(app.Path()), servers);
    QSignalSpy ended(&window, &updater::TFrmMain::Ended);
    window.show();
    // The box text is the cause text followed by the server's details, which is why "404" must
    // appear in it.
    const QString said = AnswerNextBox();
    EXPECT_TRUE(said.startsWith(CauseText(UpdateCause::Unreachable))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("404"))) << "the details follow";
    EXPECT_FALSE(window.DownloadsStarted());
    // On failure the window stays open, Ended is not emitted and the button stays disabled. The
    // user closes the window themselves.
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(ended.count(), 0);
    EXPECT_FALSE(window.btnUpdate()->isEnabled());
}

TEST_F(Updater, MissingNotesLeaveTheMemoEmptyAndThePackageArrives)
{
    Prepare("1.5", "1.6");
    server.Serve("/zediziduzi/update/OrvaneNew.exe.rar", kPackage, "application/octet-stream");
    // Only the notes fail with 500. The package request is served as usual.
    server.Fail("/zediziduzi/update/updatefile.txt", 500);
    updater::TFrmMain window(AppPaths::Portable(app.Path()), servers);
    window.btnUpdateClick();
    EXPECT_TRUE(PackageStarted());
    // A failed notes request must not stop the update. It only changes the placeholder, and the
    // text itself stays empty.
    EXPECT_TRUE(ovtest::WaitUntil([&] { return window.mmoUpdate()->placeholderText() == QString::fromUtf16(updater::kNoNotes); }))
        << "the notes area says there are none rather than staying blank";
    EXPECT_TRUE(window.mmoUpdate()->toPlainText().isEmpty());
}

// From its first frame the window says what it is doing: no blank notes area, no progress stuck at 0%.
TEST_F(Updater, TheFirstFrameShowsTheNotesComingAndABusyProgress)
{
    // No paths are served, so nothing can finish, and the window's first state stays visible.
    Prepare("1.5", "1.6");
    updater::TFrmMain window(AppPaths::Portable(app.Path()), servers);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.mmoUpdate()->placeholderText(), QString::fromUtf16(updater::kFetchingNotes));
    // With both minimum and maximum at 0, QProgressBar shows a busy indicator instead of a
    // percentage.
    EXPECT_EQ(window.pbMaster()->maximum(), 0) << "busy, not 0%";
    EXPECT_FALSE(window.pbMaster()->text().contains(QLatin1Char('%')));
}

TEST_F(Updater, UncheckablePackageIsReportedInTheWindow)
{
    // "AAAA" is valid base64 but no signature of the package, so the downloaded bytes cannot be
    // verified.
    Prepare("1.5", "1.6", "AAAA");
    server.Serve("/zediziduzi/update/OrvaneNew.exe.rar", kPackage, "application/octet-stream");
    updater::TFrmMain window(AppPaths::Portable(app.Path()), servers);
    window.btnUpdateClick();
    ASSERT_TRUE(ovtest::WaitUntil([&] { return !window.lblMessage()->text().isEmpty(); }, 15000));
    EXPECT_TRUE(window.lblMessage()->text().startsWith(CauseText(UpdateCause::BadSignature)));
    // nothing was installed: no bar stands full or busy, and the user knows Orvane is to be started again
    EXPECT_TRUE(window.pbMaster()->isHidden());
    EXPECT_TRUE(window.lblMessage()->text().endsWith(QString::fromUtf16(updater::kStartOrvaneAgain)))
        << window.lblMessage()->text().toStdString();
    EXPECT_TRUE(ovtest::WaitUntil([&] { return PackageFiles(app).isEmpty(); }));
    // The installed record is unchanged byte for byte, including the PriodID line Prepare wrote.
    EXPECT_EQ(ReadAll(app.File("SysInfo.tbk")), "[System]\r\nEdtionID=1.5\r\nPriodID=3\r\n");
}

TEST_F(Updater, OpensCentredOnTheScreensAvailableArea)
{
    Prepare("1.5", "1.5");
    updater::TFrmMain window(AppPaths::Portable(app.Path()), servers);
    window.show();
    // The centre of the frame, title bar included, is compared with the centre of the available
    // area, and a 2 px difference is allowed for rounding.
    const QRect area = window.screen()->availableGeometry();
    const QPoint offset = window.frameGeometry().center() - area.center();
    EXPECT_LE(offset.manhattanLength(), 2) << "centre off by " << offset.x() << "," << offset.y();
    // Equal editions make the window show its box. Answering it keeps a modal box from outliving
    // the test.
    EXPECT_EQ(AnswerNextBox(), QString::fromUtf16(u"没有发现新版本"));
}

// With a signed record the package must have the size and hash it names.
// A package the server never gives is asked for a bounded number of times; then the update gives up and
// says why, and nothing is left behind.
TEST_F(Updater, APackageThatNeverComesIsGivenUpAfterItsAttemptsWithTheReason)
{
    Prepare("1.5", "1.6");
    // Every request for the package fails with 503, so no attempt can succeed.
    server.Fail("/zediziduzi/update/OrvaneNew.exe.rar", 503);
    auto *job = new TDownOrvane(app.Path(), server.Url(QString::fromLatin1(kPackagePath)), servers);
    // Two attempts: the first failure is retried and the second ends the job. That gives 2 hits
    // and one Trouble signal.
    job->SetAttempts(2);
    QSignalSpy installed(job, &TDownOrvane::Installed), failed(job, &TDownOrvane::Failed), trouble(job, &TDownOrvane::Trouble);
    job->start();
    ASSERT_TRUE(ovtest::WaitUntil([&] { return failed.count() > 0; }, 15000));
    EXPECT_EQ(installed.count(), 0);
    EXPECT_EQ(server.Hits("/zediziduzi/update/OrvaneNew.exe.rar"), 2);
    EXPECT_EQ(trouble.count(), 1) << "the first failure is tried again, the last one ends the job";
    // The first argument of Failed is the reason text. The fixed no-new-version-installed ending
    // must come after a non-empty reason.
    const QString why = failed.takeFirst().at(0).toString();
    EXPECT_TRUE(why.endsWith(QString::fromUtf16(u"，没有安装新版本。"))) << why.toStdString();
    EXPECT_GT(why.size(), QString::fromUtf16(u"，没有安装新版本。").size()) << "the reason comes first";
    EXPECT_TRUE(ovtest::WaitUntil([&] { return PackageFiles(app).isEmpty(); }));
}

TEST(UpdaterSignedRecord, RunsOnlyTheAnnouncedBytes)
{
    const ovtest::TestKey key = ovtest::MakeKey();
    const QByteArray evil = "#!/bin/sh\necho evil >> package.log\n";
    // The record always announces kPackage. The second pass serves different bytes under the same
    // name, and they must be refused.
    for (const auto &[served, starts] : {std::pair{kPackage, true}, std::pair{evil, false}}) {
        ovtest::TempDir folder;
        ovtest::TestServer site;
        site.Serve("/zediziduzi/update/OrvaneNew.exe.rar", served, "application/octet-stream");
        const QByteArray record = SignedRecord("1.6", kPackage);
        // RecordIssued starts at the default ServerConfig's minimumIssued. In the refused pass
        // even this line must stay unchanged.
        const QByteArray installed = "[System]\r\nEdtionID=1.5\r\nRecordIssued=" + QByteArray::number(ServerConfig().minimumIssued) + "\r\n";
        WriteAll(folder.File("SysInfo.tbk"), installed);
        WriteAll(folder.File("SysInfoNew.tbk"), record);
        // The .sig file holds a signature over the whole record. Unsigned records are not allowed
        // here, so it is required.
        WriteAll(folder.File("SysInfoNew.tbk.sig"), ovtest::SignBase64(key, record));
        auto *job = new TDownOrvane(folder.Path(), site.Url(QString::fromLatin1(kPackagePath)), ServersFor(key, false));
        QSignalSpy done(job, &TDownOrvane::Installed), failed(job, &TDownOrvane::Failed);
        job->start();
        ASSERT_TRUE(ovtest::WaitUntil([&] { return done.count() + failed.count() > 0; }, 15000)) << served.constData();
        EXPECT_EQ(done.count(), starts ? 1 : 0) << served.constData();
        if (starts) {
            EXPECT_TRUE(ovtest::WaitUntil([&] { return ReadAll(folder.File("package.log")) == "started\n"; }));
            EXPECT_EQ(ProfileValue(ReadAll(folder.File("SysInfo.tbk")), "System", "EdtionID"), QByteArray("1.6"));
        } else {
            EXPECT_EQ(ReadAll(folder.File("SysInfo.tbk")), installed) << "nothing recorded for a package refused";
        }
        EXPECT_TRUE(ovtest::WaitUntil([&] { return PackageFiles(folder).isEmpty(); }));
    }
}

// A check of Orvane's ended between placing the record and its signature, which waits under its own
// name. OrvaneUpdate takes the waiting signature when it is the record's own, and the one in place when
// it is not; it moves none of the program's record files.
TEST(UpdaterSignedRecord, ASignatureLeftWaitingCountsWhenItIsTheRecordsOwn)
{
    const ovtest::TestKey key = ovtest::MakeKey();
    // The older record was issued 100 s ago and the newer one 10 s ago. Their signatures therefore
    // differ, and each checks only against its own record.
    const QByteArray older = SignedRecord("1.5", kPackage, 100), newer = SignedRecord("1.6", kPackage);
    const struct {
        const char *left;
        QByteArray record, signature, waiting;
        QByteArray published; // "" when the record is refused
    } cases[] = {
        {"the record took its place, its signature waits", newer, ovtest::SignBase64(key, older),
         ovtest::SignBase64(key, newer), "1.6"},
        {"the record took its place, no signature before it", newer, {}, ovtest::SignBase64(key, newer), "1.6"},
        {"the signature waits, its record did not take its place", older, ovtest::SignBase64(key, older),
         ovtest::SignBase64(key, newer), "1.5"},
        {"what waits is no signature of the record", newer, ovtest::SignBase64(key, older), "forged", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.left);
        ovtest::TempDir folder;
        // The .sig.part file is the signature left waiting. The record and the waiting signature
        // are always written.
        std::map<QString, QByteArray> files = {{"SysInfoNew.tbk", c.record}, {"SysInfoNew.tbk.sig.part", c.waiting}};
        // The second case has no signature in place, so no .sig file is written for it.
        if (!c.signature.isEmpty())
            files["SysInfoNew.tbk.sig"] = c.signature;
        for (const auto &[name, content] : files)
            WriteAll(folder.File(name), content);
        // The record check is called directly, without downloading or installing.
        const CheckedRecord checked = CheckPublishedRecord(folder.Path(), ServersFor(key, false));
        EXPECT_EQ(checked.Accepted(), !c.published.isEmpty()) << VerdictName(checked.verdict);
        if (checked.Accepted()) {
            EXPECT_EQ(checked.published.CurEdtionID, c.published);
        }
        // Every file is byte-identical afterwards: checking never moves or rewrites the record
        // files.
        for (const auto &[name, content] : files)
            EXPECT_EQ(ReadAll(folder.File(name)), content) << name.toStdString();
    }
}

// What starts is the very file that was checked: neither a name swapped just after the last check nor
// a renamer racing the whole job gets anything else started. Each run starts exactly one program, so
// the package's own line in the log shows that it was the one.
TEST(UpdaterSignedRecord, ANameSwappedAtTheLastMomentNeverRuns)
{
    const ovtest::TestKey key = ovtest::MakeKey();
    const QByteArray evil = "#!/bin/sh\necho evil >> evil.log\n";
    ovtest::TestServer site;
    site.Serve("/zediziduzi/update/OrvaneNew.exe.rar", kPackage, "application/octet-stream");
    const QByteArray record = SignedRecord("1.6", kPackage);
    // Twenty runs, with the renamer's delay growing by 50 µs per run (0 µs in run 0, 950 µs in run
    // 19), to hit different moments of the job.
    for (int run = 0; run < 20; ++run) {
        ovtest::TempDir folder;
        WriteAll(folder.File("SysInfo.tbk"), "[System]\r\nEdtionID=1.5\r\n");
        WriteAll(folder.File("SysInfoNew.tbk"), record);
        WriteAll(folder.File("SysInfoNew.tbk.sig"), ovtest::SignBase64(key, record));
        WriteAll(folder.File("evil.sh"), evil);
        // The evil script is executable by its owner, so running it under a package name would
        // leave evil.log.
        QFile::setPermissions(folder.File("evil.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray evilPath = QFile::encodeName(folder.File("evil.sh"));
        // puts the evil script at every package name it sees, a little later in each run
        std::atomic<bool> racing{true};
        std::thread renamer([&, run] {
            const QByteArray dir = QFile::encodeName(folder.Path()), spare = QFile::encodeName(folder.File("spare"));
            while (racing) {
                for (const QString &name : QDir(folder.Path()).entryList({QStringLiteral("OrvaneNew*")}, QDir::Files)) {
                    // The delay lands each swap a little later after the renamer sees a name,
                    // shifting it across the job's steps from run to run.
                    std::this_thread::sleep_for(std::chrono::microseconds(run * 50));
                    // A hard link to the evil script is made under a spare name and then renamed
                    // over the package name. rename replaces the target in one step, so the
                    // package name never goes missing.
                    if (::link(evilPath.constData(), spare.constData()) == 0)
                        ::rename(spare.constData(), (dir + QFile::encodeName(name)).constData());
                }
            }
        });
        auto *job = new TDownOrvane(folder.Path(), site.Url(QString::fromLatin1(kPackagePath)), ServersFor(key, false));
        // The hook receives the path that was just checked and swaps the evil script in under that
        // exact name, right after the check.
        job->SetAfterCheck([&](const QString &checked) {
            ::link(evilPath.constData(), QFile::encodeName(folder.File("last")).constData());
            ::rename(QFile::encodeName(folder.File("last")).constData(), QFile::encodeName(checked).constData());
        });
        QSignalSpy done(job, &TDownOrvane::Installed), failed(job, &TDownOrvane::Failed);
        job->start();
        const bool ended = ovtest::WaitUntil([&] { return done.count() + failed.count() > 0; }, 15000);
        // Once the job has ended, the test waits for whichever program left its log.
        const bool started = ended && ovtest::WaitUntil([&] { return QFile::exists(folder.File("package.log")) || QFile::exists(folder.File("evil.log")); });
        // The renamer is stopped and joined before any ASSERT can return. A std::thread still
        // joinable when destroyed calls std::terminate.
        racing = false;
        renamer.join();
        ASSERT_TRUE(ended) << "run " << run;
        ASSERT_EQ(done.count(), 1) << "run " << run;
        ASSERT_TRUE(started) << "run " << run;
        // evil.log must not exist and package.log must show exactly one run. Together they show
        // that the checked bytes were started, not a swapped file.
        ASSERT_FALSE(QFile::exists(folder.File("evil.log"))) << "run " << run << ": the swapped file ran";
        ASSERT_EQ(ReadAll(folder.File("package.log")), "started\n") << "run " << run;
    }
}

// A package file an updater left when it was killed is gone once the next one runs, planted links
// included (the link goes, never what it points at).
TEST(UpdaterSignedRecord, PackageFilesLeftBehindAreRemovedAtTheNextRun)
{
    ovtest::TempDir folder, elsewhere;
    // The random suffix stands for a package a killed updater left half written.
    WriteAll(folder.File("OrvaneNew.a1B2c3"), "half a package");
    WriteAll(elsewhere.File("precious"), "keep");
    // A symlink under a package name points at a file outside the folder.
    QFile::link(elsewhere.File("precious"), folder.File("OrvaneNew.zZ9yY8"));
    // This name matches the OrvaneNew* pattern but must survive, so the removal is narrower than
    // that pattern.
    WriteAll(folder.File("OrvaneNew.log"), "a package's own log");
    RemoveStalePackageFiles(folder.Path());
    EXPECT_EQ(PackageFiles(folder), QStringList({QStringLiteral("OrvaneNew.log")}));
    // Removing the link must leave the file it pointed at untouched.
    EXPECT_EQ(ReadAll(elsewhere.File("precious")), "keep");
}

} // namespace
