#include "settings/Codec.h"

#include <QList>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace ov {
namespace {

// What to put out for input that the main conversion rejects, and how many input bytes that covers.
struct Fallback {
    QByteArray out;
    size_t skip;
};

// iconv descriptors are not thread-safe, so each conversion opens its own.
class Iconv {
public:
    Iconv(const char *to, const char *from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("GBK conversion is not available");
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;

    // Converts `in` whole; input the conversion rejects is handed to `fallback`.
    template <typename F>
    QByteArray Convert(const QByteArray &in, F fallback)
    {
        QByteArray out;
        out.reserve(in.size() * 2 + 8);
        char *src = const_cast<char *>(in.constData());
        size_t srcLeft = static_cast<size_t>(in.size());
        char buf[4096];
        while (srcLeft > 0) {
            char *dst = buf;
            size_t dstLeft = sizeof buf;
            size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, static_cast<qsizetype>(dst - buf));
            if (rc != static_cast<size_t>(-1) || errno == E2BIG)
                continue;
            // EILSEQ, or EINVAL for a sequence cut off at the end
            Fallback f = fallback(src, srcLeft);
            out.append(f.out);
            f.skip = std::min(f.skip, srcLeft);
            src += f.skip;
            srcLeft -= f.skip;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t cd_;
};

// The system's code page 936 also maps its user-defined areas (to the private-use area); glibc's
// CP936 lacks them and GB18030 has them, so rejected pairs are retried there. Only two-byte
// results count, since anything longer would not be a code page 936 character.
QByteArray ViaGb18030(const char *to, const char *from, const char *p, size_t n)
{
    Iconv cv(to, from);
    return cv.Convert(QByteArray(p, static_cast<qsizetype>(n)), [](const char *, size_t left) {
        return Fallback{QByteArray(), left};
    });
}

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

} // namespace

QString FromGbk(const QByteArray &bytes)
{
    Iconv cv("UTF-8", "CP936");
    const QByteArray utf8 = cv.Convert(bytes, [](const char *p, size_t left) {
        if (left >= 2 && IsLeadByte(static_cast<unsigned char>(p[0]))) {
            QByteArray u = ViaGb18030("UTF-8", "GB18030", p, 2);
            if (!u.isEmpty())
                return Fallback{u, 2};
        }
        return Fallback{QByteArray("\xEF\xBF\xBD"), 1};
    });
    return QString::fromUtf8(utf8);
}

QByteArray ToGbk(const QString &text)
{
    const QList<uint> cps = text.toUcs4();
    QByteArray ucs(cps.size() * 4, '\0');
    for (qsizetype i = 0; i < cps.size(); ++i)
        for (int b = 0; b < 4; ++b)
            ucs[i * 4 + b] = static_cast<char>((cps[i] >> (8 * b)) & 0xFF);
    Iconv cv("CP936", "UTF-32LE");
    return cv.Convert(ucs, [](const char *p, size_t) {
        QByteArray g = ViaGb18030("GB18030", "UTF-32LE", p, 4);
        return Fallback{g.size() == 2 ? g : QByteArray("?"), 4};
    });
}

qsizetype GbkCutLength(const QByteArray &text, qsizetype maxBytes)
{
    if (text.size() <= maxBytes)
        return text.size();
    qsizetype i = 0;
    while (i < maxBytes) {
        qsizetype step = IsLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
        if (i + step > maxBytes)
            break;
        i += step;
    }
    return i;
}

} // namespace ov
