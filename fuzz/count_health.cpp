// A count-health file of any bytes: read without fault, and what is saved from it reads back the same,
// entry for entry; a rise is never negative and never more than the last good count.

#include "directory/CountHealth.h"
#include "FuzzSupport.h"

#include <QList>

namespace {

// The ids a saved file holds: the first field of each of its lines.
QList<qint32> IdsOf(const QByteArray &saved)
{
    QList<qint32> ids;
    for (const QByteArray &line : saved.split('\n'))
        if (!line.isEmpty())
            ids.append(line.left(line.indexOf('\t')).toInt());
    return ids;
}

QByteArray ReadBack(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("\x01unreadable");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = ovfuzz::Scratch() + QStringLiteral("health");
    ovfuzz::Store(path, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    ov::CountHealth first(path);
    first.Load();
    first.Save();
    const QList<qint32> ids = IdsOf(ReadBack(path));
    ov::CountHealth second(path);
    second.Load();
    for (qint32 id : ids) {
        const ov::CountHealth::Entry *a = first.Find(id);
        const ov::CountHealth::Entry *b = second.Find(id);
        OV_FUZZ_CHECK(a && b);
        OV_FUZZ_CHECK(a->lastGood == b->lastGood && a->seen == b->seen && a->last == b->last);
        OV_FUZZ_CHECK(a->lastGoodAt.toString(Qt::ISODate) == b->lastGoodAt.toString(Qt::ISODate));
        const qint32 rise = second.Increase(id);
        OV_FUZZ_CHECK(rise >= 0 && (rise == 0 || rise <= b->lastGood));
        OV_FUZZ_CHECK(second.IsStale(id) == (b->last != ov::CountHealth::Reading::Good));
    }
    return 0;
}
