/*
 * Keeps one record per directory row id in a hash: the last good count and its time, the outcome
 * of the last reading, and the count the user last saw. The records persist as tab-separated lines
 * in their own file. Succeeded, Failed and Opened update a record. IsStale, LastGoodAt and
 * Increase only read it. KeepOnly drops ids no longer listed.
 */
#include "directory/CountHealth.h"

#include "settings/SafeFile.h"

#include <QFile>

namespace ov {

void CountHealth::Load()
{
    // Cleared first, so a missing or unreadable file leaves an empty store rather than the
    // previous contents.
    entries_.clear();
    QFile in(file_);
    if (!in.open(QIODevice::ReadOnly))
        return;
    // One line per entry: id, last good count, its time, last reading, count last looked at.
    while (!in.atEnd()) {
        const QList<QByteArray> f = in.readLine().trimmed().split('\t');
        // Only the four numeric fields are checked; a time that does not parse becomes an invalid
        // QDateTime and the line still loads.
        bool ok[4] = {};
        // Blank lines and lines with any other field count are skipped.
        if (f.size() != 5)
            continue;
        Entry e;
        const qint32 id = f[0].toInt(&ok[0]);
        e.lastGood = f[1].toInt(&ok[1]);
        e.lastGoodAt = QDateTime::fromString(QString::fromLatin1(f[2]), Qt::ISODate);
        const int reading = f[3].toInt(&ok[2]);
        e.seen = f[4].toInt(&ok[3]);
        // The reading must be 0, 1 or 2, the three Reading values in declaration order.
        if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || reading < 0 || reading > 2)
            continue;
        e.last = static_cast<Reading>(reading);
        // For a duplicated id the later line wins.
        entries_.insert(id, e);
    }
}

void CountHealth::Save() const
{
    QByteArray out;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        const Entry &e = it.value();
        out += QByteArray::number(it.key()) + '\t' + QByteArray::number(e.lastGood) + '\t'
             + e.lastGoodAt.toString(Qt::ISODate).toLatin1() + '\t' + QByteArray::number(static_cast<int>(e.last))
             + '\t' + QByteArray::number(e.seen) + '\n';
    }
    ReplaceFile(file_, out);
}

void CountHealth::Succeeded(qint32 id, qint32 count, const QDateTime &at)
{
    // An unknown id gets a default record here, created before it is filled.
    Entry &e = entries_[id];
    e.lastGood = count;
    e.lastGoodAt = at;
    e.last = Reading::Good;
    // The first count ever read is where "new" starts from; a count that fell starts it again lower.
    if (e.seen < 0 || count < e.seen)
        e.seen = count;
}

void CountHealth::Failed(qint32 id, bool markerLost)
{
    // An id never read before is created with lastGood -1, so it reports stale with no time and an
    // increase of 0.
    entries_[id].last = markerLost ? Reading::MarkerLost : Reading::Failed;
}

void CountHealth::Opened(qint32 id)
{
    auto it = entries_.find(id);
    // Only an id counted at least once moves seen, so Increase returns 0 until the count rises
    // again.
    if (it != entries_.end() && it->lastGood >= 0)
        it->seen = it->lastGood;
}

void CountHealth::KeepOnly(const std::function<bool(qint32 id)> &listed)
{
    for (auto it = entries_.begin(); it != entries_.end();)
        it = listed(it.key()) ? std::next(it) : entries_.erase(it);
}

const CountHealth::Entry *CountHealth::Find(qint32 id) const
{
    auto it = entries_.constFind(id);
    return it == entries_.cend() ? nullptr : &it.value();
}

bool CountHealth::IsStale(qint32 id) const
{
    const Entry *e = Find(id);
    return e && e->last != Reading::Good;
}

QDateTime CountHealth::LastGoodAt(qint32 id) const
{
    const Entry *e = Find(id);
    return e ? e->lastGoodAt : QDateTime();
}

qint32 CountHealth::Increase(qint32 id) const
{
    const Entry *e = Find(id);
    // With lastGood 52 and seen 40 this is 12; a count that dropped, or seen -1, gives 0.
    return e && e->seen >= 0 && e->lastGood > e->seen ? e->lastGood - e->seen : 0;
}

QString StaleTip(const QDateTime &lastGoodAt)
{
    return QString::fromUtf16(u"上次成功：")
        + (lastGoodAt.isValid() ? lastGoodAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString::fromUtf16(u"从未"));
}

QString IncreaseMark(qint32 increase)
{
    return increase > 0 ? QStringLiteral("+%1").arg(increase) : QString();
}

} // namespace ov
