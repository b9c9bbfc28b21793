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

// Where the number starts among the fresh bytes after a marker begun in the kept tail, or -1; of two
// such markers the one that begins first, as in the page.
qsizetype SeamStart(QByteArrayView tail, QByteArrayView marker, QByteArrayView fresh)
{
    for (qsizetype from = std::max<qsizetype>(0, tail.size() - marker.size() + 1); from < tail.size(); ++from) {
        const QByteArrayView begun = tail.sliced(from);
        if (marker.startsWith(begun) && fresh.startsWith(marker.sliced(begun.size())))
            return marker.size() - begun.size();
    }
    return -1;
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

// The fresh bytes are searched where they lie, and a marker begun in the kept tail is matched piece by
// piece, so nothing is copied. A marker that ends in the tail was found before.
void CountScanner::Find(Reader &reader, const QByteArray &marker, QByteArrayView fresh)
{
    if (reader.found) {
        if (!reader.done)
            reader.Take(fresh.data(), fresh.size());
        return;
    }
    qsizetype start = SeamStart(tail_, marker, fresh);
    if (start < 0) {
        const qsizetype at = fresh.indexOf(marker);
        if (at < 0)
            return;
        start = at + marker.size();
    }
    reader.found = true;
    reader.Take(fresh.data() + start, fresh.size() - start);
}

void CountScanner::Feed(const char *data, qsizetype n)
{
    static const QByteArray gbk = Marker(true), utf8 = Marker(false);
    if (gbk_.done || n <= 0)
        return; // the GBK marker's number is read: nothing later can change it
    const QByteArrayView fresh(data, n);
    Find(gbk_, gbk, fresh);
    if (!gbk_.found) // once it is, the UTF-8 marker's number is never read
        Find(utf8_, utf8, fresh);
    const qsizetype keep = std::max(gbk.size(), utf8.size()) - 1;
    if (n >= keep) {
        tail_.resize(keep); // in place: a page fed in many pieces keeps one buffer
        std::copy_n(data + n - keep, keep, tail_.data());
    } else {
        tail_.append(fresh);
        tail_.remove(0, std::max<qsizetype>(0, tail_.size() - keep));
    }
}

QString NewCaption(const QString &caption, qint32 count)
{
    const qsizetype at = TrailingCountAt(caption);
    if (at < 0)
        return caption + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
    return caption.left(at) + QLatin1Char('(') + QString::number(count) + QLatin1Char(')');
}

} // namespace ov
