/*
 * Routes every Qt log message into one shared list for as long as a capture lives, guarded by a
 * mutex so any thread may log. Text joins the lines with newlines. The list is static storage
 * shared by all captures, and nothing here clears it.
 */
#pragma once
// What the program logged while a capture lives, from any thread.

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

namespace ovtest {

class LogCapture {
public:
    // The previous handler is kept for the destructor to restore. Handle does not forward to it,
    // so messages are not printed while capturing.
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::Handle); }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    static QString Text()
    {
        QMutexLocker lock(&mutex_);
        return lines_.join(QLatin1Char('\n'));
    }

private:
    // The message type and context are dropped, and only the text is kept.
    static void Handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker lock(&mutex_);
        lines_ << message;
    }
    static inline QMutex mutex_;
    static inline QStringList lines_;
    QtMessageHandler previous_ = nullptr;
};

} // namespace ovtest
