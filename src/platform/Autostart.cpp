#include "platform/Autostart.h"

#include "platform/DesktopShortcut.h"
#include "settings/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace ov {

AutostartEntry::AutostartEntry(QString folder) : folder_(std::move(folder)) {}

QString AutostartEntry::DefaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString AutostartEntry::FileName() const
{
    return QDir(folder_).filePath(QStringLiteral("Orvane.desktop"));
}

bool AutostartEntry::Exists() const
{
    QDir().mkpath(folder_);
    return QFile::exists(FileName());
}

void AutostartEntry::Write(const Launcher &launcher) const
{
    if (!QDir(folder_).exists())
        throw SafeFileError("no autostart folder");
    // The path is quoted in Exec: unquoted, a blank in it would start another program. TryExec lets a
    // session skip the entry once the program has been removed.
    ReplaceFile(FileName(), (QStringLiteral("[Desktop Entry]\nType=Application\nName=Orvane\nExec=")
                             + ExecValue(launcher.program, QStringLiteral("-hide")) + QStringLiteral("\nTryExec=")
                             + EntryValue(launcher.program) + QStringLiteral("\nIcon=")
                             + EntryValue(launcher.icon) + QStringLiteral("\nX-GNOME-Autostart-enabled=true\n"))
                                .toUtf8());
}

void AutostartEntry::Delete() const
{
    QDir().mkpath(folder_);
    if (QFile::exists(FileName()) && !QFile::remove(FileName()))
        throw SafeFileError("cannot remove the autostart entry");
}

} // namespace ov
