// The built OrvaneUpdate started from a temporary application folder, twice at once.

#include "settings/ProfileFile.h"
#include "settings/VersionRecord.h"
#include "support/Ed25519.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"
#include "tools/signing/Signing.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace ovtest;

namespace {

const QByteArray kPackage = "#!/bin/sh\necho started >> package.log\n";

// Two updaters would overwrite each other's download: one must refuse, the other install; what a killed
// one left is gone.
TEST(UpdaterProgram, TwoStartedTogetherInstallOnce)
{
    TempDir app, sandbox;
    TestServer site;
    const TestKey key = MakeKey();
    site.Serve("/zediziduzi/update/OrvaneNew.exe.rar", kPackage, "application/octet-stream");
    site.Serve("/zediziduzi/update/updatefile.txt", "notes", "text/plain");
    // The record is issued at the current time and announces kPackage, so a valid install is
    // possible.
    const QByteArray record = ov::tools::RecordWithFiles("[System]\r\nCurEdtionID=1.6\r\nCurPriodID=3\r\n",
                                                         QDateTime::currentSecsSinceEpoch(),
                                                         {{ov::kAnnouncedPackage, kPackage}});
    WriteAll(app.File("SysInfo.tbk"), "[System]\r\nEdtionID=1.5\r\n");
    WriteAll(app.File("SysInfoNew.tbk"), record);
    WriteAll(app.File("SysInfoNew.tbk.sig"), SignBase64(key, record));
    // Servers.ini supplies both the server addresses and the public key, because the program reads
    // its configuration from the folder.
    WriteAll(app.File("Servers.ini"), "[Servers]\r\nUpdateServer=" + site.Url(QString()).toUtf8() + "\r\nWebSite="
                                          + site.Url(QString()).toUtf8() + "\r\n[Update]\r\nPublicKey=" + key.publicBase64
                                          + "\r\n");
    // A leftover download from a killed updater must be gone after the runs.
    WriteAll(app.File("OrvaneNew.Zz9Yy8"), "half a package a killed updater left");
    ProgramRun first(QStringLiteral(ORVANEUPDATE_BIN), app.Path(), sandbox.Path(), {});
    // Both runs start before either is waited for, so they overlap in the same folder.
    ProgramRun second(QStringLiteral(ORVANEUPDATE_BIN), app.Path(), sandbox.Path(), {});
    ASSERT_TRUE(first.WaitForExit(30000));
    ASSERT_TRUE(second.WaitForExit(30000));
    // Exactly one exit code is 0 (installed) and exactly one is 1 (refused).
    EXPECT_EQ(QList<int>({first.ExitCode(), second.ExitCode()}).count(0), 1) << "one installs and ends normally";
    EXPECT_EQ(QList<int>({first.ExitCode(), second.ExitCode()}).count(1), 1) << "the other refuses";
    EXPECT_TRUE(WaitUntil([&] { return ReadAll(app.File("package.log")) == "started\n"; }));
    EXPECT_EQ(ov::ProfileValue(ReadAll(app.File("SysInfo.tbk")), "System", "EdtionID"), QByteArray("1.6"));
    // No OrvaneNew* file is left: neither the leftover nor the new download.
    EXPECT_TRUE(QDir(app.Path()).entryList({QStringLiteral("OrvaneNew*")}, QDir::Files).isEmpty());
}

} // namespace
