#include "Memory.h"

#include <QFile>
#include <QList>

#include <malloc.h>
#include <sys/sysinfo.h>

namespace ov {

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

} // namespace ov
