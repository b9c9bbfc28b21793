#include "Memory.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryText, WholeMegabytesBelowAGigabyteGigabytesWithOneDecimalAbove)
{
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
    const ov::MemoryFigures m = ov::ReadMemoryFigures();
    EXPECT_GT(m.available, 0u);
    EXPECT_LE(m.available, m.total);
}

} // namespace
