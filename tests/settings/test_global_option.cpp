/*
 * Checks TGlobalOption against two INI-style files in a temporary folder: SysOption.orv for the
 * user options and SysInfo.tbk for the version record. The object is built with the folder and a
 * default home address. The read calls must run before its fields hold the file's values, and the
 * write calls put the fields back. The tests cover defaults when the file is missing, the exact
 * key order and CRLF layout of a write, and reading or writing the file about once per call,
 * measured with the /proc/self/io byte counters. They also cover cutting an overlong SetURL,
 * non-UTF-8 bytes surviving unchanged, a refused write, and single-key writes to the version
 * record.
 */
#include "settings/GlobalOption.h"
#include "settings/ProfileFile.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace ov;
using ovtest::ReadAll;
using ovtest::TempDir;
using ovtest::WriteAll;

namespace {

// The default home address; SetURL falls back to it when the file has no value.
const QByteArray kHome = "http://www.orvane.example/";

TEST(GlobalOption, MissingFileReadsAsDefaults)
{
    TempDir dir;
    TGlobalOption o(dir.Path(), kHome);
    o.ReadOptions();
    o.ReadDeskTopLink();
    EXPECT_TRUE(o.AutoRun && o.SaveFile && o.QuitOK && o.IsSetURL && o.IsPutMemory && o.IsFristRun && o.IsHide);
    EXPECT_TRUE(o.CreateDeskTopLink);
    EXPECT_EQ(o.PutMemoryTime, 2000);
    EXPECT_EQ(o.SetURL, kHome);
    EXPECT_FALSE(QFile::exists(dir.File("SysOption.orv"))) << "reading must not create the file";
}

TEST(GlobalOption, WritesTheNineKeysInOrder)
{
    TempDir dir;
    TGlobalOption o(dir.Path(), kHome);
    o.ReadOptions();
    o.ReadDeskTopLink();
    o.CreateDeskTopLink = false;
    o.WriteDeskTopLink();
    o.IsHide = false;
    o.PutMemoryTime = -3;
    o.WriteOptions();
    // [Other] comes before [Normal], each key is followed by CRLF, and PutMemoryTime is written as
    // -3 without any range check.
    EXPECT_EQ(ReadAll(dir.File("SysOption.orv")),
              "[Other]\r\nCreateDeskTopLink=0\r\n"
              "[Normal]\r\nAutoRun=1\r\nSaveFile=1\r\nQuitOK=1\r\nIsSetURL=1\r\n"
              "SetURL=http://www.orvane.example/\r\nIsPutMemory=1\r\nPutMemoryTime=-3\r\nIsFristRun=1\r\n"
              "IsHide=0\r\n");
}

// Bytes this process has read and written through system calls so far.
struct FileTraffic {
    // The counters from rchar and wchar, which count every read and write system call, not only
    // disk access.
    qint64 read = 0, written = 0;
};

FileTraffic Traffic()
{
    QFile io(QStringLiteral("/proc/self/io"));
    FileTraffic t;
    // Returns zeros when the file cannot be opened; the test asserts a positive read count to
    // catch that case.
    if (!io.open(QIODevice::ReadOnly))
        return t;
    // Lines look like "rchar: N", and mid(7) skips the seven-character prefix.
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar: "))
            t.read = line.mid(7).toLongLong();
        else if (line.startsWith("wchar: "))
            t.written = line.mid(7).toLongLong();
    }
    return t;
}

TEST(GlobalOption, ReadsAndWritesTheFileOncePerCall)
{
    TempDir dir;
    // A 1 MiB comment line makes the file large, so a second read or write would push the counters
    // past twice its size.
    const QByteArray padding = "; " + QByteArray(1 << 20, 'x') + "\r\n";
    WriteAll(dir.File("SysOption.orv"), padding + "[Normal]\r\nAutoRun=0\r\nPutMemoryTime=500\r\n");
    const qint64 size = QFile(dir.File("SysOption.orv")).size();
    TGlobalOption o(dir.Path(), kHome);

    FileTraffic start = Traffic();
    ASSERT_GT(start.read, 0) << "no /proc/self/io";
    o.ReadOptions();
    FileTraffic end = Traffic();
    EXPECT_EQ(o.PutMemoryTime, 500);
    EXPECT_FALSE(o.AutoRun);
    // Less than twice the file size allows one full read plus the small reads of /proc/self/io,
    // but not two reads of the file.
    EXPECT_LT(end.read - start.read, 2 * size) << "the options were read more than once";

    start = end;
    o.WriteOptions();
    end = Traffic();
    EXPECT_LT(end.read - start.read, 2 * size) << "the options were read more than once";
    EXPECT_LT(end.written - start.written, 2 * size) << "the options were written more than once";
    // The padding line and the existing keys stay first and in order, so the write updates the
    // file in place instead of rebuilding it.
    EXPECT_TRUE(ReadAll(dir.File("SysOption.orv")).startsWith(padding + "[Normal]\r\nAutoRun=0\r\nPutMemoryTime=500\r\n"));
}

