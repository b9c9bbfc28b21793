/*
 * Tests the hot-file page scanner and the sliding window's motion. Page builds a GBK page with a
 * software region and an article region, each opened by its header marker. The HotScan cases pass
 * that page through HotFileText, then ScanSoftware and ScanArticles, and compare each item's title
 * and, where given, its URL. In every case here the scanner yields nine software items and eight
 * articles, and it reuses the last title found when the page has fewer links. The Slide tests step
 * the animation one tick at a time and check its position, step and flags.
 */
#include "online/HotFile.h"
#include "settings/Codec.h"

#include <QList>

#include <gtest/gtest.h>

using namespace ov;

namespace {

// Page text is built in GBK, so every Chinese literal goes through ToGbk first, and expected
// titles are compared as GBK bytes too.
QByteArray G(const char16_t *s) { return ToGbk(QString::fromUtf16(s)); }

// The software region runs from this marker to the "</div>" that Page appends after it; the
// article region runs from kArticleStart to kArticleEnd.
const QByteArray kSoftStart = "<div id=\"headNav250\">" + G(u"推荐软件") + "</div>";
const QByteArray kArticleStart = "<div id=\"headNav715\">" + G(u"最新资讯") + "</div>";
const QByteArray kArticleEnd = "</div><!-- End globalBody -->";

// For example, Links(2, "a") gives links to /a1.html and /a2.html, titled a1 and a2, each line
// ending in CRLF.
QByteArray Links(int count, const char *kind)
{
    QByteArray out;
    for (int i = 1; i <= count; ++i)
        out += "<li><a href=\"/" + QByteArray(kind) + QByteArray::number(i) + ".html\" title=\"" + kind
             + QByteArray::number(i) + "\">x</a></li>\r\n";
    return out;
}

QByteArray Page(const QByteArray &soft, const QByteArray &articles)
{
    return "<html>" + kSoftStart + soft + "</div>" + kArticleStart + articles + kArticleEnd + "</html>";
}

// One field of every item, in list order.
template <typename List>
QList<QByteArray> Field(const List &list, QByteArray List::value_type::*field)
{
    QList<QByteArray> out;
    for (const auto &item : list)
        out << item.*field;
    return out;
}

struct ScanCase {
    const char *name;
    QByteArray page;
    QList<QByteArray> softTitles;    // all nine, the first included
    QList<QByteArray> articleTitles; // all eight
    // An empty list here makes the test skip the URL comparison, which is why cases that only care
    // about titles pass {}.
    QList<QByteArray> articleUrls;   // empty: not checked
};

void PrintTo(const ScanCase &c, std::ostream *os) { *os << c.name; }

class HotScan : public testing::TestWithParam<ScanCase> {};

TEST_P(HotScan, ReadsBothRegions)
{
    const ScanCase &c = GetParam();
    // Line ends are normalised to CRLF before scanning, as the scanners receive the text that
    // HotFileText produces.
    const QByteArray page = HotFileText(c.page);
    const auto software = ScanSoftware(page, "http://site");
    EXPECT_EQ(Field(software, &THotSoftList::Title), c.softTitles);
    const auto articles = ScanArticles(page, "http://site");
    EXPECT_EQ(Field(articles, &THotArticleList::Title), c.articleTitles);
    if (!c.articleUrls.isEmpty()) {
        EXPECT_EQ(Field(articles, &THotArticleList::URL), c.articleUrls);
    }
}

// For example, Numbered("a", 8, 5) gives a1 to a5 and then a5 three more times, which matches a
// page with five article links.
QList<QByteArray> Numbered(const char *kind, int count, int last)
{
    QList<QByteArray> out;
    for (int i = 1; i <= count; ++i)
        out << kind + QByteArray::number(std::min(i, last));
    return out;
}

// In TitleLengths, a title keeps up to 18 bytes, and a longer one is cut and ends in "...". Ten
// GBK characters take 20 bytes, so they become nine characters (18 bytes) plus "...". With "a" in
// front the title is 21 bytes, and it keeps only eight characters (17 bytes), so the cut never
// splits a double-byte character. Only five links exist, so the fifth title repeats.
INSTANTIATE_TEST_SUITE_P(Fixtures, HotScan, testing::Values(
    ScanCase{"BothRegionsFull", Page(Links(9, "s"), Links(8, "a")), Numbered("s", 9, 9), Numbered("a", 8, 8),
             {"http://site/a1.html", "http://site/a2.html", "http://site/a3.html", "http://site/a4.html",
              "http://site/a5.html", "http://site/a6.html", "http://site/a7.html", "http://site/a8.html"}},
    ScanCase{"FiveArticlesRepeatTheFifth", Page(Links(9, "s"), Links(5, "a")), Numbered("s", 9, 9),
             Numbered("a", 8, 5),
             {"http://site/a1.html", "http://site/a2.html", "http://site/a3.html", "http://site/a4.html",
              "http://site/a5.html", "http://site/a5.html", "http://site/a5.html", "http://site/a5.html"}},
    ScanCase{"LinkWithoutTitleTakesTheNextOne",
             Page(Links(9, "s"), "<a href=\"/n1\">one</a><a href=\"/n2\" title=\"second\">two</a>"),
             Numbered("s", 9, 9), {"second", "second", "second", "second", "second", "second", "second", "second"},
             {"http://site/n1", "http://site/n2", "http://site/n2", "http://site/n2", "http://site/n2",
              "http://site/n2", "http://site/n2", "http://site/n2"}},
    ScanCase{"TitleCarriedOverWhenNoneFollows",
             Page(Links(9, "s"), "<a href=\"/n1\" title=\"first\">x</a><a href=\"/n2\">no title</a>"),
             Numbered("s", 9, 9), {"first", "first", "first", "first", "first", "first", "first", "first"}, {}},
    ScanCase{"NeitherMarker", "<html><body>nothing here</body></html>", QList<QByteArray>(9, QByteArray()),
             QList<QByteArray>(8, QByteArray()), QList<QByteArray>(8, QByteArray("http://site"))},
    ScanCase{"TitleLengths",
             Page(Links(9, "s"), "<a href=\"/1\" title=\"123456789012345678\">"
                                 "<a href=\"/2\" title=\"1234567890123456789\">"
                                 "<a href=\"/3\" title=\"12345678901234567890\">"
                                 "<a href=\"/4\" title=\"" + G(u"一二三四五六七八九十") + "\">"
                                 "<a href=\"/5\" title=\"a" + G(u"一二三四五六七八九十") + "\">"),
             Numbered("s", 9, 9),
             {"123456789012345678", "123456789012345678...", "123456789012345678...",
              G(u"一二三四五六七八九") + "...", "a" + G(u"一二三四五六七八") + "...", "a" + G(u"一二三四五六七八") + "...",
              "a" + G(u"一二三四五六七八") + "...", "a" + G(u"一二三四五六七八") + "..."},
             {}},
    ScanCase{"CharacterReferencesStayAsTheyAre",
             Page(Links(9, "s"), "<a href=\"/q?a=1&amp;b=2\" title=\"Tom &amp; Jerry\">"), Numbered("s", 9, 9),
             QList<QByteArray>(8, "Tom &amp; Jerry"), QList<QByteArray>(8, "http://site/q?a=1&amp;b=2")}),
    [](const testing::TestParamInfo<ScanCase> &i) { return std::string(i.param.name); });

// "\n", "\r\n" and a lone "\r" each end a line, and every line gets CRLF, the last one included.
// Empty input stays empty.
TEST(HotFileText, JoinsLinesWithCrLf)
{
    EXPECT_EQ(HotFileText("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd\r\n");
    EXPECT_EQ(HotFileText(""), "");
}

TEST(Slide, ComesUpGrowingItsStepAndRests)
{
    // On a 768-pixel screen with a 220-pixel window, the target is 768−220−15 = 533 on Vista. Off
    // Vista it is 768−220−12 = 536, as checked at the end of this test.
    Slide s = Slide::In(768, 220, /*vista*/ true);
    EXPECT_EQ(s.top, 753);
    EXPECT_EQ(s.targetTop, 533);
    // The step grows tick by tick: 19 ticks reach 525, the 20th reaches 515, and after that the
    // slide holds still but reports that it is still running.
    for (int i = 0; i < 19; ++i)
        s.Tick();
    EXPECT_EQ(s.top, 525);
    s.Tick();
    EXPECT_EQ(s.top, 515);
    s.Tick();
    EXPECT_EQ(s.top, 515) << "every later tick keeps it there";
    EXPECT_TRUE(s.running);
    EXPECT_EQ(Slide::In(768, 220, false).targetTop, 536) << "12 pixels above the edge off Vista";
}

TEST(Slide, CloseReversesAtOnceAndEndsHidden)
{
    Slide s = Slide::In(768, 220, false);
    for (int i = 0; i < 5; ++i)
        s.Tick();
    const int top = s.top;
    // Out reverses the slide without waiting for it to rest: the step becomes 2 and the next tick
    // moves the window down 3 pixels. It keeps moving until hidden, ending at or below 767, and
    // then stops running.
    s.Out(768);
    EXPECT_EQ(s.step, 2);
    s.Tick();
    EXPECT_EQ(s.top, top + 3);
    while (!s.hidden)
        s.Tick();
    EXPECT_GE(s.top, 767);
    EXPECT_FALSE(s.running);
}

} // namespace
