#include "Launch.h"

#include <QFileInfo>
#include <QProcess>

namespace ov {

bool StartProgram(const QString &path)
{
    QProcess p;
    p.setProgram(path);
    p.setWorkingDirectory(QFileInfo(path).absolutePath());
    p.setStandardInputFile(QProcess::nullDevice());
    return p.startDetached();
}

} // namespace ov
