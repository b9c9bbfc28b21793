/*
 * Small text helpers: a weekday name lookup, and cutting a byte string at the first marker.
 */
#include "settings/GlobalUnit.h"

#include <array>

namespace ov {

void GetWeekName(int weekday, QString &name)
{
    static const std::array<const char16_t *, 7> names = {
        u"星期日", u"星期一", u"星期二", u"星期三", u"星期四", u"星期五", u"星期六"};
    // A number outside 0..6 would index past the array, so name is left untouched.
    if (weekday >= 0 && weekday < 7)
        name = QString::fromUtf16(names[static_cast<size_t>(weekday)]);
}

void TextAfter(const QByteArray &text, const QByteArray &marker, QByteArray &out)
{
    // An empty marker would match at position 0, so it is refused and out stays as it was.
    if (marker.isEmpty())
        return;
    qsizetype at = text.indexOf(marker);
    if (at >= 0)
        out = text.mid(at + marker.size());
}

void TextBefore(const QByteArray &text, const QByteArray &marker, QByteArray &out)
{
    if (marker.isEmpty())
        return;
    qsizetype at = text.indexOf(marker);
    if (at >= 0)
        out = text.left(at);
}

} // namespace ov
