#pragma once

#include <QString>

namespace ov {

// Starts a program by its full path without arguments and without waiting; false when it could not
// be started (missing, not executable).
bool StartProgram(const QString &path);

// Starts the executable file open as `fd` (read-only) in `workingDir`, without arguments and without
// waiting: the very bytes behind the descriptor run, whatever lies at any name meanwhile. A script
// ("#!") starts too; its interpreter reads it through /dev/fd. False when it could not be started.
bool StartOpenProgram(int fd, const QString &workingDir);

// Closes the files and folders this process was started with beyond its three standard descriptors:
// whatever reaches a program across exec is not marked close-on-exec (an update package, open for its
// interpreter, whose removed file's space it would hold). Sockets and pipes stay: they may be handed
// over on purpose. For the first lines of a long-running program's main.
void CloseInheritedDescriptors();

} // namespace ov
