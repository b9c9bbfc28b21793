#include "settings/Codec.h"

#include <gtest/gtest.h>

using namespace ov;

namespace {

TEST(Codec, ConvertsBetweenGbkAndUnicode)
{
    EXPECT_EQ(FromGbk("\xD6\xD0"), QString::fromUtf16(u"中"));
    EXPECT_EQ(ToGbk(QString::fromUtf16(u"中文abc")), QByteArray("\xD6\xD0\xCE\xC4" "abc"));
    EXPECT_EQ(FromGbk("\x80"), QString::fromUtf16(u"\u20AC"));
    // first and last double-byte codes, the ideographic space, a trail byte '\\', a user-defined code
    const QByteArray every = "\x80\x81\x40\xFE\x4F\xA1\xA1\x95\x5C plain\xFE\xFE\xAA\xA1";
    EXPECT_EQ(ToGbk(FromGbk(every)), every);
}

TEST(Codec, DamagedInputNeverThrowsAndLosesOnlyTheBadPart)
{
    EXPECT_EQ(FromGbk("a\xFF" "b"), QString::fromUtf16(u"a\uFFFDb"));
    EXPECT_EQ(FromGbk("ab\xD6"), QString::fromUtf16(u"ab\uFFFD")); // cut in the middle of a character
    EXPECT_EQ(ToGbk(QString::fromUtf16(u"a😀b")), QByteArray("a?b"));
}

TEST(Codec, CutLengthNeverSplitsADoubleByteCharacter)
{
    const QByteArray chinese = "\xD6\xD0\xCE\xC4\xD6\xD0"; // three characters
    EXPECT_EQ(GbkCutLength("abcdef", 4), 4);
    EXPECT_EQ(GbkCutLength("abc", 20), 3);
    EXPECT_EQ(GbkCutLength(chinese, 4), 4);
    EXPECT_EQ(GbkCutLength(chinese, 3), 2);
    EXPECT_EQ(GbkCutLength("a" + chinese, 4), 3);
    EXPECT_EQ(GbkCutLength("a" + chinese, 5), 5);
}

} // namespace
