/*
 * Scans the numeric entries of a proc tree for a process whose executable matches a name, either
 * by its file name or by its full path.
 */
#include "platform/ProcessList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ov {

bool IsMainProgramRunning(const QString &name, const QString &procRoot)
{
    const QDir proc(procRoot);
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        // The link reads as empty when it cannot be followed, such as for another user's process;
        // the first NUL-separated word of cmdline stands in then.
        QString exe = QFileInfo(proc.filePath(pid + QStringLiteral("/exe"))).symLinkTarget();
        if (exe.isEmpty()) {
            QFile cmdline(proc.filePath(pid + QStringLiteral("/cmdline")));
            if (cmdline.open(QIODevice::ReadOnly))
                exe = QFile::decodeName(cmdline.readAll().split('\0').value(0));
        }
        exe.remove(QStringLiteral(" (deleted)")); // a program replaced while it runs keeps its name
        // "orvane" matches an executable at "/opt/x/Orvane" by its file name, and a full path
        // given as `name` matches the same full path.
        if (QFileInfo(exe).fileName().compare(name, Qt::CaseInsensitive) == 0
            || exe.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace ov
