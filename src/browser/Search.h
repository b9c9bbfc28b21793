#pragma once
// Turning a typed keyword into the address of one of the thirteen search targets.

#include <QByteArray>
#include <QString>

namespace ov {

// The engine name a menu caption stands for: its text before the first "(" ("" when there is none).
QString EngineFromCaption(const QString &caption);

// GBK bytes encoded for a query: letters, digits and *@._-$!'() stay, a blank becomes "+", every other
// byte "%XX" in upper-case hexadecimal.
QByteArray EncodeKeyword(const QByteArray &gbk);

// The search address for `engine` (an empty name means the first row), or "" when no row matches.
// The first four rows search sections of `localSite`.
QString SearchAddress(const QString &engine, const QByteArray &encodedKeyword, const QString &localSite);

} // namespace ov
