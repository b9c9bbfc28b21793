#pragma once

#include <QString>

namespace ov {

// Writes "Orvane.desktop" into `desktopDir`, replacing a file of that name: a launcher for
// `program`, started in `workDir`, showing `iconFile`. Failures are silent.
void MakeDesktopShortcut(const QString &desktopDir, const QString &program, const QString &workDir,
                         const QString &iconFile);

// A path quoted for the Exec key of a desktop entry, so blanks and special characters survive.
QString DesktopExecQuote(const QString &path);

} // namespace ov
