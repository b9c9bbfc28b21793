#pragma once
// Small helpers shared by the three programs.

#include <QByteArray>
#include <QString>

namespace ov {

// Weekday name for 0 = Sunday .. 6 = Saturday; `name` is left as it was for any other number.
void GetWeekName(int weekday, QString &name);

// Always false here: the rule it stands for (an NT-family system of major version 6) cannot hold.
inline constexpr bool IsWinVista() { return false; }

// `out` becomes the text after (or before) the first occurrence of `marker`; when the marker is
// missing or empty, `out` keeps its previous value. Byte-exact, case-sensitive.
void TextAfter(const QByteArray &text, const QByteArray &marker, QByteArray &out);
void TextBefore(const QByteArray &text, const QByteArray &marker, QByteArray &out);

} // namespace ov
