#include "AppDir.h"

#include <QFileInfo>

namespace ov {

QString GetAppDir()
{
    QString dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    dir = QFileInfo(dir).absolutePath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString ProgramFile(const char *baseName)
{
    return QString::fromLatin1(baseName) + QString::fromLatin1(kExeSuffix);
}

} // namespace ov
