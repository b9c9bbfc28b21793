#include "directory/Database.h"
#include "support/TempDir.h"
#include "tools/directory/DirectoryFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <thread>

using namespace ov;
using ovtest::TempDir;

namespace {

const std::vector<TListNode> kRows = {
    {1, 1, 0, QStringLiteral("Vista tips"), QStringLiteral("http://a/1"), 5},
    {2, 11, 101, QString::fromUtf16(u"操作系统"), QStringLiteral("http://a/2"), 9},
    {3, 101, 0, QStringLiteral("XP"), QStringLiteral("http://a/3"), 3},
    {4, 1, 0, QStringLiteral("More tips"), QStringLiteral("http://a/4"), 7},
};

class DirectoryDatabase : public testing::Test {
protected:
    void Make(const std::vector<TListNode> &rows, bool upper = false)
    {
        QDir().mkpath(app_.File("data"));
        tools::WriteDirectoryFile(app_.File("data/Orvane.dat"), rows, upper);
    }
    TempDir app_;
};

// The counts of the rows of the first group, read through the connection.
qint32 SumOfGroup1(TDM &db)
{
    qint32 sum = 0;
    for (const TListNode &row : db.ReadAllRows())
        sum += row.ParentID == 1 ? row.URLCount : 0;
    return sum;
}

TEST_F(DirectoryDatabase, ReadsEveryRowInStoredOrderWhateverTheColumnCase)
{
    for (bool upper : {false, true}) {
        Make(kRows, upper);
        TDM db(app_.Path());
        EXPECT_EQ(db.ReadAllRows(), kRows) << "upper-case columns: " << upper;
    }
}

TEST_F(DirectoryDatabase, NullIntegersReadAsZero)
{
    Make(kRows);
    sqlite3 *raw = nullptr;
    sqlite3_open(QFile::encodeName(app_.File("data/Orvane.dat")).constData(), &raw);
    sqlite3_exec(raw, "update OV_Info set OV_URLCount = null, OV_Index = null where id = 2", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    TDM db(app_.Path());
    const auto rows = db.ReadAllRows();
    EXPECT_EQ(rows[1].URLCount, 0);
    EXPECT_EQ(rows[1].Index, 0);
}

TEST_F(DirectoryDatabase, SavedCountsLandInTheirRowOnly)
{
    Make(kRows);
    TDM db(app_.Path());
    db.SaveUrlCount(3, 42);
    db.SaveUrlCount(999, 1); // a vanished row: nothing changes, nothing is reported
    auto rows = db.ReadAllRows();
    EXPECT_EQ(rows[2].URLCount, 42);
    rows[2].URLCount = kRows[2].URLCount;
    EXPECT_EQ(rows, kRows);
}

TEST_F(DirectoryDatabase, MissingFileOrTableIsAnErrorAndNothingIsCreated)
{
    TDM db(app_.Path());
    EXPECT_THROW(db.ReadAllRows(), DatabaseError);
    EXPECT_FALSE(QFile::exists(app_.File("data/Orvane.dat")));
    QDir().mkpath(app_.File("data"));
    sqlite3 *raw = nullptr;
    sqlite3_open(QFile::encodeName(app_.File("data/Orvane.dat")).constData(), &raw);
    sqlite3_exec(raw, "create table Other (x)", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    EXPECT_THROW(db.ReadAllRows(), DatabaseError);
}

TEST_F(DirectoryDatabase, NoStatementRunsWhileTheFileIsAway)
{
    Make(kRows);
    TDM db(app_.Path());
    ASSERT_EQ(SumOfGroup1(db), 12); // the connection is open
    std::atomic<bool> closed{false}, counted{false};
    std::thread exchange([&] {
        db.Close();
        closed = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<TListNode> newer = kRows;
        newer[0].URLCount = 100;
        tools::WriteDirectoryFile(app_.File("data/Orvane.dat"), newer);
        db.Reopen();
    });
    while (!closed)
        std::this_thread::yield();
    qint32 sum = 0;
    std::thread reader([&] {
        sum = SumOfGroup1(db);
        counted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(counted) << "a statement ran while the file was away";
    exchange.join();
    reader.join();
    EXPECT_EQ(sum, 107) << "the waiting statement must read the new file";
}

// A crash in the middle of a count write leaves the old file with a hot journal beside it. The exchange
// replaces that file; the journal must not be played back onto the file that replaces it.
TEST_F(DirectoryDatabase, AnExchangeNeverPlaysTheOldFilesJournalOntoTheNewOne)
{
    Make(kRows);
    const QString file = app_.File("data/Orvane.dat");
    {
        // spill a big transaction to the file, then keep a copy of file and journal as a crash would leave them
        sqlite3 *raw = nullptr;
        sqlite3_open(QFile::encodeName(file).constData(), &raw);
        sqlite3_exec(raw, "PRAGMA cache_size=10; begin; update OV_Info set OV_URLCount = 999", nullptr, nullptr, nullptr);
        for (int i = 0; i < 300; ++i)
            sqlite3_exec(raw, "insert into OV_Info (OV_Index, OV_ParentID, OV_Name, OV_URL, OV_URLCount) "
                              "values (1, 0, hex(randomblob(600)), 'http://x/', 1)",
                         nullptr, nullptr, nullptr);
        ASSERT_TRUE(QFile::exists(file + "-journal"));
        ASSERT_TRUE(QFile::copy(file, app_.File("crashed.dat")));
        ASSERT_TRUE(QFile::copy(file + "-journal", app_.File("crashed.dat-journal")));
        sqlite3_exec(raw, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        ASSERT_TRUE(QFile::remove(file));
        ASSERT_TRUE(QFile::rename(app_.File("crashed.dat"), file));
        ASSERT_TRUE(QFile::rename(app_.File("crashed.dat-journal"), file + "-journal"));
    }
    const std::vector<TListNode> newRows = {
        {7, 1, 0, QStringLiteral("New tips"), QStringLiteral("http://b/7"), 70},
        {8, 1, 0, QStringLiteral("Newer tips"), QStringLiteral("http://b/8"), 80},
    };
    tools::WriteDirectoryFile(app_.File("new.dat"), newRows);

    TDM db(app_.Path());
    db.Close();
    ASSERT_EQ(::rename(QFile::encodeName(app_.File("new.dat")).constData(), QFile::encodeName(file).constData()), 0);
    db.Reopen();
    EXPECT_EQ(db.ReadAllRows(), newRows);
    EXPECT_EQ(SumOfGroup1(db), 150);
}

// The directory's file taken away under the open connection: alone, with its folder, or with its folder
// that then holds a directory again (put back by hand, or made by an exchange that ran meanwhile). A
// write then never lands in the file taken away, which no one reads any more: with no file at the name
// it fails naming the file, and with one there it lands in that file, which reads serve from then on.
TEST_F(DirectoryDatabase, AFileTakenAwayUnderTheConnectionIsOpenedAgainAtItsName)
{
    const std::vector<TListNode> putBack = {{1, 1, 0, QStringLiteral("Put back"), QStringLiteral("http://b/1"), 50}};
    const struct {
        const char *taken;
        bool wholeFolder;
        bool madeAgain;
    } cases[] = {
        {"the file", false, false},
        {"the folder", true, false},
        {"the folder, then made again", true, true},
        {"the file, then made again", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.taken);
        Make(kRows);
        TDM db(app_.Path());
        ASSERT_EQ(db.ReadAllRows(), kRows); // the connection is open
        if (c.wholeFolder)
            ASSERT_TRUE(QDir(app_.File("data")).removeRecursively());
        else
            ASSERT_TRUE(QFile::remove(app_.File("data/Orvane.dat")));
        if (c.madeAgain) {
            Make(putBack);
            db.SaveUrlCounts({{1, 51}});
            std::vector<TListNode> expected = putBack;
            expected[0].URLCount = 51;
            EXPECT_EQ(TDM(app_.Path()).ReadAllRows(), expected) << "the write did not reach the file at the name";
            EXPECT_EQ(db.ReadAllRows(), expected);
        } else {
            try {
                db.SaveUrlCounts({{1, 51}});
                ADD_FAILURE() << "a write into a file taken away was taken";
            } catch (const DatabaseError &e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(app_.File("data/Orvane.dat"))) << e.what();
            }
            EXPECT_THROW(db.SaveUrlCount(1, 52), DatabaseError);
            EXPECT_THROW(db.ReadAllRows(), DatabaseError);
            EXPECT_FALSE(QFile::exists(app_.File("data/Orvane.dat"))) << "an empty file was made at its name";
        }
    }
}

// SQLite's own open, replaced for as long as the object lives by one that refuses to open any file for
// writing, as a read-only mount does: SQLite then opens the file read-only.
class ReadOnlyOpens {
public:
    ReadOnlyOpens() : vfs_(sqlite3_vfs_find(nullptr)), real_(vfs_->xGetSystemCall(vfs_, "open"))
    {
        real = real_;
        vfs_->xSetSystemCall(vfs_, "open", reinterpret_cast<sqlite3_syscall_ptr>(&Open));
    }
    ~ReadOnlyOpens() { vfs_->xSetSystemCall(vfs_, "open", real_); }
    ReadOnlyOpens(const ReadOnlyOpens &) = delete;
    ReadOnlyOpens &operator=(const ReadOnlyOpens &) = delete;

private:
    static int Open(const char *file, int flags, int mode)
    {
        if ((flags & O_ACCMODE) != O_RDONLY) {
            errno = EROFS;
            return -1;
        }
        return reinterpret_cast<int (*)(const char *, int, int)>(real)(file, flags, mode);
    }
    static inline sqlite3_syscall_ptr real = nullptr;
    sqlite3_vfs *vfs_;
    sqlite3_syscall_ptr real_;
};

// The file opened while its folder took no writes (mounted read-only) is open for reading only. Once the
// folder takes writes again, a count write opens it anew instead of failing for as long as Orvane runs.
TEST_F(DirectoryDatabase, AFileOpenedReadOnlyIsOpenedAgainForAWriteOnceItCanBe)
{
    Make(kRows);
    TDM db(app_.Path());
    {
        const ReadOnlyOpens readOnly;
        ASSERT_EQ(db.ReadAllRows().size(), kRows.size());
        EXPECT_THROW(db.SaveUrlCounts({{1, 50}}), DatabaseError);
        EXPECT_THROW(db.SaveUrlCount(1, 50), DatabaseError);
    }
    db.SaveUrlCounts({{1, 50}});
    db.SaveUrlCount(3, 30);
    const std::vector<TListNode> rows = TDM(app_.Path()).ReadAllRows();
    EXPECT_EQ(rows.at(0).URLCount, 50);
    EXPECT_EQ(rows.at(2).URLCount, 30);
}

} // namespace
