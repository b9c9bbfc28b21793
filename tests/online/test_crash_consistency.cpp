// A process killed (SIGKILL) at a random moment while it writes the options file or exchanges the
// directory leaves each file as it was or as it was meant to be, whole, every time.

#include "directory/Database.h"
#include "settings/ProfileFile.h"
#include "settings/SafeFile.h"
#include "support/TempDir.h"
#include "tools/directory/DirectoryFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <random>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

using namespace ov;
using ovtest::ReadAll;
using ovtest::WriteAll;

namespace {

constexpr int kTrials = 100;

// Runs `work` in a child process over and over and kills it after a random pause; `check` then
// judges what it left. The pauses spread over several rounds of the work.
void KillAtRandomMoments(int seed, int maxPauseUs, const std::function<void()> &work,
                         const std::function<void(int trial)> &check)
{
    std::mt19937 random(static_cast<unsigned>(seed));
    std::uniform_int_distribution<int> pause(0, maxPauseUs);
    for (int trial = 0; trial < kTrials; ++trial) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (;;)
                work();
        }
        usleep(static_cast<useconds_t>(pause(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the work ended by itself in trial " << trial;
        check(trial);
    }
}

TEST(CrashConsistency, OptionsFileIsOldOrNewWhole)
{
    ovtest::TempDir app;
    const QString path = app.File("SysOption.orv");
    const QByteArray head = "[Normal]\r\nAutoRun=1\r\nQuitOK=0\r\nSetURL=http://edited/\r\nIsHide=";
    const std::set<QByteArray> whole = {head + "0\r\n", head + "1\r\n"};
    WriteAll(path, head + "1\r\n");
    bool hide = false;
    std::set<QByteArray> seen;
    KillAtRandomMoments(1, 30000, [&] {
        ProfileFile(path).WriteBool("Normal", "IsHide", hide);
        hide = !hide;
    }, [&](int trial) {
        seen.insert(ReadAll(path));
        EXPECT_TRUE(whole.count(ReadAll(path))) << "trial " << trial << ": " << ReadAll(path).toStdString();
    });
    EXPECT_EQ(seen, whole) << "the kills must fall at different moments of the work";
    // a killed write may leave its temporary file; never in place of the options
    for (const QString &name : QDir(app.Path()).entryList(QDir::Files))
        EXPECT_TRUE(name == QLatin1String("SysOption.orv") || name.startsWith(QLatin1String("SysOption.orv.")))
            << name.toStdString();
}

// The exchange as the database download does it (the download received whole and checked, the
// connection closed, the rename, the connection open again), and the refresh's count writes between
// exchanges, one transaction for a whole entry.
TEST(CrashConsistency, DirectoryIsOldOrNewWhole)
{
    ovtest::TempDir app, published;
    QDir().mkpath(app.File("data"));
    const std::vector<TListNode> oldRows = {{1, 1, 0, QStringLiteral("Old"), QStringLiteral("http://o/1"), 0},
                                            {2, 1, 0, QStringLiteral("Old2"), QStringLiteral("http://o/2"), 0}};
    const std::vector<TListNode> newRows = {{1, 1, 0, QStringLiteral("New"), QStringLiteral("http://n/1"), 0},
                                            {2, 1, 0, QStringLiteral("New2"), QStringLiteral("http://n/2"), 0},
                                            {3, 2, 0, QStringLiteral("New3"), QStringLiteral("http://n/3"), 0}};
    tools::WriteDirectoryFile(published.File("old.dat"), oldRows);
    tools::WriteDirectoryFile(published.File("new.dat"), newRows);
    const QByteArray files[] = {ReadAll(published.File("old.dat")), ReadAll(published.File("new.dat"))};
    const QString final = app.File("data/Orvane.dat"), download = app.File("data/Orvane.dat.rar");
    WriteAll(final, files[0]);

    int round = 0;
    std::set<size_t> seen; // row counts found: old and new
    TDM *db = nullptr; // made in the child, which never ends by itself
    KillAtRandomMoments(2, 60000, [&] {
        if (!db)
            db = new TDM(app.Path());
        const QByteArray &body = files[++round % 2];
        {
            StreamFile received(download);
            received.Write(body.constData(), static_cast<size_t>(body.size()));
            received.Finish();
            if (!IsDirectoryFile(download))
                _exit(3);
            db->Close();
            RenameOver(download, final);
            received.Keep();
        }
        db->Reopen();
        std::vector<std::pair<qint32, qint32>> counts;
        for (const TListNode &row : db->ReadAllRows())
            counts.emplace_back(row.id, round);
        db->SaveUrlCounts(counts);
    }, [&](int trial) {
        std::vector<TListNode> rows;
        {
            // the next start reads the rows first, over a connection that rolls back an interrupted transaction
            TDM check(app.Path());
            rows = check.ReadAllRows();
        }
        ASSERT_TRUE(IsDirectoryFile(final)) << "trial " << trial;
        ASSERT_TRUE(rows.size() == oldRows.size() || rows.size() == newRows.size()) << "trial " << trial;
        seen.insert(rows.size());
        const std::vector<TListNode> &expected = rows.size() == oldRows.size() ? oldRows : newRows;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].Name, expected[i].Name) << "trial " << trial;
            EXPECT_EQ(rows[i].URLCount, rows[0].URLCount) << "trial " << trial << ": counts of one entry written in part";
        }
    });
    EXPECT_EQ(seen, (std::set<size_t>{oldRows.size(), newRows.size()})) << "the kills must fall at different moments";
}

} // namespace
