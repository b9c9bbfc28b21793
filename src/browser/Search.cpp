/*
 * Turns a keyword into a search address from a fixed table of thirteen rows. Each row holds an
 * engine name, a host or none, and the text placed before and after the keyword. EncodeKeyword
 * percent-encodes GBK bytes, and SearchAddress picks the row by name.
 */
#include "browser/Search.h"

#include <array>

namespace ov {
namespace {

struct Engine {
    const char16_t *name;
    const char *host; // null: the local site
    const char *before;
    const char *after;
};

// Order matters: the first row answers an empty engine name, and the first four rows have no host,
// so they use the caller's local site.
const std::array<Engine, 13> kEngines = {{
    {u"Vista文章", nullptr, "/Vista/search.asp?keyword=", "&space=0&rn=10"},
    {u"Vista软件", nullptr, "/VistaSoft/search.asp?keyword=", "&space=0&rn=10"},
    {u"IT信息聚合", nullptr, "/ITInfo/search.asp?keyword=", "&space=0&rn=10"},
    {u"软件聚合", nullptr, "/Soft/search.asp?keyword=", "&space=0&rn=10"},
    {u"百度搜索", "www.baidu.com", "/s?wd=", "&rn=20"},
    {u"Google搜索", "www.google.cn", "/search?hl=zh-CN&q=", "&meta=&aq=f"},
    {u"雅虎搜索", "search.cn.yahoo.com",
     "/search?ei=gbk&fr=fp-tab-web-ycn&pid=ysearch&source=yahoo_yhp_0706_search_button&p=", ""},
    {u"Live 搜索", "cnweb.search.live.com", "/results.aspx?q=", "&page=searchresults&FORM=MSNH&where1=&mkt=zh-cn"},
    {u"搜狗搜索", "www.sogou.com", "/web?query=", "&_asf=www.sogou.com&_ast=1209176412&w=01019900&p=40040100"},
    {u"SOSO搜索", "www.soso.com", "/q?pid=s.idx&w=", ""},
    {u"中国搜索", "p.zhongsou.com", "/p?dt=1&pt=1&w=", ""},
    {u"爱问搜索", "iask.sina.com.cn", "/n?k=", "&t=keyword"},
    {u"有道搜索", "www.youdao.com", "/search?q=", "&ue=utf8&keyfrom=web.index"},
}};

bool Kept(unsigned char c)
{
    // Besides letters and digits, only the nine listed punctuation bytes pass through unchanged.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
        || QByteArrayView("*@._-$!'()").contains(static_cast<char>(c));
}

} // namespace

QString EngineFromCaption(const QString &caption)
{
    const qsizetype bracket = caption.indexOf(QLatin1Char('('));
    return bracket < 0 ? QString() : caption.left(bracket);
}

QByteArray EncodeKeyword(const QByteArray &gbk)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (char ch : gbk) {
        const auto c = static_cast<unsigned char>(ch);
        if (Kept(c)) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // The high nibble comes first; for example, byte 0xC4 becomes "%C4", and byte 0x0A
            // becomes "%0A".
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

QString SearchAddress(const QString &engine, const QByteArray &encodedKeyword, const QString &localSite)
{
    for (const Engine &e : kEngines) {
        // The first row whose name matches wins. An empty name matches only the first row, by its
        // address in the table.
        if (engine == QString::fromUtf16(e.name) || (engine.isEmpty() && &e == &kEngines.front())) {
            const QString site = e.host ? QStringLiteral("http://") + QLatin1String(e.host) : localSite;
            // After encoding the keyword is pure ASCII, so reading it as Latin-1 loses nothing.
            return site + QLatin1String(e.before) + QString::fromLatin1(encodedKeyword) + QLatin1String(e.after);
        }
    }
    return QString();
}

} // namespace ov
