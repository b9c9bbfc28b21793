/*
 * Checks the memory helpers: how a byte count becomes text, that the free and total figures read
 * from the system agree with each other, and that releasing file pages drops a read-only file
 * mapping's resident pages while leaving written memory alone. The release test writes a file to
 * disk, maps it, and uses mincore to confirm every page is resident. It then calls the release,
 * counts the pages again, and reads the mapping back to compare a sampled checksum taken
 * beforehand.
 */
#include "platform/Memory.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

TEST(MemoryText, WholeMegabytesBelowAGigabyteGigabytesWithOneDecimalAbove)
{
    // Below a gigabyte the count rounds to the nearest megabyte, so MB/2-1 gives 0 and MB/2 gives
    // 1. At GB-MB/2 that rounding would reach 1024, so the text moves to gigabytes with one
    // decimal instead. For example, 25276018688 bytes is about 23.54 GB and shows as 23.5.
    constexpr quint64 MB = 1024 * 1024, GB = 1024 * MB;
    const std::pair<quint64, const char *> cases[] = {
        {0, "0 MB"},
        {MB / 2 - 1, "0 MB"},
        {MB / 2, "1 MB"},
        {512 * MB, "512 MB"},
        {GB - MB / 2 - 1, "1023 MB"},
        {GB - MB / 2, "1.0 GB"}, // never "1024 MB"
        {GB, "1.0 GB"},
        {GB + GB / 2, "1.5 GB"},
        {25276018688ULL, "23.5 GB"},
        {64 * GB * 1024, "65536.0 GB"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(ov::MemoryText(bytes).toStdString(), text) << bytes;
}

TEST(MemoryFigures, AvailableIsPositiveAndNoMoreThanTotal)
{
    // Only bounds are checked, because both figures come from the running machine and differ
    // between runs.
    const ov::MemoryFigures m = ov::ReadMemoryFigures();
    EXPECT_GT(m.available, 0u);
    EXPECT_LE(m.available, m.total);
}

} // namespace

namespace {

// Pages of `length` bytes at `at` that are in memory.
int ResidentPages(void *at, size_t length)
{
    // Allocates one entry per 4096-byte page, rounded up, and mincore sets bit 0 of each entry
    // whose page is resident. A failing mincore returns -1, which never equals a page count in the
    // assertions below.
    std::vector<unsigned char> pages((length + 4095) / 4096);
    if (::mincore(at, length, pages.data()) != 0)
        return -1;
    return static_cast<int>(std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; }));
}

quint64 Sum(const unsigned char *bytes, size_t length)
{
    quint64 sum = 0;
    // Sampling every 512th byte still touches every 4096-byte page, so computing the sum faults
    // each page back in. For 4 MiB that is 8192 samples.
    for (size_t i = 0; i < length; i += 512)
        sum = sum * 31 + bytes[i];
    return sum;
}

// A read-only file mapping's pages leave memory and come back, unchanged, when read again; memory the
// program wrote stays as it was.
TEST(ReleaseFilePages, ReadOnlyFilePagesLeaveMemoryAndComeBackWhenRead)
{
    // beside the test program: a disk file, whose clean pages the kernel can drop
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/release-file-pages.bin"));
    // Truncate so that bytes left from an earlier run cannot change the file's size or content.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
    auto removeFile = qScopeGuard([&] { file.remove(); });
    constexpr size_t kLength = 4 << 20;
    QByteArray bytes(kLength, Qt::Uninitialized);
    for (size_t i = 0; i < kLength; ++i)
        bytes[static_cast<qsizetype>(i)] = static_cast<char>((i * 2654435761u) >> 13);
    ASSERT_EQ(file.write(bytes), static_cast<qint64>(kLength));
    ASSERT_TRUE(file.flush());
    // flush only hands the bytes to the kernel; fsync puts them on disk, so the cached pages are
    // clean and the kernel may drop them without writing them first.
    ASSERT_EQ(::fsync(file.handle()), 0);
    void *mapped = ::mmap(nullptr, kLength, PROT_READ, MAP_PRIVATE, file.handle(), 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto unmap = qScopeGuard([&] { ::munmap(mapped, kLength); });
    const auto *view = static_cast<const unsigned char *>(mapped);
    const quint64 sum = Sum(view, kLength);
    ASSERT_EQ(sum, Sum(reinterpret_cast<const unsigned char *>(bytes.constData()), kLength));
    const int pages = static_cast<int>(kLength / 4096);
    // All 1024 pages must be resident after Sum has read them; otherwise the later drop to a tenth
    // would prove nothing.
    ASSERT_EQ(ResidentPages(mapped, kLength), pages);
    // Heap memory the program has written; it is compared after the release to show that written
    // memory stays untouched.
    QByteArray written(1 << 20, 'w');

    ov::ReleaseFilePages();

    // At most 102 of the 1024 pages may remain resident.
    EXPECT_LE(ResidentPages(mapped, kLength), pages / 10);
    // Reading again faults the pages back in from the file, so the sum must match the one taken
    // before.
    EXPECT_EQ(Sum(view, kLength), sum);
    EXPECT_EQ(ResidentPages(mapped, kLength), pages);
    EXPECT_EQ(written, QByteArray(1 << 20, 'w'));
}

} // namespace
