/*
 * Checks how a friend-link file in bytes becomes category slots. ParseFriendLinks turns the text
 * into records, FillSlots places them into the slots from EmptySlots, and Shown reads back the
 * visible ones of one category. The record count shows what the parser kept, and the shown list
 * shows what filling accepted, so a line can count as a record yet fill no slot.
 */
#include "browser/FriendLinks.h"
#include "settings/Codec.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace ov;

namespace {

QByteArray Lines(const QByteArray &key, int count, const QByteArray &prefix = "n")
{
    QByteArray out;
    for (int i = 1; i <= count; ++i)
        out += prefix + QByteArray::number(i) + ',' + key + ",http://" + prefix + QByteArray::number(i) + "/\r\n";
    return out;
}

// Shown slots of one category as "caption=address", in slot order.
QStringList Shown(const CategorySlots &categories, int category)
{
    QStringList out;
    for (const LinkSlot &s : categories[static_cast<size_t>(category)])
        if (s.visible)
            out << s.caption + QLatin1Char('=') + s.hint;
    return out;
}

struct Case {
    const char *name;
    QByteArray file;
    int category;
    QStringList shown;
    int records; // lines read into the list, whatever their key
};

// Lets gtest print a failing case by its name instead of dumping its bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class FriendLinkFile : public testing::TestWithParam<Case> {};

TEST_P(FriendLinkFile, FillsTheSlotsOfItsCategories)
{
    const Case &c = GetParam();
    const auto links = ParseFriendLinks(c.file);
    EXPECT_EQ(static_cast<int>(links.size()), c.records);
    CategorySlots filled = EmptySlots();
    FillSlots(filled, links);
    EXPECT_EQ(Shown(filled, c.category), c.shown);
}

QStringList Numbered(const char *prefix, int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << QStringLiteral("%1%2=http://%1%2/").arg(QLatin1String(prefix)).arg(i);
    return out;
}

// The cases show the rules. A category takes ten links under key 3 and fifteen under key 4, and
// only the first two commas split a line. The key must be one character with no blank before it,
// and a letter is rejected. CR, LF and CRLF each end a line, and blank lines give no record. A NUL
// ends the whole text, and names are decoded as GBK with a byte order mark kept in the name.
INSTANTIATE_TEST_SUITE_P(Edges, FriendLinkFile, testing::Values(
    Case{"ElevenOfKey3FillTen", Lines("3", 11), 3, Numbered("n", 10), 11},
    Case{"SixteenOfKey4FillFifteen", Lines("4", 16), 4, Numbered("n", 15), 16},
    Case{"CommasStayInTheAddress", "Q,5,http://q/?a=1,b=2,c\n", 5, {"Q=http://q/?a=1,b=2,c"}, 1},
    Case{"BlankBeforeTheKeyIgnored", "A, 3,http://a/\n", 3, {}, 1},
    Case{"TwoDigitKeyIgnored", "A,33,http://a/\n", 3, {}, 1},
    Case{"SingleCommaIgnored", "A,3\n", 3, {}, 1},
    Case{"LetterKeyIgnored", "A,x,http://a/\n", 0, {}, 1},
    Case{"InterleavedCategories", "a,2,http://a/\nb,7,http://b/\nc,2,http://c/\nd,7,http://d/\n", 2,
         {"a=http://a/", "c=http://c/"}, 4},
    Case{"MixedLineEnds", "a,6,http://a/\rb,6,http://b/\nc,6,http://c/\r\nd,6,http://d/", 6,
         {"a=http://a/", "b=http://b/", "c=http://c/", "d=http://d/"}, 4},
    Case{"BlankLinesMakeNoRecords", "\n\r\na,1,http://a/\r\n\r\n \t\n\r\rb,1,http://b/\n\n", 1,
         {"a=http://a/", "b=http://b/"}, 2},
    Case{"NulEndsTheText", QByteArray("a,9,http://a/\nb,9,ht") + QByteArray(1, '\0') + "tp://b/\nc,9,http://c/\n", 9,
         {"a=http://a/", "b=ht"}, 2},
    Case{"GbkNames", "\xD6\xD0\xCE\xC4,8,http://z/\n", 8, {QString::fromUtf16(u"中文=http://z/")}, 1},
    Case{"ByteOrderMarkIsPartOfTheName", "\xEF\xBB\xBF" "a,1,http://a/\n", 1, {FromGbk("\xEF\xBB\xBF" "a=http://a/")}, 1}),
    [](const testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// The nameless link shows nowhere and does not use up slot 0: the next link takes it, and slot 1
// stays hidden.
TEST(FriendLinkFile, EmptyNameKeepsItsSlotFreeForTheNextLink)
{
    CategorySlots filled = EmptySlots();
    FillSlots(filled, ParseFriendLinks(",0,http://nameless/\nsecond,0,http://second/\n"));
    EXPECT_EQ(Shown(filled, 0), QStringList{QStringLiteral("second=http://second/")});
    EXPECT_TRUE(filled[0][0].visible);
    EXPECT_FALSE(filled[0][1].visible);
}

} // namespace
