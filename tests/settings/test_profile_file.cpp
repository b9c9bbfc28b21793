/*
 * Tests ProfileFile, a reader and writer of INI-style files, through real files in temporary
 * folders. Two parameterised tables pin how ReadInteger and ReadBool parse a value and how
 * WriteString edits a file byte for byte. Further tests cover trimming, quotes and the length cut
 * on text values, and CR bytes that must survive a write-back. They also cover refused writes
 * raising ProfileWriteError, memory use on a 16 MiB file, and two threads writing different keys
 * of one file. Results are checked either through ProfileFile's own reads or by reading the raw
 * bytes with ReadAll.
 */
#include "settings/ProfileFile.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <thread>

#include <sys/resource.h>

using namespace ov;
using ovtest::ReadAll;
using ovtest::TempDir;
using ovtest::WriteAll;

namespace {

// One reading case: the file's bytes, the section and key asked for, the default, and the integer
// expected.
struct ReadCase {
    const char *name;
    QByteArray file; // empty: no file at all
    const char *section;
    const char *key;
    qint32 def;
    qint32 expected;
};

// Lets gtest name a failing case by its name rather than dumping its bytes.
void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.name; }

class ProfileIntegerRead : public testing::TestWithParam<ReadCase> {};

TEST_P(ProfileIntegerRead, FollowsTheProfileRules)
{
    const ReadCase &c = GetParam();
    TempDir dir;
    // Nothing is written for empty bytes, so the reader is given a path that does not exist.
    if (!c.file.isEmpty())
        WriteAll(dir.File("t.ini"), c.file);
    ProfileFile ini(dir.File("t.ini"));
    EXPECT_EQ(ini.ReadInteger(c.section, c.key, c.def), c.expected);
    // ReadBool runs over the same table with def != 0 as its default and must agree with the
    // integer being nonzero, so "2" is true and "yes" gives the default.
    EXPECT_EQ(ini.ReadBool(c.section, c.key, c.def != 0), c.expected != 0);
}

