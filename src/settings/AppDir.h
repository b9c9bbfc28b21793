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

} // namespace ov
