// Integers and flags of the profile files: any text reads as a number exactly when it is "0x" and up
// to eight significant hex digits, or a sign and decimal digits within 32 bits, and otherwise gives the
// default; every integer and flag written reads back as written.

#include "FuzzSupport.h"
#include "settings/ProfileFile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <limits>

namespace {

// The rule, written out digit by digit with no library parser.
bool ReferenceInt(const QByteArray &t, qint32 &value)
{
    auto digit = [](char c, int base) {
        const int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 99;
        return d < base ? d : -1;
    };
    const bool hex = t.size() >= 3 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
    const int base = hex ? 16 : 10;
    qsizetype i = hex ? 2 : 0;
    const bool negative = !hex && i < t.size() && t[i] == '-';
    if (!hex && i < t.size() && (t[i] == '-' || t[i] == '+'))
        ++i;
    if (i == t.size())
        return false;
    qint64 v = 0;
    for (; i < t.size(); ++i) {
        const int d = digit(t[i], base);
        if (d < 0)
            return false;
        v = v * base + d;
        if (v > qint64(1) << 32)
            return false; // too large for any branch; stops before the sum could overflow
    }
    if (hex) {
        if (v > 0xFFFFFFFFll)
            return false;
        value = qint32(quint32(v));
        return true;
    }
    v = negative ? -v : v;
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return false;
    value = qint32(v);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const qint32 number = in.ConsumeIntegral<qint32>();
    const bool flag = in.ConsumeBool();
    const qint32 def = in.ConsumeIntegral<qint32>();
    const std::string rest = in.ConsumeRemainingBytesAsString();
    const QByteArray text(rest.data(), qsizetype(rest.size()));

    qint32 parsed = 0, expected = 0;
    const bool ok = ov::ParseProfileInt(text, parsed);
    OV_FUZZ_CHECK(ok == ReferenceInt(text, expected) && (!ok || parsed == expected));

    const QString path = ovfuzz::Scratch() + QStringLiteral("numbers.ini");
    if (!text.contains('\n')) {
        // As a value in a file: the reader's trimming and unquoting come first, then the same rule.
        ovfuzz::Store(path, "[S]\r\nN=" + text + "\r\n");
        ov::ProfileFile ini(path);
        qint32 fromText = def;
        const bool isNumber = ov::ParseProfileInt(ini.ReadString("S", "N", QByteArray()), fromText);
        OV_FUZZ_CHECK(ini.ReadInteger("S", "N", def) == (isNumber ? fromText : def));
        OV_FUZZ_CHECK(ini.ReadBool("S", "N", def != 0) == (isNumber ? fromText != 0 : def != 0));
        OV_FUZZ_CHECK(ini.ReadKeys("S", {"N"}).ReadInteger("N", def) == ini.ReadInteger("S", "N", def));
    }

    ovfuzz::Store(path, QByteArray());
    ov::ProfileFile ini(path);
    ini.WriteInteger("S", "I", number);
    ini.WriteBool("S", "F", flag);
    OV_FUZZ_CHECK(ini.ReadInteger("S", "I", ~number) == number);
    OV_FUZZ_CHECK(ini.ReadBool("S", "F", !flag) == flag);
    OV_FUZZ_CHECK(ini.ReadInteger("S", "F", 7) == (flag ? 1 : 0));
    return 0;
}
