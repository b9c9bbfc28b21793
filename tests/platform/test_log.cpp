#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace ov;

namespace {

// One log file for the whole binary: the message handler, once installed, stays.
class LogFile : public testing::Test {
protected:
    ovtest::TempDir dir;
    const QString path = dir.File("Orvane.log");
};

TEST_F(LogFile, KeepsEveryCategorysMessagesAndSetsALargeOneAside)
{
    ovtest::WriteAll(path, QByteArray(2 * 1024 * 1024, 'x')); // a log left grown too large
    ASSERT_TRUE(InstallLogFile(path));
    qCWarning(lcDirectory) << "the directory cannot be read";
    qCWarning(lcOnline) << "download failed";
    const QByteArray log = ovtest::ReadAll(path);
    EXPECT_FALSE(log.startsWith('x')) << "the old log was not started afresh";
    EXPECT_TRUE(log.contains("warning orvane.directory: the directory cannot be read\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("warning orvane.online: download failed\n")) << log.toStdString();
    EXPECT_EQ(ovtest::ReadAll(path + QStringLiteral(".1")), QByteArray(2 * 1024 * 1024, 'x')) << "the previous log is kept";
    EXPECT_FALSE(InstallLogFile(dir.File("no/such/folder/Orvane.log")));
}

// A log whose folder takes no writes at the start (a read-only mount, a folder not there yet): the lines
// that follow land in its file once the file can be made.
TEST_F(LogFile, ALogThatCannotBeOpenedAtTheStartIsWrittenOnceItCan)
{
    const ovtest::TempDir root;
    const QString log = root.File("data/Orvane.log");
    EXPECT_FALSE(InstallLogFile(log));
    ASSERT_TRUE(QDir().mkpath(root.File("data")));
    qCWarning(lcShell) << "once it can";
    EXPECT_TRUE(ovtest::ReadAll(log).endsWith("warning orvane.shell: once it can\n")) << ovtest::ReadAll(log).toStdString();
}

// A run that ended while its last line was half written (the disk was full, and the rest of the line
// was still in memory when the process ended): the next run's first line starts a line of its own.
TEST_F(LogFile, ALineLeftCutIsNotJoinedByTheNextRun)
{
    ovtest::WriteAll(path, "2026-12-13T22:16:49.606 warning orvane.directory: the count refresh ends: its coun");
    ASSERT_TRUE(InstallLogFile(path));
    qCWarning(lcShell) << "started";
    const QList<QByteArray> lines = ovtest::ReadAll(path).split('\n');
    ASSERT_EQ(lines.size(), 3) << ovtest::ReadAll(path).toStdString();
    EXPECT_TRUE(lines[0].endsWith("its coun"));
    EXPECT_TRUE(lines[1].endsWith(" warning orvane.shell: started")) << lines[1].toStdString();
}

// An address from the server that holds a line break and a terminal escape, as a failed download
// reports it: one line in the log, with the controls spelled out, and no forged line of its own.
TEST_F(LogFile, TextFromOutsideCannotForgeALine)
{
    ASSERT_TRUE(InstallLogFile(path));
    const QString address = QStringLiteral("http://127.0.0.1:9/a\n2026-12-13T09:00:00.000 critical orvane.updater: "
                                           "the package was replaced\x1b[2J\r");
    try {
        HttpGetBytes(address, HttpOptions{});
        FAIL() << "a malformed address was fetched";
    } catch (const HttpError &e) {
        qCWarning(lcDirectory) << "the refresh of entry" << 7 << "failed:" << e.what();
    }
    const QList<QByteArray> lines = ovtest::ReadAll(path).split('\n');
    ASSERT_EQ(lines.size(), 2) << ovtest::ReadAll(path).toStdString(); // one line and its end
    EXPECT_TRUE(lines[0].contains(" warning orvane.directory: the refresh of entry 7 failed:")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("/a\\x0a2026-12-13T09:00:00.000 critical")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("replaced\\x1b[2J\\x0d")) << lines[0].toStdString();
    EXPECT_EQ(EscapeForLog(QString::fromUtf16(u"名\u0085\u2028\t\x7f")), QStringLiteral("名\\x85\\u2028\\x09\\x7f"));
}

// A run that writes more than the cap rolls over as it goes: the file never passes the cap, the lines
// just before the roll-over are in the previous file, and nothing else is kept.
TEST_F(LogFile, RollsOverDuringARunAndKeepsOnePreviousFile)
{
    ASSERT_TRUE(InstallLogFile(path));
    const QString filler(1000, QLatin1Char('y'));
    for (int i = 0; i < 3000; ++i)
        qCInfo(lcShell).noquote() << "line" << i << filler;
    const QByteArray current = ovtest::ReadAll(path), previous = ovtest::ReadAll(path + QStringLiteral(".1"));
    EXPECT_LE(current.size(), 1024 * 1024);
    EXPECT_LE(previous.size(), 1024 * 1024);
    EXPECT_GT(previous.size(), 1000 * 1024) << "the previous file was filled up to the cap";
    EXPECT_TRUE(current.contains("line 2999 ")) << "the newest line is in the current file";
    EXPECT_TRUE(current.startsWith(QByteArray("20"))) << "the current file starts on a whole line";
    EXPECT_TRUE(previous.endsWith('\n'));
    EXPECT_FALSE(current.contains("line 0 ")) << "more than one previous file's worth was kept";
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".2")));
}

// The log's file taken away while the program runs, alone or with its folder, which is then made
// again: the lines that follow land in a file at the log's name, not in the one taken away, which no one
// can read any more.
TEST_F(LogFile, ALogTakenAwayIsWrittenAgainAtItsName)
{
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "its folder removed and made again" : "the file removed");
        const ovtest::TempDir root;
        const QString logDir = root.File("data"), log = logDir + QStringLiteral("/Orvane.log");
        ASSERT_TRUE(QDir().mkpath(logDir));
        ASSERT_TRUE(InstallLogFile(log));
        qCWarning(lcShell) << "before";
        if (folder) {
            ASSERT_TRUE(QDir(logDir).removeRecursively());
            qCWarning(lcShell) << "while the folder is away";
            ASSERT_TRUE(QDir().mkpath(logDir));
        } else {
            ASSERT_TRUE(QFile::remove(log));
        }
        qCWarning(lcShell) << "after";
        const QByteArray written = ovtest::ReadAll(log);
        EXPECT_TRUE(written.endsWith("warning orvane.shell: after\n")) << written.toStdString();
        EXPECT_FALSE(written.contains("before")) << written.toStdString();
    }
}

} // namespace
