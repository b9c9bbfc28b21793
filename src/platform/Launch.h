#pragma once

#include <QString>

namespace ov {

// Starts a program by its full path without arguments and without waiting; false when it could not
// be started (missing, not executable).
bool StartProgram(const QString &path);

} // namespace ov
