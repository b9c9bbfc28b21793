// A listing page of any bytes: the count parses without fault, and the caption rule is stable — a
// caption given a count and then another reads as if given the second at once.

#include "Codec.h"
#include "CountPage.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray page(reinterpret_cast<const char *>(data), qsizetype(size));
    const qint32 count = ov::ParseUrlCount(page);
    OV_FUZZ_CHECK(count >= 0);
    const QString caption = ov::FromGbk(page.left(64));
    const QString once = ov::NewCaption(caption, count);
    OV_FUZZ_CHECK(ov::NewCaption(once, count) == once);
    OV_FUZZ_CHECK(ov::NewCaption(ov::NewCaption(caption, 7), count) == once);
    OV_FUZZ_CHECK(once.endsWith(QLatin1Char('(') + QString::number(count) + QLatin1Char(')')));
    return 0;
}
