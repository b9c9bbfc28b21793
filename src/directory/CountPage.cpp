#include "directory/CountPage.h"

#include "settings/Codec.h"

#include <algorithm>
#include <limits>

namespace ov {
namespace {

QByteArray Marker(bool gbk)
{
    const QString m = QString::fromUtf16(u"<td class=\"tabletitle1\" title=\"总数\">&nbsp;");
    return gbk ? ToGbk(m) : m.toUtf8();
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

PageCount ReadPage(const QByteArray &page)
{
    CountScanner scanner;
    scanner.Feed(page.constData(), page.size());
    return scanner.Result();
}

// The text between the marker and the next "&nbsp;" counts only as optional blanks, an optional
// sign, then digits that fit a 32-bit number; anything else there, or no "&nbsp;" at all, reads 0.
void CountScanner::Reader::Take(const char *data, qsizetype n)
{
    static constexpr char kEnd[] = "&nbsp;";
    for (qsizetype i = 0; i < n && !done; ++i) {
        const char c = data[i];
        if (nbsp > 0) {
            if (c != kEnd[nbsp])
                Finish(false);
            else if (++nbsp == 6)
                Finish(true);
        } else if (c == '&') {
            nbsp = 1;
        } else if (c == ' ' && phase == 0) {
        } else if ((c == '+' || c == '-') && phase == 0) {
            negative = c == '-';
            phase = 1;
        } else if (c >= '0' && c <= '9') {
            phase = 2;
            value = value * 10 + (c - '0');
            if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
                Finish(false);
        } else {
            Finish(false);
        }
    }
}

void CountScanner::Reader::Finish(bool valid)
{
    done = true;
    const qint64 signedValue = negative ? -value : value;
    count = valid && phase == 2 && signedValue <= std::numeric_limits<qint32>::max() ? static_cast<qint32>(signedValue) : 0;
}

// `window` is the kept tail followed by the bytes just fed, which begin at `fresh`. A marker that ends
// in the tail was found before, so one found now ends among the fresh bytes.
void CountScanner::Find(Reader &reader, const QByteArray &marker, const QByteArray &window, qsizetype fresh)
{
    if (reader.found) {
        if (!reader.done)
            reader.Take(window.constData() + fresh, window.size() - fresh);
        return;
    }
    const qsizetype at = window.indexOf(marker);
    if (at < 0)
        return;
    reader.found = true;
    const qsizetype start = at + marker.size();
    reader.Take(window.constData() + start, window.size() - start);
}

void CountScanner::Feed(const char *data, qsizetype n)
{
    static const QByteArray gbk = Marker(true), utf8 = Marker(false);
    if (gbk_.done || n <= 0)
        return; // the GBK marker's number is read: nothing later can change it
    const QByteArray window = tail_ + QByteArray::fromRawData(data, n);
    Find(gbk_, gbk, window, tail_.size());
    Find(utf8_, utf8, window, tail_.size());
    tail_ = window.right(std::max(gbk.size(), utf8.size()) - 1);
}

QString NewCaption(const QString &caption, qint32 count)
{
    const qsizetype at = TrailingCountAt(caption);
    if (at < 0)
        return caption + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
    return caption.left(at) + QLatin1Char('(') + QString::number(count) + QLatin1Char(')');
}

} // namespace ov
