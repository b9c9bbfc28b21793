#include "Downloads.h"

#include "HttpClient.h"
#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ov {

QString StripRarSuffix(const QString &name)
{
    const qsizetype at = name.indexOf(QStringLiteral(".rar"));
    return at < 0 ? name : name.left(at);
}

DownloadThread::DownloadThread()
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void DownloadThread::RunJob(const Job &job, const std::function<void()> &arrived, const std::function<void()> &failed)
{
    bool replaced = false;
    try {
        HttpOptions options;
        options.abort = &halted_;
        QDir().mkpath(QFileInfo(job.downloadFile).path()); // a lost "data" folder comes back with its file
        {
            // a download whose file stays is received under a third name, so a failure leaves it as it was
            const QString receiving = job.keepDownload ? job.downloadFile + QStringLiteral(".part") : job.downloadFile;
            StreamFile download(receiving);
            HttpGet(job.url, [&download](const char *data, size_t n) { return download.Write(data, n); }, options);
            download.Finish();
            if (halted_ || (job.check && !job.check(receiving)))
                throw HttpError("the download did not pass its check");
            if (job.beforeReplace)
                job.beforeReplace();
            try {
                if (job.keepDownload) {
                    QFile in(receiving);
                    if (!in.open(QIODevice::ReadOnly))
                        throw SafeFileError("cannot read the download");
                    const QByteArray body = in.readAll();
                    ReplaceFile(job.downloadFile, body);
                    ReplaceFile(job.finalFile, body);
                } else {
                    RenameOver(receiving, job.finalFile);
                    download.Keep(); // renamed away: nothing left to remove
                }
            } catch (...) {
                if (job.afterReplace)
                    job.afterReplace();
                throw;
            }
            if (job.afterReplace)
                job.afterReplace();
            replaced = true;
        }
    } catch (const std::exception &) {
        replaced = false;
    }
    if (halted_)
        return;
    if (replaced && arrived)
        arrived();
    else if (!replaced && failed)
        failed();
}

TDownConfigFile::TDownConfigFile(const QString &appDir, const QString &updateServer, std::function<void()> arrived,
                                 std::function<void()> failed)
    : arrived_(std::move(arrived)), failed_(std::move(failed))
{
    job_.url = updateServer + QLatin1String(kConfigFilePath);
    job_.downloadFile = appDir + QStringLiteral("SysInfoNew.tbk.rar");
    job_.finalFile = appDir + StripRarSuffix(QStringLiteral("SysInfoNew.tbk.rar"));
}

void TDownConfigFile::run() { RunJob(job_, arrived_, failed_); }

TDownFriendLink::TDownFriendLink(const QString &appDir, const QString &updateServer, std::function<void()> arrived,
                                 std::function<void()> failed)
    : arrived_(std::move(arrived)), failed_(std::move(failed))
{
    job_.url = updateServer + QLatin1String(kFriendLinkPath);
    job_.downloadFile = appDir + QStringLiteral("FriendLink.flk.rar");
    job_.finalFile = appDir + StripRarSuffix(QStringLiteral("FriendLink.flk.rar"));
}

void TDownFriendLink::run() { RunJob(job_, arrived_, failed_); }

TDownOldData::TDownOldData(const QString &appDir, const QString &updateServer, TDM &db, std::function<void()> quiesce,
                           std::function<void()> arrived)
    : arrived_(std::move(arrived))
{
    job_.url = updateServer + QLatin1String(kOldDataPath);
    job_.downloadFile = appDir + QStringLiteral("data/Orvane.dat.rar");
    job_.finalFile = appDir + QStringLiteral("data/") + StripRarSuffix(QStringLiteral("Orvane.dat.rar"));
    job_.check = &IsDirectoryFile; // an error page served as the database is no database
    job_.beforeReplace = [&db, quiesce = std::move(quiesce)] {
        quiesce();
        db.Close();
    };
    job_.afterReplace = [&db] { db.Reopen(); };
}

void TDownOldData::run() { RunJob(job_, arrived_, {}); }

TDownHotFile::TDownHotFile(const QString &appDir, const QString &webSite)
{
    job_.url = webSite + QLatin1Char('/');
    job_.downloadFile = appDir + QStringLiteral("HotFile.tbk.bak");
    job_.finalFile = appDir + QStringLiteral("HotFile.tbk");
    job_.keepDownload = true;
}

void TDownHotFile::run() { RunJob(job_, {}, {}); }

} // namespace ov
