#pragma once
// One logging category per subsystem, and the log file a user can attach to a report.

#include <QLoggingCategory>
#include <QString>

namespace ov {

Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcDirectory)
Q_DECLARE_LOGGING_CATEGORY(lcOnline)
Q_DECLARE_LOGGING_CATEGORY(lcUpdater)

// Sends every message from now on to `path` as well (appended, one line each, with time and
// category). Once the file would pass a megabyte, at start or during a run, it becomes `path` + ".1"
// (replacing the one before) and a fresh file begins. False when the file cannot be opened now; the
// lines go to it once it can.
bool InstallLogFile(const QString &path);

// `message` as the log writes it: every control character, line breaks included, as \xNN, so no
// text from outside can start a line of its own or steer a terminal.
QString EscapeForLog(const QString &message);

} // namespace ov
