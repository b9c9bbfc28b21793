// A typed keyword and a page title of any bytes: the query encoding keeps only safe characters and
// decodes back to the keyword, every search address keeps it whole, and a cut title stays within 20
// GBK bytes as a prefix of the title.

#include "settings/Codec.h"
#include "FuzzSupport.h"
#include "browser/PageModel.h"
#include "browser/Search.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray encoded = ov::EncodeKeyword(bytes);
    for (char c : encoded)
        OV_FUZZ_CHECK(QByteArrayView("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789*@._-$!'()+%").contains(c));
    QByteArray plus = encoded;
    plus.replace('+', ' ');
    OV_FUZZ_CHECK(QByteArray::fromPercentEncoding(plus) == bytes);

    const QString localSite = QStringLiteral("http://local");
    const QString captions[] = {QString(), ov::EngineFromCaption(ov::FromGbk(bytes)), QStringLiteral("百度搜索")};
    for (const QString &engine : captions) {
        const QString address = ov::SearchAddress(engine, encoded, localSite);
        OV_FUZZ_CHECK(address.isEmpty() || address.contains(QString::fromLatin1(encoded)));
    }

    const QString title = ov::FromGbk(bytes);
    const QString cut = ov::CutTitle(title);
    OV_FUZZ_CHECK(ov::ToGbk(cut).size() <= 20 || cut == title);
    if (ov::FromGbk(ov::ToGbk(title)) == title)
        OV_FUZZ_CHECK(title.startsWith(cut));
    return 0;
}
