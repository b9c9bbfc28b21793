// The GBK codec on any bytes: a cut stays within its bounds and never splits a character, and every
// double-byte character of code page 936 converts to Unicode and back unchanged.

#include "settings/Codec.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            const QByteArray pair{char(lead), char(trail)};
            const QString text = ov::FromGbk(pair);
            if (text == QString(QChar::ReplacementCharacter))
                continue; // no character there
            if (ov::ToGbk(text) != pair) {
                std::fprintf(stderr, "code page 936 pair %02X %02X does not round-trip\n", lead, trail);
                std::abort();
            }
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const qsizetype max = data[0];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString text = ov::FromGbk(bytes);
    const QByteArray back = ov::ToGbk(text);
    OV_FUZZ_CHECK(text.contains(QChar::ReplacementCharacter) || ov::FromGbk(back) == text);

    const qsizetype cut = ov::GbkCutLength(bytes, max);
    OV_FUZZ_CHECK(cut >= 0 && cut <= std::min(max, bytes.size()));
    OV_FUZZ_CHECK(cut >= std::min(max, bytes.size()) - 1);
    // A cut at a character boundary decodes to a prefix of the whole text.
    if (!text.contains(QChar::ReplacementCharacter))
        OV_FUZZ_CHECK(text.startsWith(ov::FromGbk(bytes.left(cut))));
    return 0;
}
