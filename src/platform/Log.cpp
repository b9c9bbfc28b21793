#include "Log.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>

#include <memory>

namespace ov {

Q_LOGGING_CATEGORY(lcShell, "orvane.shell")
Q_LOGGING_CATEGORY(lcDirectory, "orvane.directory")
Q_LOGGING_CATEGORY(lcOnline, "orvane.online")
Q_LOGGING_CATEGORY(lcUpdater, "orvane.updater")

namespace {

constexpr qint64 kLogCap = 1024 * 1024;

QMutex logMutex;
std::unique_ptr<QFile> logFile;
QtMessageHandler previousHandler = nullptr;
bool handlerInstalled = false;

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
    {
        QMutexLocker lock(&logMutex);
        if (logFile) {
            const QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() + ' '
                + Level(type) + ' ' + (context.category ? context.category : "default") + ": "
                + message.toUtf8() + '\n';
            logFile->write(line);
            logFile->flush();
        }
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

bool InstallLogFile(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    const bool fresh = file->size() > kLogCap; // keeps the log from growing without end
    if (!file->open(QIODevice::WriteOnly | (fresh ? QIODevice::Truncate : QIODevice::Append) | QIODevice::Text))
        return false;
    QMutexLocker lock(&logMutex);
    logFile = std::move(file);
    if (!handlerInstalled) {
        handlerInstalled = true;
        previousHandler = qInstallMessageHandler(WriteToLog);
    }
    return true;
}

} // namespace ov
