#pragma once
// What the fuzz targets share: a scratch folder for inputs that must be files, and a failed invariant
// that stops the run with a message (libFuzzer then saves the input that broke it).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace ovfuzz {

// One folder per process, ending in "/" like an application folder. In memory where the system offers
// it: the profile writes sync every file they replace, which on a disk would slow the runs a hundredfold.
inline const QString &Scratch()
{
    static QTemporaryDir dir(QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm/ovfuzz-XXXXXX")
                                                                       : QDir::tempPath() + QStringLiteral("/ovfuzz-XXXXXX"));
    static const QString path = dir.path() + QLatin1Char('/');
    return path;
}

inline void Store(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        std::abort();
}

#define OV_FUZZ_CHECK(condition)                                                                    \
    do {                                                                                            \
        if (!(condition)) {                                                                         \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                           \
        }                                                                                           \
    } while (false)

} // namespace ovfuzz
