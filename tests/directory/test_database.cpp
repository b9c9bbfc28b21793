#include "Database.h"
#include "DirectoryFile.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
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

TEST_F(DirectoryDatabase, ReadsEveryRowInStoredOrderWhateverTheColumnCase)
{
    for (bool upper : {false, true}) {
        Make(kRows, upper);
        TDM db(app_.Path());
        int yields = 0;
        EXPECT_EQ(db.ReadAllRows([&yields] { ++yields; }), kRows) << "upper-case columns: " << upper;
        EXPECT_EQ(yields, 4);
        EXPECT_EQ(db.GetSumCount(1), 12);
        EXPECT_EQ(db.GetSumCount(2), 0) << "a group without rows sums to 0";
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
    EXPECT_THROW(db.GetSumCount(1), DatabaseError);
}

TEST_F(DirectoryDatabase, NoStatementRunsWhileTheFileIsAway)
{
    Make(kRows);
    TDM db(app_.Path());
    ASSERT_EQ(db.GetSumCount(1), 12); // the connection is open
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
        sum = db.GetSumCount(1);
        counted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(counted) << "a statement ran while the file was away";
    exchange.join();
    reader.join();
    EXPECT_EQ(sum, 107) << "the waiting statement must read the new file";
}

} // namespace
