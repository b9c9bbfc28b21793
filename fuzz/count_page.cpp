// A listing page of any bytes: the count parses without fault, reading the page as it streams in
// pieces of any size gives the same count as reading it whole, and the caption rule is stable — a
// caption given a count and then another reads as if given the second at once.

#include "directory/CountPage.h"
#include "settings/Codec.h"
#include "FuzzSupport.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray page(reinterpret_cast<const char *>(data), qsizetype(size));
    const ov::PageCount whole = ov::ReadPage(page);
    const qint32 count = whole.count;
    // pieces cut where the page's own bytes say, so every boundary gets tried, some longer than a marker
    ov::CountScanner streamed;
    for (qsizetype at = 0; at < page.size();) {
        const qsizetype piece = 1 + static_cast<unsigned char>(page[at]) % 67;
        streamed.Feed(page.constData() + at, std::min(piece, page.size() - at));
        at += piece;
    }
    OV_FUZZ_CHECK(streamed.Result().count == count && streamed.Result().markerFound == whole.markerFound);
    OV_FUZZ_CHECK(whole.markerFound || count == 0);
    const QString caption = ov::FromGbk(page.left(64));
    const QString once = ov::NewCaption(caption, count);
    OV_FUZZ_CHECK(ov::NewCaption(once, count) == once);
    OV_FUZZ_CHECK(ov::NewCaption(ov::NewCaption(caption, 7), count) == once);
    OV_FUZZ_CHECK(once.endsWith(QLatin1Char('(') + QString::number(count) + QLatin1Char(')')));
    return 0;
}
