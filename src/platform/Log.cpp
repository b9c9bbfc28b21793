#include "platform/Log.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <memory>

#include <sys/stat.h>

namespace ov {

Q_LOGGING_CATEGORY(lcShell, "orvane.shell")
Q_LOGGING_CATEGORY(lcDirectory, "orvane.directory")
Q_LOGGING_CATEGORY(lcOnline, "orvane.online")
Q_LOGGING_CATEGORY(lcUpdater, "orvane.updater")

namespace {

constexpr qint64 kLogCap = 1024 * 1024;

QMutex logMutex;
std::unique_ptr<QFile> logFile;
QString logPath; // where the log belongs, also while no file can be opened there
qint64 logSize = 0;
QtMessageHandler previousHandler = nullptr;
bool handlerInstalled = false;

// Opens `path` for appending, first moving it aside when `incoming` more bytes would pass the cap.
std::unique_ptr<QFile> OpenLog(const QString &path, qint64 incoming)
{
    if (QFileInfo(path).size() + incoming > kLogCap) {
        const QString previous = path + QStringLiteral(".1");
        QFile::remove(previous);
        if (!QFile::rename(path, previous))
            QFile::remove(path); // the log must not grow without end, even when it cannot be kept
    }
    // a run that ended on a full disk may have left its last line cut: the next line starts one of its own
    QFile last(path);
    char end = '\n';
    const bool cut = last.open(QIODevice::ReadOnly) && last.size() > 0 && last.seek(last.size() - 1) && last.getChar(&end)
                  && end != '\n';
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        return nullptr;
    // counted as written: a disk too full to take the bytes yet must not reset the count towards the cap
    logSize = last.size();
    if (cut && file->write("\n") == 1)
        ++logSize;
    return file;
}

// Whether `file` still has a name: a log removed, alone or with its folder, would take lines no one
// can read.
bool Named(const QFile &file)
{
    struct stat st;
    return ::fstat(file.handle(), &st) == 0 && st.st_nlink > 0;
}

const char *Level(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "?";
}

void WriteToLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString escaped = EscapeForLog(message);
    {
        QMutexLocker lock(&logMutex);
        if (logFile && !Named(*logFile))
            logFile.reset();
        if (!logFile && !logPath.isEmpty())
            logFile = OpenLog(logPath, 0); // once its folder is there again
        if (logFile) {
            const QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() + ' '
                + Level(type) + ' ' + (context.category ? context.category : "default") + ": "
                + escaped.toUtf8() + '\n';
            if (logSize + line.size() > kLogCap) {
                logFile.reset();
                logFile = OpenLog(logPath, line.size());
            }
            if (logFile && logFile->write(line) == line.size()) {
                logSize += line.size();
                logFile->flush();
            }
        }
    }
    if (previousHandler)
        previousHandler(type, context, escaped);
}

} // namespace

QString EscapeForLog(const QString &message)
{
    QString out;
    out.reserve(message.size());
    for (const QChar c : message) {
        const char16_t u = c.unicode();
        // C0 and C1 controls, DEL, and the Unicode line and paragraph separators
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else if (u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

bool InstallLogFile(const QString &path)
{
    QMutexLocker lock(&logMutex);
    // a folder that takes no writes yet (a read-only mount) gets the lines once it does
    logFile = OpenLog(path, 0);
    logPath = path;
    if (!handlerInstalled) {
        handlerInstalled = true;
        previousHandler = qInstallMessageHandler(WriteToLog);
    }
    return logFile != nullptr;
}

} // namespace ov
