/*
 * Checks the process search and the log-on autostart entry against folders built in temporary
 * directories. FakeProcess makes a /proc-like tree, with an exe link, a cmdline file or both in
 * each process folder, and IsMainProgramRunning is pointed at that tree. One test searches the
 * real /proc for the test program itself. The autostart tests write, test and delete a desktop
 * entry in a given folder, then check its Exec, Icon and TryExec lines and whether the folder is
 * created.
 */
#include "platform/Autostart.h"
#include "platform/ProcessList.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace ov;
using ovtest::ReadAll;
using ovtest::TempDir;

namespace {

// A /proc of our own: one folder per process with its exe link or its command line.
void FakeProcess(const TempDir &proc, const char *pid, const QString &exe, const QByteArray &cmdline = {})
{
    // The pid folder is made first, so it exists even with neither link nor command line. An empty
    // exe leaves no link, which stands for a link that cannot be read.
    QDir().mkpath(proc.File(pid));
    if (!exe.isEmpty())
        QFile::link(exe, proc.File(pid) + QStringLiteral("/exe"));
    // A default-constructed array is null and writes no file, whereas an empty non-null array
    // would write an empty cmdline.
    if (!cmdline.isNull())
        ovtest::WriteAll(proc.File(pid) + QStringLiteral("/cmdline"), cmdline);
}

TEST(ProcessList, FindsTheProgramByFileNameInAnyFolderAndCase)
{
    struct Case {
        const char *name;
        QString exe;
        QByteArray cmdline;
        bool found;
    };
    // The match is on the exe's file name alone, ignoring case, and it must be the whole name, so
    // a longer name that merely starts with it fails. Without a link, the first NUL-separated
    // argument of the command line is used. A trailing " (deleted)" on the link, as the kernel
    // shows for a replaced binary, still matches. The explicit lengths keep the embedded NUL
    // bytes.
    const Case cases[] = {
        {"same name elsewhere", QStringLiteral("/opt/other place/Orvane"), {}, true},
        {"other letter case", QStringLiteral("/usr/local/bin/ORVANE"), {}, true},
        {"name as a prefix only", QStringLiteral("/opt/x/OrvaneUpdate"), {}, false},
        {"unreadable link, command line", QString(), QByteArray("/home/u/Orvane\0-hide\0", 21), true},
        {"unreadable link, other command", QString(), QByteArray("/bin/sh\0", 8), false},
        {"replaced program", QStringLiteral("/opt/x/Orvane (deleted)"), {}, true},
    };
    for (const Case &c : cases) {
        TempDir proc;
        // The pid 1 folder runs some other program, and a folder with a non-numeric name sits
        // beside it. The result must depend on folder 4242 alone.
        FakeProcess(proc, "1", QStringLiteral("/sbin/init"));
        FakeProcess(proc, "4242", c.exe, c.cmdline);
        QDir().mkpath(proc.File("self-not-a-pid"));
        EXPECT_EQ(IsMainProgramRunning(QStringLiteral("orvane"), proc.Path()), c.found) << c.name;
    }
}

TEST(ProcessList, SeesThisVeryProcess)
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    // Uses the real /proc, since no folder is passed, and an upper-cased name to show that case is
    // ignored.
    EXPECT_TRUE(IsMainProgramRunning(QFileInfo(self).fileName().toUpper()));
}

TEST(Autostart, ExistsAndDeleteCreateTheFolderWriteDoesNot)
{
    TempDir home;
    const AutostartEntry entry(home.File("config dir/autostart"));
    const Launcher launcher{QStringLiteral("/opt/my apps/Orvane"), QStringLiteral("orvane")};
    // Write does not create the folder, so the first write throws. Exists then creates the folder
    // as a side effect.
    EXPECT_THROW(entry.Write(launcher), std::exception);
    EXPECT_FALSE(entry.Exists());
    EXPECT_TRUE(QDir(home.File("config dir/autostart")).exists());
    entry.Write(launcher);
    EXPECT_TRUE(entry.Exists());
    // The Exec path is quoted because it holds a space, and -hide is added after it.
    EXPECT_TRUE(ReadAll(entry.FileName()).contains("\nExec=\"/opt/my apps/Orvane\" -hide\n"));
    EXPECT_TRUE(ReadAll(entry.FileName()).contains("\nIcon=orvane\n"));
    entry.Delete();
    EXPECT_FALSE(entry.Exists());
    // Delete also recreates the folder when it is missing.
    QDir(home.File("config dir/autostart")).removeRecursively();
    entry.Delete();
    EXPECT_TRUE(QDir(home.File("config dir/autostart")).exists());
}

// The log-on entry names the program in TryExec as well, so a session skips the entry once the program
// has been removed, instead of failing to start it at every log-on.
TEST(Autostart, TheEntryNamesItsProgramInTryExec)
{
    TempDir home;
    const AutostartEntry entry(home.File("autostart"));
    // The folder is made here because Write does not create it.
    QDir().mkpath(home.File("autostart"));
    struct Case {
        Launcher launcher;
        const char *tryExec;
    };
    // In TryExec a plain name stays as given, a path with spaces stays unquoted, unlike in Exec,
    // and a backslash is doubled.
    const Case cases[] = {
        {{QStringLiteral("orvane"), QStringLiteral("orvane")}, "\nTryExec=orvane\n"},
        {{QStringLiteral("/opt/my apps/Orvane"), QStringLiteral("orvane")}, "\nTryExec=/opt/my apps/Orvane\n"},
        {{QStringLiteral("/opt/a\\b/Orvane"), QStringLiteral("orvane")}, "\nTryExec=/opt/a\\\\b/Orvane\n"},
    };
    for (const Case &c : cases) {
        // Each Write replaces the same file, so the check always sees the latest entry.
        entry.Write(c.launcher);
        EXPECT_TRUE(ReadAll(entry.FileName()).contains(c.tryExec)) << ReadAll(entry.FileName()).toStdString();
    }
}

} // namespace
