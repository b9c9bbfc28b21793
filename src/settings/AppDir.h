#pragma once

#include <QString>

namespace ov {

// The folder of the running executable with a trailing "/". Only a program's main asks for it;
// everything else receives the folder as a parameter, so tests can use a temporary one.
QString GetAppDir();

// Program file names. The ending is kept in one place so that a build for a system whose programs
// end in ".exe" only has to change it here.
inline constexpr const char *kExeSuffix = "";
QString ProgramFile(const char *baseName);

// Where a program finds its files; every folder ends in "/".
struct AppPaths {
    QString programDir; // the three programs
    QString dataDir;    // every file read or written as data: options, records, directory, downloads
    QString shareDir;   // read-only files that ship with the programs: help, Servers.ini, the data seed

    // A folder that holds everything: the demo folder, a portable copy, a test's temporary folder.
    static AppPaths Portable(const QString &dir) { return AppPaths{dir, dir, dir}; }
    // The programs were installed by the system's package (see ChooseShareDir), which alone may replace them.
    bool Installed() const { return shareDir != programDir; }
};

// The one decision where data lives. A program folder that is writable, or holds the options of a run,
// keeps its data beside the programs unless it is an installed tree (see ChooseShareDir); otherwise it is
// "Orvane/" under `xdgDataHome`, or under "~/.local/share" when that is unset or not absolute, as the
// base-directory rules of the desktop say.
QString ChooseDataDir(const QString &programDir, const QString &xdgDataHome, const QString &homeDir);

// A folder we may write in: the system lets us, and it has a write bit at all. A folder without any
// write bit is read-only to us even for root, so an installed tree never receives data.
bool IsWritableFolder(const QString &dir);

// The read-only files of an installed program sit in "share/orvane/" beside its "lib/orvane/"; a program
// folder without that neighbour holds them itself.
QString ChooseShareDir(const QString &programDir);

// Copies every file of `seedDir` (subfolders included) that `dataDir` lacks; existing files are never
// touched. A missing seed folder copies nothing. Throws SafeFileError when a file cannot be copied.
void SeedDataDir(const QString &seedDir, const QString &dataDir);

// For a program's main: the paths of the running program from the environment, with the data folder
// created and seeded from "defaults/" in the share folder.
AppPaths ResolveAppPaths();

} // namespace ov