// Traced rules: decimal with an optional sign, and hex after 0x or 0X, are numbers. "0xFFFFFFFF"
// wraps to -1, but nine hex digits or a decimal above 2147483647 give the default. Trailing text,
// a bare "0x", or any white space other than blanks and tabs beside the digits gives the default.
// Names match without case, the first of two equal keys wins, LF-only lines and a missing final
// line end still read, and a key under another section is not found.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileIntegerRead, testing::Values(
    ReadCase{"MissingFile", "", "Normal", "QuitOK", 1, 1},
    ReadCase{"MissingSection", "[Other]\r\nQuitOK=0\r\n", "Normal", "QuitOK", 1, 1},
    ReadCase{"MissingKey", "[Normal]\r\nAutoRun=0\r\n", "Normal", "QuitOK", 1, 1},
    ReadCase{"TwoIsTrue", "[Normal]\r\nQuitOK=2\r\n", "Normal", "QuitOK", 1, 2},
    ReadCase{"ZeroIsFalse", "[Normal]\r\nQuitOK=0\r\n", "Normal", "QuitOK", 1, 0},
    ReadCase{"YesGivesDefaultTrue", "[Normal]\r\nQuitOK=yes\r\n", "Normal", "QuitOK", 1, 1},
    ReadCase{"YesGivesDefaultFalse", "[Normal]\r\nQuitOK=yes\r\n", "Normal", "QuitOK", 0, 0},
    ReadCase{"EmptyGivesDefault", "[Normal]\r\nQuitOK=\r\n", "Normal", "QuitOK", 1, 1},
    ReadCase{"HexValue", "[Normal]\r\nPutMemoryTime=0x3E8\r\n", "Normal", "PutMemoryTime", 2000, 1000},
    ReadCase{"HexUpperX", "[Normal]\r\nPutMemoryTime=0X3e8\r\n", "Normal", "PutMemoryTime", 2000, 1000},
    ReadCase{"HexAllBitsIsMinusOne", "[Normal]\r\nPutMemoryTime=0xFFFFFFFF\r\n", "Normal", "PutMemoryTime", 2000, -1},
    ReadCase{"HexTooLong", "[Normal]\r\nPutMemoryTime=0x100000000\r\n", "Normal", "PutMemoryTime", 2000, 2000},
    ReadCase{"BareZeroXIsNoNumber", "[Normal]\r\nPutMemoryTime=0x\r\n", "Normal", "PutMemoryTime", 2000, 2000},
    ReadCase{"Letters", "[Normal]\r\nPutMemoryTime=abc\r\n", "Normal", "PutMemoryTime", 2000, 2000},
    ReadCase{"Negative", "[Normal]\r\nPutMemoryTime=-5\r\n", "Normal", "PutMemoryTime", 2000, -5},
    ReadCase{"PlusSign", "[Normal]\r\nPutMemoryTime=+7\r\n", "Normal", "PutMemoryTime", 2000, 7},
    ReadCase{"OutOf32Bits", "[Normal]\r\nPutMemoryTime=2147483648\r\n", "Normal", "PutMemoryTime", 2000, 2000},
    ReadCase{"TrailingGarbage", "[Normal]\r\nPutMemoryTime=12ms\r\n", "Normal", "PutMemoryTime", 2000, 2000},
    // Only blanks are trimmed; other white space beside the digits makes it no number.
    ReadCase{"FormFeedBeforeDigits", "[Normal]\r\nPutMemoryTime=\f5\r\n", "Normal", "PutMemoryTime", 2000, 2000},
    ReadCase{"VerticalTabAfterDigits", "[Normal]\r\nPutMemoryTime=5\v\r\n", "Normal", "PutMemoryTime", 2000, 2000},
    ReadCase{"BlankAfterSign", "[Normal]\r\nPutMemoryTime=- 5\r\n", "Normal", "PutMemoryTime", 2000, 2000},
    ReadCase{"BlanksAroundValueDropped", "[Normal]\r\nPutMemoryTime =  1500 \t\r\n", "Normal", "PutMemoryTime", 2000, 1500},
    ReadCase{"QuotedNumber", "[Normal]\r\nPutMemoryTime=\"300\"\r\n", "Normal", "PutMemoryTime", 2000, 300},
    ReadCase{"SectionInCapitals", "[NORMAL]\r\nQuitOK=0\r\n", "Normal", "QuitOK", 1, 0},
    ReadCase{"KeyInLowerCase", "[Normal]\r\nquitok=0\r\n", "Normal", "QuitOK", 1, 0},
    ReadCase{"FirstOfTwoKeysWins", "[Normal]\r\nQuitOK=0\r\nQuitOK=1\r\n", "Normal", "QuitOK", 1, 0},
    ReadCase{"LfOnlyLines", "[Normal]\nQuitOK=0\n", "Normal", "QuitOK", 1, 0},
    ReadCase{"NoLineEndAtAll", "[Normal]\r\nQuitOK=0", "Normal", "QuitOK", 1, 0},
    ReadCase{"KeyOfAnotherSection", "[Normal]\r\nA=1\r\n[Other]\r\nQuitOK=0\r\n", "Normal", "QuitOK", 1, 1}),
    [](const testing::TestParamInfo<ReadCase> &i) { return std::string(i.param.name); });

TEST(ProfileFile, TextValuesAreTrimmedUnquotedAndCut)
{
    TempDir dir;
    // 3000 bytes exceeds the cut, so the value must come back as its first 2047 bytes.
    QByteArray longValue(3000, 'x');
    // A has blanks around two words, B double quotes with a blank inside, C single quotes, and D
    // an opening quote with no partner.
    WriteAll(dir.File("t.ini"), "[S]\r\nA=  two words  \r\nB=\"quoted \"\r\nC='single'\r\nD=\"unbalanced\r\nE="
                                    + longValue + "\r\n");
    ProfileFile ini(dir.File("t.ini"));
    EXPECT_EQ(ini.ReadString("S", "A", "d"), "two words");
    // Outer blanks go first, then the quotes; the blank inside the quotes stays.
    EXPECT_EQ(ini.ReadString("S", "B", "d"), "quoted ");
    EXPECT_EQ(ini.ReadString("S", "C", "d"), "single");
    // A quote with no partner is kept as part of the value.
    EXPECT_EQ(ini.ReadString("S", "D", "d"), "\"unbalanced");
    EXPECT_EQ(ini.ReadString("S", "E", "d"), longValue.left(2047));
    // An absent key gives the default.
    EXPECT_EQ(ini.ReadString("S", "Missing", "d"), "d");
}

