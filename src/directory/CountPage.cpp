#include "CountPage.h"

#include "Codec.h"

#include <limits>

namespace ov {
namespace {

QByteArray Marker(bool gbk)
{
    const QString m = QString::fromUtf16(u"<td class=\"tabletitle1\" title=\"总数\">&nbsp;");
    return gbk ? ToGbk(m) : m.toUtf8();
}

// An optional sign after optional leading blanks, then digits only; anything else is 0.
qint32 ToCount(const QByteArray &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        return 0;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        value = value * 10 + (text[i] - '0');
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            return 0;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<qint32>::max())
        return 0;
    return static_cast<qint32>(value);
}

// Where the caption's trailing "(digits)" count opens, or -1 when it has none.
qsizetype TrailingCountAt(const QString &caption)
{
    if (!caption.endsWith(QLatin1Char(')')))
        return -1;
    const qsizetype open = caption.lastIndexOf(QLatin1Char('('));
    if (open < 0)
        return -1;
    qsizetype i = open + 1;
    if (i < caption.size() && caption[i] == QLatin1Char('-'))
        ++i; // a page may state a negative total, and it was written as such
    const qsizetype digitsEnd = caption.size() - 1;
    if (i == digitsEnd)
        return -1;
    for (; i < digitsEnd; ++i)
        if (caption[i] < QLatin1Char('0') || caption[i] > QLatin1Char('9'))
            return -1;
    return open;
}

} // namespace

qint32 ParseUrlCount(const QByteArray &page, bool *markerFound)
{
    static const QByteArray gbk = Marker(true), utf8 = Marker(false);
    qsizetype at = page.indexOf(gbk);
    qsizetype length = gbk.size();
    if (at < 0) {
        at = page.indexOf(utf8);
        length = utf8.size();
    }
    if (markerFound)
        *markerFound = at >= 0;
    if (at < 0)
        return 0;
    const QByteArray rest = page.mid(at + length);
    const qsizetype end = rest.indexOf("&nbsp;");
    return end < 0 ? 0 : ToCount(rest.left(end));
}

QString NewCaption(const QString &caption, qint32 count)
{
    const qsizetype at = TrailingCountAt(caption);
    if (at < 0)
        return caption + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
    return caption.left(at) + QLatin1Char('(') + QString::number(count) + QLatin1Char(')');
}

qint32 CaptionCount(const QString &caption)
{
    const qsizetype at = TrailingCountAt(caption);
    return at < 0 ? -1 : caption.mid(at + 1, caption.size() - at - 2).toInt();
}

} // namespace ov
