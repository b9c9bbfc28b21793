#pragma once
// What OrvaneUpdate does besides showing its window: compare the editions, fetch the notes, and fetch,
// check, install and start the new edition's package.

#include "settings/Servers.h"
#include "settings/VersionRecord.h"
#include "updater/PackageHandOver.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <optional>

namespace ov {

inline constexpr const char *kPackagePath = "/zediziduzi/update/OrvaneNew.exe.rar";
inline constexpr const char *kNotesPath = "/zediziduzi/update/updatefile.txt";

// The downloaded version record and its signature as they lie in `appDir`, read once and checked
// against what this program trusts now. Everything that follows works from what it returns.
CheckedRecord CheckPublishedRecord(const QString &appDir, const ServerConfig &servers);

// The two editions (default "1.0"), ordered as dotted numbers: the installed one, and the one `record`
// publishes.
struct UpdateState {
    QByteArray installed, published;
    // Positive when the published edition is newer, 0 when it is the installed one.
    int Compare() const;
};
UpdateState StateOf(const QString &appDir, const CheckedRecord &record);

// Removes package files an updater that was killed left in `appDir`. Only an updater that holds its
// lock may call it, so none of them is in use.
void RemoveStalePackageFiles(const QString &appDir);

// Pause before download attempt `attempt` (counted from 1 for the first retry): 1 s, doubling, at most 30 s.
int RetryPauseMs(int attempt);
// How many times the package is asked for before the update gives up and says why.
inline constexpr int kPackageAttempts = 5;

// Fetches the notes as text.
class TDownUpdateFile : public QThread {
    Q_OBJECT
public:
    TDownUpdateFile(QString url, std::function<void(const QByteArray &)> arrived);
    void Cancel() { cancelled_ = true; }

private:
    void run() override;
    QString url_;
    std::function<void(const QByteArray &)> arrived_;
    std::atomic<bool> cancelled_{false};
};

// Checks the version record (its signature, unless unsigned records are allowed, its issue and expiry
// times, and that it publishes a newer edition), then fetches the package until it arrives into a file
// of its own, created exclusively and readable by the user alone. Only when those bytes match the
// record's size and hash (or, for an unsigned record, carry a valid package signature) are those same
// bytes started, through the open file, and the new edition recorded. The file's name is removed in
// any case. Any failure ends the job with a message that names its cause.
class TDownOrvane : public QThread {
    Q_OBJECT
public:
    // `checked`: the record as the caller checked it; none: the job reads and checks it itself, once.
    TDownOrvane(QString appDir, QString url, ServerConfig servers, std::optional<CheckedRecord> checked = std::nullopt);
    // Ends the job at the next chance; nothing more is written or started.
    void Cancel() { cancelled_ = true; }
    // Called with the checked file's name after its last check, just before its start; for tests that
    // change what lies on disk there.
    void SetAfterCheck(std::function<void(const QString &)> afterCheck) { afterCheck_ = std::move(afterCheck); }
    // For an installed Orvane: the URL is the .deb's, which the signed record must announce ("Deb");
    // once checked it goes to the first of `installers` that takes it, and nothing is started.
    void HandOverTo(QList<PackageInstaller> installers) { installers_ = std::move(installers); packaged_ = true; }
    // Fewer attempts than kPackageAttempts, for tests that must not wait through every pause.
    void SetAttempts(int attempts) { attempts_ = attempts; }

signals:
    void Progress(qint64 bytes);   // bytes of the current attempt so far
    void Installed();              // started and recorded: the updater's work is done
    void Failed(const QString &why); // once nothing of the attempt is left behind
    void Trouble(const QString &why); // an attempt failed and is tried again; after the last, Failed

private:
    void run() override;
    void Work();
    // Why the update failed, said by run() once Work has cleaned up after itself; the first reason holds.
    void Fail(const QString &why);
    bool Download(int fd, const QString &name, qint64 maxBytes);
    bool Checked(int fd) const;
    void Start(int fd);
    void HandOverChecked(HandOverFile file, qint64 maxBytes);
    void Record();

    QString appDir_, url_;
    ServerConfig servers_;
    std::optional<CheckedRecord> given_;
    CheckedRecord record_;
    int attempts_ = kPackageAttempts;
    std::function<void(const QString &)> afterCheck_;
    QList<PackageInstaller> installers_;
    bool packaged_ = false;
    std::atomic<bool> cancelled_{false};
    QString failure_;
};

} // namespace ov
