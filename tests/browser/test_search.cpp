/*
 * Checks how a search address is built. A keyword is converted with ToGbk and percent-encoded with
 * EncodeKeyword. SearchAddress then places the encoded bytes between a fixed prefix and suffix
 * chosen by the engine name. EngineFromCaption takes a chooser caption apart to get that bare
 * name, and SearchAddress accepts only the bare name, so a caption that still has its shortcut
 * bracket yields nothing.
 */
#include "browser/Search.h"
#include "settings/Codec.h"

#include <gtest/gtest.h>

using namespace ov;

namespace {

// Base handed to SearchAddress; every local target's expected prefix starts with exactly this
// text.
const QString kLocal = QStringLiteral("http://127.0.0.1:8090");

struct EngineCase {
    const char16_t *caption; // as the chooser button shows it
    const char *before;      // address up to the keyword
    const char *after;
};

TEST(Search, EveryTargetBuildsItsAddressAroundTheEncodedKeyword)
{
    // The empty caption expects the same address as the first local target, so an empty engine
    // name lands there too.
    const EngineCase cases[] = {
        {u"", "http://127.0.0.1:8090/Vista/search.asp?keyword=", "&space=0&rn=10"},
        {u"Vista文章", "http://127.0.0.1:8090/Vista/search.asp?keyword=", "&space=0&rn=10"},
        {u"Vista软件", "http://127.0.0.1:8090/VistaSoft/search.asp?keyword=", "&space=0&rn=10"},
        {u"IT信息聚合", "http://127.0.0.1:8090/ITInfo/search.asp?keyword=", "&space=0&rn=10"},
        {u"软件聚合", "http://127.0.0.1:8090/Soft/search.asp?keyword=", "&space=0&rn=10"},
        {u"百度搜索", "http://www.baidu.com/s?wd=", "&rn=20"},
        {u"Google搜索", "http://www.google.cn/search?hl=zh-CN&q=", "&meta=&aq=f"},
        {u"雅虎搜索",
         "http://search.cn.yahoo.com/search?ei=gbk&fr=fp-tab-web-ycn&pid=ysearch&source=yahoo_yhp_0706_search_button&p=",
         ""},
        {u"Live 搜索", "http://cnweb.search.live.com/results.aspx?q=", "&page=searchresults&FORM=MSNH&where1=&mkt=zh-cn"},
        {u"搜狗搜索", "http://www.sogou.com/web?query=", "&_asf=www.sogou.com&_ast=1209176412&w=01019900&p=40040100"},
        {u"SOSO搜索", "http://www.soso.com/q?pid=s.idx&w=", ""},
        {u"中国搜索", "http://p.zhongsou.com/p?dt=1&pt=1&w=", ""},
        {u"爱问搜索", "http://iask.sina.com.cn/n?k=", "&t=keyword"},
        {u"有道搜索", "http://www.youdao.com/search?q=", "&ue=utf8&keyfrom=web.index"},
    };
    // Each pair is a keyword and its expected encoding: a space becomes '+', letters, digits and
    // *@._-$!'() pass unchanged, and each reserved character shown becomes a %XX escape, e.g. '&'
    // as %26 and '%' as %25.
    const std::pair<QString, QByteArray> keywords[] = {
        {QStringLiteral("a b"), "a+b"},
        {QString::fromUtf16(u"中"), "%D6%D0"},
        {QStringLiteral("Az09*@._-$!'()"), "Az09*@._-$!'()"},
        {QStringLiteral("&=+/?#%\"~"), "%26%3D%2B%2F%3F%23%25%22%7E"},
    };
    for (const EngineCase &c : cases) {
        for (const auto &[keyword, encoded] : keywords) {
            const QByteArray kw = EncodeKeyword(ToGbk(keyword));
            EXPECT_EQ(kw, encoded) << keyword.toStdString();
            // The encoded keyword goes in as Latin-1 text between the before and after parts, with
            // no further escaping by SearchAddress.
            EXPECT_EQ(SearchAddress(QString::fromUtf16(c.caption), kw, kLocal),
                      QLatin1String(c.before) + QString::fromLatin1(encoded) + QLatin1String(c.after))
                << QString::fromUtf16(c.caption).toStdString();
        }
    }
}

TEST(Search, UnknownEngineGivesNoAddress)
{
    // An engine missing from the table and a full caption still carrying its bracket both give an
    // empty string.
    EXPECT_EQ(SearchAddress(QStringLiteral("Bing"), "x", kLocal), QString());
    EXPECT_EQ(SearchAddress(QStringLiteral("百度搜索(&B)"), "x", kLocal), QString());
}

TEST(Search, EngineNameIsTheCaptionBeforeItsBracket)
{
    EXPECT_EQ(EngineFromCaption(QString::fromUtf16(u"Live 搜索(&L)")), QString::fromUtf16(u"Live 搜索"));
    EXPECT_EQ(EngineFromCaption(QString::fromUtf16(u"Vista文章(&A)")), QString::fromUtf16(u"Vista文章"));
    // No opening bracket, an empty caption, or a bracket at the very start (leaving an empty name)
    // each give an empty string.
    EXPECT_EQ(EngineFromCaption(QStringLiteral("NoBracket")), QString());
    EXPECT_EQ(EngineFromCaption(QString()), QString());
    EXPECT_EQ(EngineFromCaption(QStringLiteral("(x)")), QString());
}

} // namespace
