#pragma once

#include <QString>

namespace ov {

// Writes "Orvane.desktop" into `desktopDir`, replacing a file of that name: a launcher for
// `program`, started in `workDir`, showing `iconFile`. Failures are silent.
void MakeDesktopShortcut(const QString &desktopDir, const QString &program, const QString &workDir,
                         const QString &iconFile);

// A path quoted for the Exec key of a desktop entry, so blanks and special characters survive.
QString DesktopExecQuote(const QString &path);

// The value of an Exec key that starts `program` with `arguments` (already in Exec syntax).
QString ExecValue(const QString &program, const QString &arguments = QString());

} // namespace ov
