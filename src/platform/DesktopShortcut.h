#pragma once

#include <QString>
#include <QStringList>

namespace ov {

// How desktop entries start Orvane and which icon they show.
struct Launcher {
    QString program; // "orvane", or the program's full path
    QString icon;    // "orvane" from the icon theme, or an icon file
};

// An installed Orvane, whose "orvane" launcher on the PATH leads to the program in `programDir`, is
// named by its launcher and themed icon, so its entries keep working when the program moves. Any other
// copy is named by its full path and shows the "Orvane.png" beside it, or the theme's icon when there
// is none. `searchPath` is the PATH's folders; empty means the PATH of the process.
Launcher ChooseLauncher(const QString &programDir, const QStringList &searchPath = {});

// The user's desktop folder as the desktop itself names it (`xdg-user-dir DESKTOP`), or empty when the
// user has none: the folder named does not exist, or it is the home folder, where a desktop without a
// desktop folder puts it.
QString UserDesktopFolder();

// Writes "Orvane.desktop" into `desktopDir`, replacing a file of that name: a launcher that starts
// `launcher` in `workDir`. Failures are silent.
void MakeDesktopShortcut(const QString &desktopDir, const Launcher &launcher, const QString &workDir);

// A value of a desktop entry, with the backslash and line breaks escaped.
QString EntryValue(const QString &v);

// A path quoted for the Exec key of a desktop entry, so blanks and special characters survive.
QString DesktopExecQuote(const QString &path);

// The value of an Exec key that starts `program` with `arguments` (already in Exec syntax).
QString ExecValue(const QString &program, const QString &arguments = QString());

} // namespace ov