// A CR beside a value belongs to the line end, as in CRLF: a value that kept it would turn into part of
// the line end when written back, and the next read would give another value.
TEST(ProfileFile, ValueNextToAStrayCrReadsTheSameAfterWritingItBack)
{
    const QByteArray lines[] = {
        "SetURL=http://x/\r\t\n", "SetURL=http://x/\r\r\n", "SetURL=http://x/ \r \n", "SetURL=\r http://x/\r\n",
        "SetURL='http://x/'\r\t\n", "SetURL=http://x/\r",
    };
    for (const QByteArray &line : lines) {
        SCOPED_TRACE(line.toStdString());
        TempDir dir;
        WriteAll(dir.File("t.ini"), "[Normal]\r\n" + line);
        ProfileFile ini(dir.File("t.ini"));
        const QByteArray read = ini.ReadString("Normal", "SetURL", "d");
        EXPECT_EQ(read, "http://x/");
        // Written back and read again, the value must be unchanged, which proves the CR was not
        // taken into it.
        ini.WriteString("Normal", "SetURL", read);
        EXPECT_EQ(ini.ReadString("Normal", "SetURL", "d"), read);
    }
    // Inside a value a CR is the value's own and stays.
    TempDir dir;
    // The fresh folder has no file, so this WriteString creates it.
    ProfileFile ini(dir.File("t.ini"));
    ini.WriteString("Normal", "SetURL", "a\rb");
    EXPECT_EQ(ini.ReadString("Normal", "SetURL", "d"), "a\rb");
}

// One editing case: the bytes before and the exact bytes expected after writing QuitOK=0 under
// [Normal].
struct WriteCase {
    const char *name;
    QByteArray before; // empty: no file
    QByteArray after;
};

void PrintTo(const WriteCase &c, std::ostream *os) { *os << c.name; }

class ProfileWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWrite, ChangesOnlyTheKey)
{
    TempDir dir;
    if (!GetParam().before.isEmpty())
        WriteAll(dir.File("t.ini"), GetParam().before);
    ProfileFile ini(dir.File("t.ini"));
    // Every case makes the same call, so differences in output come only from the starting bytes.
    ini.WriteString("Normal", "QuitOK", "0");
    // The whole file is compared, so any byte changed outside the key fails the case.
    EXPECT_EQ(ReadAll(dir.File("t.ini")), GetParam().after);
}

// Traced rules: a missing file is created with CRLF lines. A key matched without case is replaced
// in place under the written name. A new key goes after the last key of its section, before the
// blank line ahead of the next section. A missing section is appended after the final line is
// completed. A trailing bare CR gets its LF, and LF-only line ends and all other bytes stay as
// they were.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileWrite, testing::Values(
    WriteCase{"CreatesFile", "", "[Normal]\r\nQuitOK=0\r\n"},
    WriteCase{"ReplacesInPlace", "[Normal]\r\nAutoRun=1\r\nquitok=1\r\nIsHide=1\r\n",
              "[Normal]\r\nAutoRun=1\r\nQuitOK=0\r\nIsHide=1\r\n"},
    WriteCase{"AddsAtEndOfItsSection", "[Normal]\r\nAutoRun=1\r\n\r\n[Other]\r\nX=1\r\n",
              "[Normal]\r\nAutoRun=1\r\nQuitOK=0\r\n\r\n[Other]\r\nX=1\r\n"},
    WriteCase{"AddsSectionAtEnd", "[Other]\r\nX=1", "[Other]\r\nX=1\r\n[Normal]\r\nQuitOK=0\r\n"},
    // A bare CR ends no line for the reader: the key written after it would join the line before.
    WriteCase{"BareCrBeforeNewKeyIsMadeWhole", "[Normal]\r\nAutoRun=0\r",
              "[Normal]\r\nAutoRun=0\r\nQuitOK=0\r\n"},
    WriteCase{"BareCrBeforeNewSectionIsMadeWhole", "\r", "\r\n[Normal]\r\nQuitOK=0\r\n"},
    WriteCase{"KeepsOtherBytesExactly", "; \xD6\xD0\xCE\xC4\n[Other]\nName=\xD6\xD0\n[Normal]\nQuitOK=1\n",
              "; \xD6\xD0\xCE\xC4\n[Other]\nName=\xD6\xD0\n[Normal]\nQuitOK=0\n"}),
    [](const testing::TestParamInfo<WriteCase> &i) { return std::string(i.param.name); });

