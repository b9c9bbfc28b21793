/*
 * Wraps QTemporaryDir so that a folder which cannot be made throws at once, and reads or writes
 * whole files for tests.
 */
#include "support/TempDir.h"

#include <QFile>

#include <stdexcept>

namespace ovtest {

TempDir::TempDir()
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void WriteAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // A write that falls short also throws, so a test never goes on with a half-written file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        throw std::runtime_error("cannot write test file " + path.toStdString());
}

} // namespace ovtest
