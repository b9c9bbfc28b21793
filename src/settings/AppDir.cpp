#include "settings/AppDir.h"

#include "settings/SafeFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace ov {
namespace {

QString WithSlash(QString dir)
{
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

} // namespace

QString GetAppDir()
{
    QString dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return WithSlash(QFileInfo(dir).absolutePath());
}

QString ProgramFile(const char *baseName)
{
    return QString::fromLatin1(baseName) + QString::fromLatin1(kExeSuffix);
}

bool IsWritableFolder(const QString &dir)
{
    const QFileInfo info(dir);
    const auto anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return info.isDir() && (info.permissions() & anyWrite) && ::access(QFile::encodeName(dir).constData(), W_OK) == 0;
}

QString ChooseDataDir(const QString &programDir, const QString &xdgDataHome, const QString &homeDir)
{
    // An installed tree is never a data folder, even where it is writable (root, a user-owned prefix):
    // only a folder that carries its own shared files is a portable copy. One that a run has used (it
    // holds the options a run writes) stays the user's data folder while it cannot be written (a
    // read-only mount): another folder would start empty, as a first run does, and the data would part
    // ways. A copy as it came, on a medium that is never written, still runs from the user's folder.
    const bool portable = ChooseShareDir(programDir) == WithSlash(programDir);
    const bool used = QFileInfo::exists(WithSlash(programDir) + QStringLiteral("SysOption.orv"));
    if (portable && (IsWritableFolder(programDir) || used))
        return WithSlash(programDir);
    const QString base = QDir::isAbsolutePath(xdgDataHome) ? xdgDataHome : homeDir + QStringLiteral("/.local/share");
    return WithSlash(QDir::cleanPath(base + QStringLiteral("/Orvane")));
}

QString ChooseShareDir(const QString &programDir)
{
    const QString installed = QDir::cleanPath(programDir + QStringLiteral("/../../share/orvane"));
    if (QDir(programDir).dirName() == QLatin1String("orvane") && QFileInfo(installed).isDir())
        return WithSlash(installed);
    return WithSlash(programDir);
}

void SeedDataDir(const QString &seedDir, const QString &dataDir)
{
    if (!QFileInfo(seedDir).isDir())
        return;
    const QDir seed(seedDir);
    QDirIterator it(seedDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = WithSlash(dataDir) + seed.relativeFilePath(from);
        if (QFileInfo::exists(to))
            continue;
        QFile source(from);
        if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !source.open(QIODevice::ReadOnly))
            throw SafeFileError(QStringLiteral("Unable to write to %1").arg(to).toStdString());
        // through a temporary name, so a start cut short never leaves half a data file behind
        ReplaceFile(to, source.readAll());
    }
}

AppPaths ResolveAppPaths()
{
    AppPaths paths;
    paths.programDir = GetAppDir();
    paths.shareDir = ChooseShareDir(paths.programDir);
    paths.dataDir = ChooseDataDir(paths.programDir, qEnvironmentVariable("XDG_DATA_HOME"), QDir::homePath());
    QDir().mkpath(paths.dataDir);
    try {
        SeedDataDir(paths.shareDir + QStringLiteral("defaults"), paths.dataDir);
    } catch (const SafeFileError &e) {
        // a start must not end here: what was not seeded reads as a missing data file, which every
        // reader of one handles, and a write to the folder reports its own failure
        qWarning("%s", e.what());
    }
    return paths;
}

} // namespace ov