TEST(GlobalOption, OverlongSetUrlIsReadCutAndWrittenBackCut)
{
    TempDir dir;
    WriteAll(dir.File("SysOption.orv"), "[Normal]\r\nSetURL=" + QByteArray(3000, 'u') + "\r\n");
    TGlobalOption o(dir.Path(), kHome);
    o.ReadOptions();
    // The 3000-byte value is cut to 2047 on reading, and the cut value is what gets written back.
    EXPECT_EQ(o.SetURL.size(), 2047);
    o.WriteOptions();
    TGlobalOption again(dir.Path(), kHome);
    again.ReadOptions();
    EXPECT_EQ(again.SetURL, QByteArray(2047, 'u'));
    EXPECT_TRUE(ReadAll(dir.File("SysOption.orv")).contains("SetURL=" + QByteArray(2047, 'u') + "\r\n"));
}

TEST(GlobalOption, GbkBytesRoundTripUnchanged)
{
    TempDir dir;
    // "中文主页" and a byte pair whose trail byte is '\\' (0x5C), which naive text handling breaks
    const QByteArray gbkUrl = "http://\xD6\xD0\xCE\xC4/\xD6\xF7\xD2\xB3/\x95\x5C";
    // A section whose name is not ASCII must come through the write byte for byte.
    const QByteArray file = "[Normal]\r\nSetURL=" + gbkUrl + "\r\n[\xC6\xE4\xCB\xFC]\r\nK=\xB2\xE2\r\n";
    WriteAll(dir.File("SysOption.orv"), file);
    TGlobalOption o(dir.Path(), kHome);
    o.ReadOptions();
    EXPECT_EQ(o.SetURL, gbkUrl);
    o.WriteOptions();
    const QByteArray after = ReadAll(dir.File("SysOption.orv"));
    EXPECT_TRUE(after.startsWith("[Normal]\r\nSetURL=" + gbkUrl + "\r\n"));
    EXPECT_TRUE(after.contains("[\xC6\xE4\xCB\xFC]\r\nK=\xB2\xE2\r\n"));
}

TEST(GlobalOption, RefusedWriteReportsThePathAndWritesNothing)
{
    TempDir dir;
    const QByteArray before = "[Normal]\r\nIsHide=1\r\n";
    WriteAll(dir.File("SysOption.orv"), before);
    // Leaves only owner read permission, so the write must fail, report the file's path, and leave
    // the file as it was.
    QFile::setPermissions(dir.File("SysOption.orv"), QFile::ReadOwner);
    TGlobalOption o(dir.Path(), kHome);
    o.ReadOptions();
    o.IsHide = false;
    try {
        o.WriteOptions();
        FAIL() << "the write was not refused";
    } catch (const ProfileWriteError &e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + dir.File("SysOption.orv").toStdString());
    }
    EXPECT_EQ(ReadAll(dir.File("SysOption.orv")), before);
}

TEST(GlobalOption, VersionRecordDefaultsAndSingleKeyWrites)
{
    TempDir dir;
    TGlobalOption o(dir.Path(), kHome);
    // With no SysInfo.tbk, each field takes its default.
    o.ReadVersionInfo();
    EXPECT_EQ(o.EdtionID, "1.0");
    EXPECT_EQ(o.PriodID, 1);
    EXPECT_EQ(o.SoftID, 1);
    EXPECT_EQ(o.FriendLink, 0);
    EXPECT_EQ(o.OldDataID, 1);

    WriteAll(dir.File("SysInfo.tbk"), "[System]\r\nSoftID=77\r\nOldDataID=0x10\r\nPriodID=5\r\n");
    o.ReadVersionInfo();
    // the updater records a new edition between our read and our write
    ProfileFile(dir.File("SysInfo.tbk")).WriteString("System", "EdtionID", "2.0");
    o.PriodID = 4;
    o.WritePriodID();
    o.FriendLink = 3;
    o.WriteFriendLink();
    EXPECT_EQ(ReadAll(dir.File("SysInfo.tbk")),
              "[System]\r\nSoftID=77\r\nOldDataID=0x10\r\nPriodID=4\r\nEdtionID=2.0\r\nFriendLink=3\r\n");
}

} // namespace
