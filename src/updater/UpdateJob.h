#pragma once
// What OrvaneUpdate does besides showing its window: compare the editions, fetch the notes, and fetch,
// check, install and start the new edition's package.

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

namespace ov {

inline constexpr const char *kPackagePath = "/zediziduzi/update/OrvaneNew.exe.rar";
inline constexpr const char *kNotesPath = "/zediziduzi/update/updatefile.txt";

// The two editions (default "1.0"); equal texts mean there is no new version.
struct UpdateState {
    QByteArray installed, published;
    bool NoNewVersion() const { return installed == published; }
};
UpdateState ReadUpdateState(const QString &appDir);

// Pause before download attempt `attempt` (counted from 1 for the first retry): 1 s, doubling, at most 30 s.
int RetryPauseMs(int attempt);

// Fetches the notes as text.
class TDownUpdateFile : public QThread {
    Q_OBJECT
public:
    TDownUpdateFile(QString url, std::function<void(const QByteArray &)> arrived);

private:
    void run() override;
    QString url_;
    std::function<void(const QByteArray &)> arrived_;
};

// Fetches the package until it arrives, then checks its signature, puts it in place as "OrvaneNew",
// starts it and records the new edition. Any failure after the download ends the job with a message.
class TDownOrvane : public QThread {
    Q_OBJECT
public:
    TDownOrvane(QString appDir, QString url, QByteArray publicKey);
    // Ends the job at the next chance; nothing more is written or started.
    void Cancel() { cancelled_ = true; }

signals:
    void Progress(qint64 bytes);   // bytes of the current attempt so far
    void Installed();              // started and recorded: the updater's work is done
    void Failed(const QString &why);

private:
    void run() override;
    bool Download();
    void Install();

    QString appDir_, url_;
    QByteArray publicKey_;
    std::atomic<bool> cancelled_{false};
};

} // namespace ov