TEST(ProfileFile, RefusedWritesNameThePathAndChangeNothing)
{
    TempDir dir;
    const QString readOnly = dir.File("ro.ini");
    WriteAll(readOnly, "[Normal]\r\nQuitOK=1\r\n");
    // Read-only for everyone, so writing to it must be refused.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // Its folder does not exist, so no file can be made there.
    const QString noFolder = dir.File("missing/t.ini");
    for (const QString &path : {readOnly, noFolder}) {
        ProfileFile ini(path);
        try {
            // The write must throw rather than fail silently.
            ini.WriteBool("Normal", "QuitOK", false);
            ADD_FAILURE() << "write to " << path.toStdString() << " was not refused";
        } catch (const ProfileWriteError &e) {
            // The message is exactly "Unable to write to " followed by the path as given.
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + path.toStdString());
        }
    }
    // The refused write left the existing file's bytes as they were.
    EXPECT_EQ(ReadAll(readOnly), "[Normal]\r\nQuitOK=1\r\n");
    // No extra file, such as a temporary copy, is left beside ro.ini.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files).size(), 1) << "a temporary file was left behind";
}

// Peak resident memory of this process so far, in bytes.
qint64 PeakMemory()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    // ru_maxrss is taken here as kilobytes, hence the factor of 1024.
    return qint64(use.ru_maxrss) * 1024;
}

TEST(ProfileFile, HugeFileOfEmptyLinesIsReadAndWrittenInSmallMemory)
{
    TempDir dir;
    const QString path = dir.File("t.ini");
    // 16 << 20 is 16 MiB, filled by 8 Mi pairs of "\r\n" as empty lines before the one section.
    const qsizetype size = 16 << 20;
    QByteArray data;
    // The extra 32 bytes leave room for the section lines appended afterwards.
    data.reserve(size + 32);
    for (qsizetype i = 0; i < size / 2; ++i)
        data += "\r\n";
    data += "[System]\r\nEdtionID=1.5\r\n";
    WriteAll(path, data);
    // Releases the test's own copy before the reader runs.
    data.clear();
    data.squeeze();

    // The peak only rises, so the difference bounds how far reading and writing push memory above
    // what the test has used already.
    const qint64 before = PeakMemory();
    ProfileFile ini(path);
    EXPECT_EQ(ini.ReadString("System", "EdtionID", "1.0"), "1.5");
    // PriodID is absent, so writing it adds a line at the end of the file's last section.
    ini.WriteString("System", "PriodID", "2");
    EXPECT_EQ(ini.ReadInteger("System", "PriodID", 1), 2);
    // The file itself, its rewritten copy and the sanitizers' bookkeeping; a line list costs ~100 times more.
    EXPECT_LT(PeakMemory() - before, 8 * qint64(size));
}

TEST(ProfileFile, ConcurrentWritersOfDifferentKeysLoseNothing)
{
    TempDir dir;
    const QString path = dir.File("t.ini");
    // Each thread opens its own ProfileFile on the same path and writes its own key 200 times.
    auto writer = [&path](const char *key) {
        ProfileFile ini(path);
        for (int i = 0; i < 200; ++i)
            ini.WriteInteger("Normal", key, i);
    };
    std::thread a(writer, "First"), b(writer, "Second");
    a.join();
    b.join();
    ProfileFile ini(path);
    // Both keys end at 199, their last write, so neither thread's rewrite of the file dropped the
    // other's key.
    EXPECT_EQ(ini.ReadInteger("Normal", "First", -1), 199);
    EXPECT_EQ(ini.ReadInteger("Normal", "Second", -1), 199);
}

} // namespace
