#pragma once
// Reading an item total from a listing page, and writing it into an entry's caption.

#include <QByteArray>
#include <QString>

namespace ov {

// The number after the count marker and before the next "&nbsp;". The marker is looked for as GBK
// bytes and, when absent, as UTF-8 bytes; a page without it gives 0 and, given `markerFound`, says so there.
qint32 ParseUrlCount(const QByteArray &page, bool *markerFound = nullptr);

// Replaces the caption's trailing "(digits)" count; a caption without one is all name and gets
// " (count)". Brackets inside a name stay.
QString NewCaption(const QString &caption, qint32 count);

// The caption's trailing count; -1 when it has none.
qint32 CaptionCount(const QString &caption);

} // namespace ov
