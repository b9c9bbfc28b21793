/*
 * Prepares a checked .deb for the system's package tools and hands it over. CreateHandOverFile
 * makes a private folder and an exclusive file, and the caller writes, checks and closes it
 * through the descriptor. HandOver then tries the installers that AvailableInstallers found among
 * SystemInstallers, in order, passing the file's name. DiscardHandOver removes a file that failed
 * its check, and RemoveOldHandOvers clears folders left by an earlier run.
 */
#include "updater/PackageHandOver.h"

#include "platform/Log.h"
#include "settings/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov {
namespace {

constexpr const char *kHandOverPrefix = "OrvaneDeb.";

// Each attempt may wait this long for its installer: PackageKit resolves and fetches dependencies.
constexpr int kInstallerWaitMs = 30 * 60 * 1000;

} // namespace

QList<PackageInstaller> SystemInstallers()
{
    // HandOver tries these in this order. pkcon comes first because its success means the package
    // is installed, and xdg-open is only the fallback.
    return {{QStringLiteral("pkcon"), {QStringLiteral("install-local"), QStringLiteral("--noninteractive")}, true},
            {QStringLiteral("xdg-open"), {}, false}};
}

QList<PackageInstaller> AvailableInstallers(const QList<PackageInstaller> &candidates,
                                            const std::function<QString(const QString &)> &find)
{
    QList<PackageInstaller> found;
    // The loop variable is a copy, so the found installer carries the full path while `candidates`
    // stays unchanged. A program for which `find` returns empty is dropped.
    for (PackageInstaller installer : candidates) {
        const QString path = find(installer.program);
        if (path.isEmpty())
            continue;
        installer.program = path;
        found << installer;
    }
    return found;
}

HandOverFile CreateHandOverFile(const QString &dataDir, const QByteArray &edition)
{
    // dataDir is joined without a separator, so it must end in one. mkdtemp replaces the six X's.
    QByteArray folder = QFile::encodeName(dataDir + QLatin1String(kHandOverPrefix) + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(folder.data())) // mode 0700
        throw SafeFileError("cannot create the folder for the package");
    // the edition comes from the signed record, yet a name is built from it: nothing but digits and dots
    QByteArray safeEdition;
    // For example, edition "2.10-rc1" becomes "2.101". An edition with no digits or dots gives
    // "orvane_.deb".
    for (const char c : edition) {
        if ((c >= '0' && c <= '9') || c == '.')
            safeEdition += c;
    }
    HandOverFile file;
    file.path = QFile::decodeName(folder) + QStringLiteral("/orvane_") + QString::fromLatin1(safeEdition) + QStringLiteral(".deb");
    // O_EXCL and O_NOFOLLOW refuse any file or link already at the name. The returned descriptor
    // is the caller's to close.
    file.fd = ::open(QFile::encodeName(file.path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file.fd < 0) {
        ::rmdir(folder.constData());
        throw SafeFileError("cannot create the package file");
    }
    return file;
}

// rmdir removes the folder only once it is empty, so the file is unlinked first.
void DiscardHandOver(const HandOverFile &file)
{
    ::unlink(QFile::encodeName(file.path).constData());
    ::rmdir(QFile::encodeName(QFileInfo(file.path).absolutePath()).constData());
}

void RemoveOldHandOvers(const QString &dataDir)
{
    // The six question marks match exactly the six characters mkdtemp put in place of the X's.
    // NoSymLinks leaves out entries that are symbolic links.
    const QString pattern = QLatin1String(kHandOverPrefix) + QStringLiteral("??????");
    for (const QString &name : QDir(dataDir).entryList({pattern}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks)) {
        QDir folder(dataDir + name);
        if (!folder.removeRecursively())
            qCWarning(lcUpdater) << "a package handed over earlier cannot be removed:" << name;
    }
}

std::optional<PackageInstaller> HandOver(const QList<PackageInstaller> &installers, const QString &deb,
                                         const std::atomic<bool> &cancelled)
{
    for (const PackageInstaller &installer : installers) {
        if (cancelled)
            return std::nullopt;
        QProcess p;
        p.setProgram(installer.program);
        p.setArguments(installer.arguments + QStringList{deb});
        p.setStandardInputFile(QProcess::nullDevice());
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start();
        if (!p.waitForStarted()) {
            qCWarning(lcUpdater) << "the package installer could not be started:" << installer.program;
            continue;
        }
        // a cancelled update leaves the installer to the user: it may be half-way through its work
        for (int waited = 0; !p.waitForFinished(100) && p.state() != QProcess::NotRunning; waited += 100) {
            if (cancelled || waited > kInstallerWaitMs)
                return std::nullopt;
        }
        // A crash or a non-zero exit counts as a refusal, and the next installer is tried.
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return installer;
        qCWarning(lcUpdater) << installer.program << "did not take the package; exit code" << p.exitCode();
    }
    return std::nullopt;
}

QString HowToInstall(const QString &deb)
{
    return QString::fromUtf16(u"新版本的安装包已下载并通过校验，但无法交给系统的软件包安装工具。请用软件包管理器安装 %1，"
                              u"例如在终端中运行：sudo apt install %1")
        .arg(deb);
}

} // namespace ov
