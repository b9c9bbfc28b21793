#pragma once
// What OrvaneUpdate does besides showing its window: compare the editions, fetch the notes, and fetch,
// check, install and start the new edition's package.

#include "VersionRecord.h"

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

// Checks the version record (its signature, unless unsigned records are allowed, and that it is not
// older than the last one accepted), then fetches the package until it arrives into a file of its own,
// created exclusively and readable by the user alone. Only when those bytes match the record's size and
// hash (or, for an unsigned record, carry a valid package signature) is that same file made
// executable, named "OrvaneNew" and started, and the new edition recorded. Any failure ends the job
// with a message.
class TDownOrvane : public QThread {
    Q_OBJECT
public:
    TDownOrvane(QString appDir, QString url, QByteArray publicKey, bool allowUnsigned);
    // Ends the job at the next chance; nothing more is written or started.
    void Cancel() { cancelled_ = true; }
    // Called with the checked file's name between its check and its start; for tests that change
    // what lies on disk there.
    void SetAfterCheck(std::function<void(const QString &)> afterCheck) { afterCheck_ = std::move(afterCheck); }

signals:
    void Progress(qint64 bytes);   // bytes of the current attempt so far
    void Installed();              // started and recorded: the updater's work is done
    void Failed(const QString &why);

private:
    void run() override;
    bool Download(int fd, qint64 maxBytes);
    bool Checked(int fd) const;
    void Install(int fd, const QString &download);

    QString appDir_, url_;
    RecordTrust trust_;
    CheckedRecord record_;
    QByteArray packageSignature_; // of an unsigned record
    std::function<void(const QString &)> afterCheck_;
    std::atomic<bool> cancelled_{false};
};

} // namespace ov
