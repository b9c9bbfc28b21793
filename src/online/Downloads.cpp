#include "online/Downloads.h"

#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "settings/SafeFile.h"
#include "settings/Signature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace ov {
namespace {

// A check ended between placing the record and its signature left the signature waiting: when it is
// the record's own, it follows the record now, as the check would have done.
void FinishPlacing(const QString &appDir, const QByteArray &publicKey)
{
    bool waiting = false;
    ReadPublishedRecord(appDir, LimitOf(TransferKind::VersionRecord).maxBytes, publicKey, &waiting);
    if (!waiting)
        return;
    try {
        RenameOver(WaitingSignatureFile(appDir), PublishedSignatureFile(appDir));
    } catch (const SafeFileError &e) {
        qCWarning(lcOnline) << "the version record's signature cannot follow it:" << e.what();
    }
}

} // namespace

QString StripRarSuffix(const QString &name)
{
    const qsizetype at = name.indexOf(QStringLiteral(".rar"));
    return at < 0 ? name : name.left(at);
}

DownloadThread::DownloadThread()
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void DownloadThread::RunJob(const Job &job, const std::function<void()> &arrived, const std::function<void(UpdateCause)> &failed)
{
    bool replaced = false, unwritten = false;
    UpdateCause cause = UpdateCause::Unreachable;
    try {
        if (job.verified && !job.expected)
            throw std::runtime_error("the signed record does not name this file");
        HttpOptions options = OptionsFor(job.kind, &halted_);
        if (job.expected) // a longer body is no longer the announced file
            options.maxBytes = std::min(options.maxBytes, job.expected->size);
        if (job.inSubfolder)
            QDir().mkdir(QFileInfo(job.downloadFile).path()); // a lost "data" folder comes back with its file
        {
            // a download whose file stays is received under a third name, so a failure leaves it as it was
            const QString receiving = job.keepDownload ? job.downloadFile + QStringLiteral(".part") : job.downloadFile;
            StreamFile download(receiving);
            try {
                HttpGet(job.url, [&](const char *data, size_t n) {
                    unwritten = !download.Write(data, n);
                    return !unwritten;
                }, options);
            } catch (const HttpError &) {
                if (unwritten) // our file stopped the transfer: that, and which file, is what went wrong
                    download.ThrowWriteError();
                throw;
            }
            download.Finish();
            if (halted_ || (job.expected && !MatchesAnnouncement(receiving, *job.expected)) || (job.check && !job.check(receiving)))
                throw std::runtime_error("the download did not pass its check");
            if (job.beforeReplace)
                job.beforeReplace();
            try {
                if (job.keepDownload)
                    LinkOver(receiving, job.downloadFile);
                RenameOver(receiving, job.finalFile);
                download.Keep(); // renamed away: nothing left to remove
                if (job.completeReplace)
                    job.completeReplace();
            } catch (...) {
                if (job.afterReplace)
                    job.afterReplace();
                throw;
            }
            if (job.afterReplace)
                job.afterReplace();
            replaced = true;
        }
    } catch (const std::exception &e) {
        replaced = false;
        cause = CauseOfFailure(e, refusal_);
        if (!halted_)
            qCWarning(lcOnline) << "download of" << job.url << "failed:" << e.what();
    }
    if (halted_)
        return;
    if (replaced && arrived)
        arrived();
    else if (!replaced && failed)
        failed(cause);
}

TDownConfigFile::TDownConfigFile(const QString &appDir, const QString &updateServer, RecordTrust trust,
                                 std::function<void(const CheckedRecord &)> arrived, std::function<void(UpdateCause)> failed)
    : signatureUrl_(updateServer + QLatin1String(kConfigSignaturePath)),
      appDir_(appDir), signatureFile_(PublishedSignatureFile(appDir)), waitingSignature_(WaitingSignatureFile(appDir)),
      trust_(std::move(trust)), arrived_(std::move(arrived)),
      failed_(std::move(failed))
{
    job_.kind = TransferKind::VersionRecord;
    job_.url = updateServer + QLatin1String(kConfigFilePath);
    job_.finalFile = PublishedRecordFile(appDir);
    job_.downloadFile = job_.finalFile + QStringLiteral(".rar");
    job_.check = [this](const QString &download) { return CheckRecord(download); };
    job_.completeReplace = [this] { PlaceSignature(); };
}

