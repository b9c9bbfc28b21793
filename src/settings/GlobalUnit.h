#pragma once
// Small helpers shared by the three programs.

#include <QByteArray>
#include <QString>

namespace ov {

// Weekday name for 0 = Sunday .. 6 = Saturday; `name` is left as it was for any other number.
void GetWeekName(int weekday, QString &name);

// `out` becomes the text after (or before) the first occurrence of `marker`; when the marker is
// missing or empty, `out` keeps its previous value. Byte-exact, case-sensitive.
void TextAfter(const QByteArray &text, const QByteArray &marker, QByteArray &out);
void TextBefore(const QByteArray &text, const QByteArray &marker, QByteArray &out);

} // namespace ov
