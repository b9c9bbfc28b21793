#pragma once

#include <QString>

namespace ov {

// Whether a running process's executable is named `name` (letter case ignored): the file name of
// /proc/PID/exe, or of the command's first word when that link cannot be read. `procRoot` is "/proc"
// outside tests.
bool IsMainProgramRunning(const QString &name, const QString &procRoot = QStringLiteral("/proc"));

} // namespace ov
