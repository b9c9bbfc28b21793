#include "platform/Memory.h"

#include <QFile>
#include <QList>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>

namespace ov {

QString MemoryText(quint64 bytes)
{
    constexpr quint64 kMB = 1024 * 1024;
    constexpr quint64 kGB = 1024 * kMB;
    if (bytes + kMB / 2 < kGB) // no "1024 MB": what rounds up to a gigabyte is shown as one
        return QStringLiteral("%1 MB").arg((bytes + kMB / 2) / kMB);
    return QStringLiteral("%1 GB").arg(static_cast<double>(bytes) / kGB, 0, 'f', 1);
}

MemoryFigures ReadMemoryFigures()
{
    MemoryFigures m;
    QFile info(QStringLiteral("/proc/meminfo"));
    if (info.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : info.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() >= 2 && f[0] == "MemTotal:")
                m.total = f[1].toULongLong() * 1024;
            else if (f.size() >= 2 && f[0] == "MemAvailable:")
                m.available = f[1].toULongLong() * 1024;
        }
    }
    if (m.total == 0) {
        struct sysinfo s {};
        if (::sysinfo(&s) == 0) {
            m.total = static_cast<quint64>(s.totalram) * s.mem_unit;
            m.available = static_cast<quint64>(s.freeram) * s.mem_unit;
        }
    }
    return m;
}

void TrimMemory()
{
    ::malloc_trim(0);
}

void ReleaseFilePages()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    // "start-end perms offset device inode path"
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 6 || !f[5].startsWith('/') || f[1].size() < 4 || f[1][1] == 'w')
            continue; // not a file, or pages of its own the program may have changed
        if (f[5].startsWith("/memfd:") || f[5].startsWith("/dev/") || f.back() == "(deleted)")
            continue; // memory shared with other processes, not a file to read back from
        const QList<QByteArray> range = f[0].split('-');
        bool ok1 = false, ok2 = false;
        const quintptr start = range.value(0).toULongLong(&ok1, 16), end = range.value(1).toULongLong(&ok2, 16);
        if (ok1 && ok2 && end > start)
            ::madvise(reinterpret_cast<void *>(start), end - start, MADV_PAGEOUT); // pages others map stay
    }
}

} // namespace ov
