#pragma once
// The background downloads that keep the data files current. Each fetches one file into its download
// name beside the final file, checks that it arrived whole (and, for the database, that it is one),
// and only then puts it in place with a rename, so a reader never meets half a file and a failure
// leaves the old one. A halted download touches nothing afterwards.

#include "directory/Database.h"
#include "platform/TransferLimits.h"
#include "settings/VersionRecord.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

namespace ov {

// The name before the first ".rar" ("SysInfoNew.tbk.rar" gives "SysInfoNew.tbk").
QString StripRarSuffix(const QString &name);

// Server paths, sent exactly as written.
inline constexpr const char *kConfigFilePath = "/zediziduzi/update/SysInfoNew.tbk.rar";
inline constexpr const char *kConfigSignaturePath = "/zediziduzi/update/SysInfoNew.tbk.rar.sig";
inline constexpr const char *kFriendLinkPath = "/zediziDuzi/update/FriendLink.flk.rar";
inline constexpr const char *kOldDataPath = "/zediziDuzi/update/Orvane.dat.rar";

class DownloadThread : public QThread {
    Q_OBJECT
public:
    // Ends the transfer at once; the thread then changes no file and reports nothing.
    void Halt() { halted_ = true; }

protected:
    struct Job {
        TransferKind kind = TransferKind::VersionRecord;
        QString url;
        QString downloadFile;              // the server name in the application folder
        QString finalFile;
        bool keepDownload = false;         // the hot file's ".bak" stays
        // Its file's folder is a subfolder of the data folder ("data"), made again when lost. The data
        // folder itself is never made: taken away, it was moved or deleted on purpose.
        bool inSubfolder = false;
        // Size and hash the download must have: set for every file a signed record names, and a
        // signed record that names no such file lets none arrive (`expected` stays empty).
        bool verified = false;
        std::optional<AnnouncedFile> expected;
        std::function<bool(const QString &)> check; // for the arrived download; null: arriving whole is enough
        std::function<void()> beforeReplace; // may throw, and then nothing is replaced
        // Right after the replacement, for a file that must follow it; throws having undone the replacement.
        std::function<void()> completeReplace;
        std::function<void()> afterReplace;
    };

    DownloadThread();
    // Runs the job; calls `arrived` after the replacement, `failed` with its cause when the job fails
    // (not when halted).
    void RunJob(const Job &job, const std::function<void()> &arrived, const std::function<void(UpdateCause)> &failed);

    std::atomic<bool> halted_{false};
    // Why a download that arrived was refused; a job's check may name a cause of its own.
    UpdateCause refusal_ = UpdateCause::BadSignature;
};

// "SysInfoNew.tbk" and its detached signature from the update server. The record arrives only when it
// passes its check (a record, signed unless unsigned ones are allowed, not older than the last); its
// signature is kept beside it as "SysInfoNew.tbk.sig" for the updater. The signature waits under a name
// of its own until the record is in place and then follows it; should it not, the record goes again,
// so the folder never holds a record beside another record's signature.
class TDownConfigFile : public DownloadThread {
    Q_OBJECT
public:
    TDownConfigFile(const QString &appDir, const QString &updateServer, RecordTrust trust,
                    std::function<void(const CheckedRecord &)> arrived, std::function<void(UpdateCause)> failed);

private:
    void run() override;
    bool CheckRecord(const QString &download);
    void PlaceSignature();
    Job job_;
    QString signatureUrl_, appDir_, signatureFile_, waitingSignature_;
    RecordTrust trust_;
    CheckedRecord checked_;
    std::function<void(const CheckedRecord &)> arrived_;
    std::function<void(UpdateCause)> failed_;
};

// "FriendLink.flk" from the update server; `failed`, with its cause, lets the installed file be used instead.
class TDownFriendLink : public DownloadThread {
    Q_OBJECT
public:
    TDownFriendLink(const QString &appDir, const QString &updateServer, const CheckedRecord &record,
                    std::function<void()> arrived, std::function<void(UpdateCause)> failed);

private:
    void run() override;
    Job job_;
    std::function<void()> arrived_;
    std::function<void(UpdateCause)> failed_;
};

// "data/Orvane.dat" from the update server. `quiesce` runs before the exchange and returns once no
// count refresh can touch the database, or once the download is halted; the connection is closed
// around the rename. `failed` has the cause of a download that did not arrive.
class TDownOldData : public DownloadThread {
    Q_OBJECT
public:
    TDownOldData(const QString &appDir, const QString &updateServer, const CheckedRecord &record, TDM &db,
                 std::function<void(const std::atomic<bool> &halted)> quiesce, std::function<void()> arrived,
                 std::function<void(UpdateCause)> failed);

private:
    void run() override;
    Job job_;
    std::function<void()> arrived_;
    std::function<void(UpdateCause)> failed_;
};

// The publisher's home page, saved as "HotFile.tbk" (its first copy "HotFile.tbk.bak" stays).
class TDownHotFile : public DownloadThread {
    Q_OBJECT
public:
    TDownHotFile(const QString &appDir, const QString &webSite);

private:
    void run() override;
    Job job_;
};

} // namespace ov
