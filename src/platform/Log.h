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
// category); a file grown past a megabyte is started afresh. False when the file cannot be opened.
bool InstallLogFile(const QString &path);

} // namespace ov
