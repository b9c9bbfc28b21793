/*
 * Checks LayOutDirectory over a table of cases: each case gives rows that differ only in parent
 * and index, how many places the layout fills, and the page positions of every category in each of
 * its two category lists. Placed counts one place per Vista row and per category, plus one per
 * page.
 */
#include "directory/DirectoryLayout.h"

#include <gtest/gtest.h>

using namespace ov;

namespace {

TListNode Row(qint32 parent, qint32 index)
{
    // Only the parent and index are set, so any case outcome comes from those two fields alone.
    return TListNode{0, parent, index, QString(), QString(), 0};
}

// Every row placed, as one count per place.
size_t Placed(const DirectoryLayout &l)
{
    size_t n = l.vista[0].size() + l.vista[1].size();
    for (const auto &list : l.categories)
        for (const auto &c : list)
            n += 1 + c.pages.size();
    return n;
}

struct Case {
    const char *name;
    std::vector<TListNode> rows;
    size_t placed;
    std::vector<std::vector<size_t>> articlePages; // pages of each category of the second list
    std::vector<std::vector<size_t>> softwarePages;
};

// Lets a failing case print its name instead of its bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class Layout : public testing::TestWithParam<Case> {};

TEST_P(Layout, PlacesEachRowOnceUnderItsOneParent)
{
    const DirectoryLayout l = LayOutDirectory(GetParam().rows);
    EXPECT_EQ(Placed(l), GetParam().placed);
    std::array<std::vector<std::vector<size_t>>, 2> pages;
    for (size_t list = 0; list < 2; ++list)
        for (const auto &c : l.categories[list])
            pages[list].push_back(c.pages);
    EXPECT_EQ(pages[0], GetParam().articlePages);
    EXPECT_EQ(pages[1], GetParam().softwarePages);
}

// Pages are positions in the input rows. In the first case, rows 0 and 2 have parent 5, the index
// of row 1, so they land as {0, 2} on either side of it.
INSTANTIATE_TEST_SUITE_P(Cases, Layout, testing::Values(
    Case{"PagesBeforeOrAfterTheirCategory", {Row(5, 0), Row(11, 5), Row(5, 0)}, 3, {{0, 2}}, {}},
    Case{"CategoryIndexedByItsOwnGroup", {Row(11, 11), Row(11, 11), Row(12, 12)}, 3, {{}, {}}, {{}}},
    Case{"CategoryIndexedByAVistaGroup", {Row(11, 1), Row(1, 0)}, 2, {{}}, {}},
    Case{"SharedIndexKeepsPagesUnderTheFirst", {Row(12, 7), Row(11, 7), Row(7, 0)}, 3, {{}}, {{2}}},
    Case{"PageWithoutCategoryIsLeftOut", {Row(42, 0), Row(11, 3)}, 1, {{}}, {}},
    Case{"PagesOfPagesAreLeftOut", {Row(11, 3), Row(3, 9), Row(9, 0)}, 2, {{1}}, {}},
    Case{"Empty", {}, 0, {}, {}}),
    [](const testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

} // namespace
