#include "directory/CountPage.h"
#include "settings/Codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

using namespace ov;

namespace {

QByteArray Page(const QByteArray &afterMarker, bool gbk = true)
{
    const QString marker = QString::fromUtf16(u"<td class=\"tabletitle1\" title=\"总数\">&nbsp;");
    return "<html><table><tr>" + (gbk ? ToGbk(marker) : marker.toUtf8()) + afterMarker + "</td></tr></table>";
}

TEST(UrlCount, ReadsTheNumberBetweenMarkerAndNbsp)
{
    const std::tuple<QByteArray, qint32, bool> cases[] = { // page, count, marker found
        {Page("1234&nbsp;"), 1234, true},
        {Page("1,234&nbsp;"), 0, true},
        {Page(" 12&nbsp;"), 12, true},
        {Page("   -5&nbsp;"), -5, true},
        {Page("+8&nbsp;"), 8, true},
        {Page("12 &nbsp;"), 0, true},
        {Page("-5&nbsp;"), -5, true},
        {Page("2147483647&nbsp;"), 2147483647, true},
        {Page("-2147483648&nbsp;"), -2147483647 - 1, true},
        {Page("2147483648&nbsp;"), 0, true},
        {Page("99999999999999999999&nbsp;"), 0, true},
        {Page("&nbsp;"), 0, true},
        {Page("-&nbsp;"), 0, true},
        {Page("12abc&nbsp;"), 0, true},
        {Page("1234</td>"), 0, true}, // no "&nbsp;" after the marker
        {Page("77&nbsp;", false), 77, true},
        {Page("5&nbsp;" + Page("9&nbsp;")), 5, true}, // the first marker's number, wherever the pieces cut
        {"<html>1234&nbsp;</html>", 0, false}, // no marker at all
        {"", 0, false},
    };
    for (const auto &[page, count, found] : cases) {
        const PageCount whole = ReadPage(page);
        EXPECT_EQ(whole.count, count) << page.toStdString();
        EXPECT_EQ(whole.markerFound, found) << page.toStdString();
        // the same page as it streams, cut at every small size, and at sizes past a marker's length so that
        // a marker begun in one piece ends in a large next one: markers and "&nbsp;" split across pieces
        for (const qsizetype piece : {1, 2, 3, 4, 5, 6, 7, 45, 50, 64}) {
            CountScanner streamed;
            for (qsizetype at = 0; at < page.size(); at += piece)
                streamed.Feed(page.constData() + at, std::min(piece, page.size() - at));
            EXPECT_EQ(streamed.Result().count, count) << page.toStdString() << " in pieces of " << piece;
            EXPECT_EQ(streamed.Result().markerFound, found) << page.toStdString() << " in pieces of " << piece;
        }
    }
}

TEST(UrlCount, GbkMarkerWinsOverUtf8)
{
    const QString marker = QString::fromUtf16(u"<td class=\"tabletitle1\" title=\"总数\">&nbsp;");
    EXPECT_EQ(ReadPage(marker.toUtf8() + "1&nbsp;" + ToGbk(marker) + "2&nbsp;").count, 2);
    // a GBK marker far behind a UTF-8 one, past any piece the reader keeps
    EXPECT_EQ(ReadPage(marker.toUtf8() + "1&nbsp;" + QByteArray(100000, 'x') + ToGbk(marker) + "2&nbsp;").count, 2);
    EXPECT_EQ(ReadPage(marker.toUtf8() + "1&nbsp;" + QByteArray(100000, 'x')).count, 1);
}

TEST(NewCaption, ReplacesOnlyATrailingCountAndKeepsTheNamesOwnBrackets)
{
    const std::tuple<const char16_t *, qint32, const char16_t *> cases[] = {
        {u"Vista技巧(12)", 40, u"Vista技巧(40)"},
        {u"软件(0)", 7, u"软件(7)"},
        {u"Vista(SP1)更新说明(12)", 219, u"Vista(SP1)更新说明(219)"},
        {u"Name (beta)(3)", 5, u"Name (beta)(5)"},
        {u"a(1)(2)", 3, u"a(1)(3)"},
        {u"(3)", 5, u"(5)"},
        {u"neg(1)", -5, u"neg(-5)"},
        {u"neg(-5)", 2, u"neg(2)"}, // a count written before, negative as a page may state it
        // no count at the end: the whole caption is the name
        {u"Vista(SP1)更新说明", 4, u"Vista(SP1)更新说明 (4)"},
        {u"Name(beta)", 5, u"Name(beta) (5)"},
        {u"a()", 1, u"a() (1)"},
        {u"a(-)", 1, u"a(-) (1)"},
        {u"a(12)x", 1, u"a(12)x (1)"},
        {u"a(1 2)", 1, u"a(1 2) (1)"},
        {u"NoCount", 9, u"NoCount (9)"},
        {u"", 1, u" (1)"},
    };
    for (const auto &[caption, count, result] : cases)
        EXPECT_EQ(NewCaption(QString::fromUtf16(caption), count), QString::fromUtf16(result));
}

} // namespace