// Runs on this thread, so neither the record nor its signature is read on the user-interface thread.
bool TDownConfigFile::CheckRecord(const QString &download)
{
    QByteArray signature;
    try {
        signature = HttpGetBytes(signatureUrl_, OptionsFor(TransferKind::VersionRecord, &halted_)).trimmed();
    } catch (const HttpError &e) {
        // none published: only acceptable where unsigned records are
        qCInfo(lcOnline) << "no signature for the version record:" << e.what();
    }
    QFile record(download);
    if (halted_ || !record.open(QIODevice::ReadOnly))
        return false;
    checked_ = CheckVersionRecord(record.readAll(), signature, trust_);
    if (!checked_.Accepted()) {
        refusal_ = CauseOf(checked_.verdict);
        qCWarning(lcOnline) << "the version record was refused:" << VerdictName(checked_.verdict) << "- issued"
                            << checked_.issued << "expires" << checked_.expires << "now" << trust_.now;
        return false;
    }
    // the updater checks the record again, so its signature is to stay beside it
    if (checked_.isSigned)
        ReplaceFile(waitingSignature_, signature);
    return true;
}

void TDownConfigFile::PlaceSignature()
{
    try {
        if (checked_.isSigned)
            RenameOver(waitingSignature_, signatureFile_);
        else if (!QFile::remove(signatureFile_) && QFile::exists(signatureFile_))
            throw SafeFileError(QStringLiteral("cannot remove %1").arg(signatureFile_).toStdString());
    } catch (...) {
        // the previous record's signature would call this one forged: no record until the next check
        QFile::remove(job_.finalFile);
        throw;
    }
}

void TDownConfigFile::run()
{
    FinishPlacing(appDir_, trust_.publicKey);
    RunJob(job_, [this] { arrived_(checked_); }, failed_);
    QFile::remove(waitingSignature_); // left by a record that did not take its place
}

TDownFriendLink::TDownFriendLink(const QString &appDir, const QString &updateServer, const CheckedRecord &record,
                                 std::function<void()> arrived, std::function<void(UpdateCause)> failed)
    : arrived_(std::move(arrived)), failed_(std::move(failed))
{
    job_.kind = TransferKind::FriendLinks;
    job_.verified = record.isSigned;
    job_.expected = record.Announced(kAnnouncedFriendLinks);
    job_.url = updateServer + QLatin1String(kFriendLinkPath);
    job_.downloadFile = appDir + QStringLiteral("FriendLink.flk.rar");
    job_.finalFile = appDir + StripRarSuffix(QStringLiteral("FriendLink.flk.rar"));
}

void TDownFriendLink::run()
{
    RunJob(job_, arrived_, failed_);
}

TDownOldData::TDownOldData(const QString &appDir, const QString &updateServer, const CheckedRecord &record, TDM &db,
                           std::function<void(const std::atomic<bool> &halted)> quiesce, std::function<void()> arrived,
                           std::function<void(UpdateCause)> failed)
    : arrived_(std::move(arrived)), failed_(std::move(failed))
{
    job_.kind = TransferKind::Directory;
    job_.verified = record.isSigned;
    job_.expected = record.Announced(kAnnouncedDirectory);
    job_.url = updateServer + QLatin1String(kOldDataPath);
    job_.downloadFile = appDir + QStringLiteral("data/Orvane.dat.rar");
    job_.inSubfolder = true;
    job_.finalFile = appDir + QStringLiteral("data/") + StripRarSuffix(QStringLiteral("Orvane.dat.rar"));
    job_.check = &IsDirectoryFile; // an error page served as the database is no database
    job_.beforeReplace = [this, &db, quiesce = std::move(quiesce)] {
        quiesce(halted_);
        if (halted_)
            throw std::runtime_error("halted before the exchange");
        db.Close();
    };
    job_.afterReplace = [&db] { db.Reopen(); };
}

void TDownOldData::run() { RunJob(job_, arrived_, failed_); }

TDownHotFile::TDownHotFile(const QString &appDir, const QString &webSite)
{
    job_.kind = TransferKind::HotFile;
    job_.url = webSite + QLatin1Char('/');
    job_.downloadFile = appDir + QStringLiteral("HotFile.tbk.bak");
    job_.finalFile = appDir + QStringLiteral("HotFile.tbk");
    job_.keepDownload = true;
}

void TDownHotFile::run() { RunJob(job_, {}, {}); }

} // namespace ov
