/*
 * Pulls two link lists out of the saved page by slicing GBK bytes between fixed markers,
 * shortening each title and putting the site prefix before each address. HotFileText normalises
 * line ends before the scan. Slide holds the popup's vertical position: In sets the start and the
 * target, Tick moves it one step per timer tick, and Out turns it downward until it is hidden.
 */
#include "online/HotFile.h"

#include "settings/Codec.h"
#include "settings/GlobalUnit.h"

#include <QString>

namespace ov {
namespace {

QByteArray Gbk(const char16_t *text) { return ToGbk(QString::fromUtf16(text)); }

template <typename Item>
std::vector<Item> Scan(const QByteArray &page, const QByteArray &start, const QByteArray &end, int count,
                       const QByteArray &sitePrefix)
{
    static const QByteArray link = "<a href=\"", titleMarker = "title=\"", quote = "\"";
    // The four variables live through the whole list: what a step does not find, it keeps.
    QByteArray region, scan, address, title, raw;
    QByteArray afterStart;
    TextAfter(page, start, afterStart);
    TextBefore(afterStart, end, region);
    scan = region;
    std::vector<Item> items;
    for (int i = 0; i < count; ++i) {
        // Only the first pass checks; a region with no link at all has its scan text emptied
        // before any step runs on it.
        if (i == 0 && !scan.contains(link))
            scan.clear();
        // Each pass moves scan past the next link opening, so the following pass starts from
        // there; the address runs up to the closing quote, and the title comes from the title
        // attribute after it.
        TextAfter(scan, link, scan);
        TextBefore(scan, quote, address);
        TextAfter(scan, titleMarker, title);
        TextBefore(title, quote, raw);
        title = ShortenTitle(raw);
        // Every pass pushes one item, so the result always holds exactly count entries.
        items.push_back(Item{title, sitePrefix + address});
    }
    return items;
}

} // namespace

QByteArray HotFileText(const QByteArray &file)
{
    QByteArray out;
    qsizetype pos = 0;
    while (pos < file.size()) {
        qsizetype end = pos;
        while (end < file.size() && file[end] != '\r' && file[end] != '\n')
            ++end;
        out += file.mid(pos, end - pos) + "\r\n";
        // Example: "a\r\nb\rc\nd" gives "a\r\nb\r\nc\r\nd\r\n": CR LF advances two bytes, a lone
        // CR or LF advances one, and the last line also gets CR LF.
        pos = end + ((end + 1 < file.size() && file[end] == '\r' && file[end + 1] == '\n') ? 2 : 1);
    }
    return out;
}

std::vector<THotSoftList> ScanSoftware(const QByteArray &page, const QByteArray &sitePrefix)
{
    return Scan<THotSoftList>(page, "<div id=\"headNav250\">" + Gbk(u"推荐软件") + "</div>", "</div>", 9, sitePrefix);
}

std::vector<THotArticleList> ScanArticles(const QByteArray &page, const QByteArray &sitePrefix)
{
    return Scan<THotArticleList>(page, "<div id=\"headNav715\">" + Gbk(u"最新资讯") + "</div>",
                                 "</div><!-- End globalBody -->", 8, sitePrefix);
}

QByteArray ShortenTitle(const QByteArray &title)
{
    if (title.size() <= 18)
        return title;
    return title.left(GbkCutLength(title, 18)) + "...";
}

Slide Slide::In(int bottomEdge, int height, bool vista)
{
    Slide s;
    s.top = bottomEdge - 15;
    // Example: bottomEdge 1040 and height 186 give top 1025 and a target of 842, or 839 on Vista.
    s.targetTop = bottomEdge - height - (vista ? 15 : 12);
    s.running = true;
    return s;
}

void Slide::Out(int bottomEdge)
{
    step = 2;
    showing = false;
    targetTop = bottomEdge - 1;
    running = true;
}

void Slide::Tick()
{
    if (!running)
        return;
    if (showing) {
        if (top > targetTop) {
            ++step;
            // step grows on every tick, so the slide speeds up: 1025, 1022, 1018, 1013, and so on.
            top -= step;
        } else {
            top = targetTop - 18; // and again on every later tick: the timer keeps running
        }
    } else if (top < targetTop) {
        ++step;
        top += step;
    } else {
        running = false;
        hidden = true;
    }
}

} // namespace ov
