#pragma once
// An installed Orvane (its programs under the system's prefix, put there by its Debian package) is
// updated by the system's package tools, never by OrvaneUpdate writing programs of its own: the new
// edition's .deb, once checked against the signed record, is handed to PackageKit or to the desktop.

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

namespace ov {

inline constexpr const char *kDebPath = "/zediziduzi/update/orvane.deb";

// A program that installs a .deb given as its last argument, and whether its success means the
// package is installed (PackageKit) or only that the desktop's installer has it (xdg-open).
struct PackageInstaller {
    QString program;
    QStringList arguments; // before the file
    bool installs = false;
    bool operator==(const PackageInstaller &) const = default;
};

// PackageKit's install-local first (it installs, asking for the administrator's consent through the
// desktop), then the desktop's handler for the .deb type through xdg-open.
QList<PackageInstaller> SystemInstallers();

// The installers of `candidates` whose program can be found, in order.
QList<PackageInstaller> AvailableInstallers(const QList<PackageInstaller> &candidates,
                                            const std::function<QString(const QString &)> &find);

// Where the checked .deb waits for the installer: a folder made afresh (0700) in `dataDir`, and in it
// "orvane_<edition>.deb", created exclusively. Its bytes are written only through the returned
// descriptor; once checked it is made read-only (0400) and left for the installer, which reads it by
// name after we may have ended. Nobody but the user can reach the folder, so the name cannot be pointed
// at other bytes after the check. Folders of an earlier hand-over are removed at the next updater start.
struct HandOverFile {
    int fd = -1;
    QString path;
};
HandOverFile CreateHandOverFile(const QString &dataDir, const QByteArray &edition); // throws SafeFileError
void RemoveOldHandOvers(const QString &dataDir);
void DiscardHandOver(const HandOverFile &file); // a file that failed its check: name and folder go

// Runs the installers in order until one takes the file; waits for each (polling `cancelled`).
// Returns the installer that took it, or nothing.
std::optional<PackageInstaller> HandOver(const QList<PackageInstaller> &installers, const QString &deb,
                                         const std::atomic<bool> &cancelled);

// What the user is told when no installer is present or none took the file.
QString HowToInstall(const QString &deb);

} // namespace ov
