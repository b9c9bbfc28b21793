#include "UpdateJob.h"

#include "AppDir.h"
#include "HttpClient.h"
#include "Launch.h"
#include "PackageSignature.h"
#include "ProfileFile.h"
#include "SafeFile.h"

#include <QFile>

#include <algorithm>

namespace ov {

UpdateState ReadUpdateState(const QString &appDir)
{
    return UpdateState{ProfileFile(appDir + QStringLiteral("SysInfo.tbk")).ReadString("System", "EdtionID", "1.0"),
                       ProfileFile(appDir + QStringLiteral("SysInfoNew.tbk")).ReadString("System", "CurEdtionID", "1.0")};
}

int RetryPauseMs(int attempt)
{
    return attempt >= 6 ? 30000 : std::min(30000, 1000 << std::max(0, attempt - 1));
}

TDownUpdateFile::TDownUpdateFile(QString url, std::function<void(const QByteArray &)> arrived)
    : url_(std::move(url)), arrived_(std::move(arrived))
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TDownUpdateFile::run()
{
    try {
        HttpOptions o;
        o.maxBytes = 1024 * 1024;
        arrived_(HttpGetBytes(url_, o));
    } catch (const HttpError &) {
        // no notes: the memo stays empty and the package download goes on
    }
}

TDownOrvane::TDownOrvane(QString appDir, QString url, QByteArray publicKey)
    : appDir_(std::move(appDir)), url_(std::move(url)), publicKey_(std::move(publicKey))
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

bool TDownOrvane::Download()
{
    const QString download = appDir_ + ProgramFile("OrvaneNew") + QStringLiteral(".rar");
    for (int attempt = 0; !cancelled_; ++attempt) {
        if (attempt > 0) {
            // a missing package must not be asked for in a tight loop
            for (int waited = 0; waited < RetryPauseMs(attempt) && !cancelled_; waited += 50)
                QThread::msleep(50);
            if (cancelled_)
                break;
        }
        emit Progress(0);
        try {
            StreamFile file(download);
            qint64 received = 0;
            HttpOptions o;
            o.abort = &cancelled_;
            HttpGet(url_, [&](const char *data, size_t n) {
                received += static_cast<qint64>(n);
                emit Progress(received);
                return file.Write(data, n);
            }, o);
            file.Finish();
            file.Keep();
            return true;
        } catch (const std::exception &) {
            // the partial file went with `file`; the next attempt starts from the first byte
        }
    }
    return false;
}

void TDownOrvane::run()
{
    if (!Download())
        return;
    try {
        Install();
    } catch (const std::exception &e) {
        emit Failed(QString::fromUtf8(e.what()));
    }
}

void TDownOrvane::Install()
{
    const QString download = appDir_ + ProgramFile("OrvaneNew") + QStringLiteral(".rar");
    const QString package = appDir_ + ProgramFile("OrvaneNew");
    QFile in(download);
    const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    in.close();
    const QByteArray signature =
        ProfileFile(appDir_ + QStringLiteral("SysInfoNew.tbk")).ReadString("System", "CurPackageSig", "");
    if (cancelled_ || !VerifyPackage(bytes, signature, publicKey_)) {
        QFile::remove(download);
        if (!cancelled_)
            emit Failed(QString::fromUtf16(u"新版本安装包未通过校验，已删除，没有安装。"));
        return;
    }
    RenameOver(download, package);
    QFile::setPermissions(package, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                       | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    if (!StartProgram(package)) {
        emit Failed(QString::fromUtf16(u"无法启动新版本安装包。"));
        return;
    }
    // the edition counts as installed only once its package runs
    const QByteArray edition =
        ProfileFile(appDir_ + QStringLiteral("SysInfoNew.tbk")).ReadString("System", "CurEdtionID", "1.0");
    ProfileFile(appDir_ + QStringLiteral("SysInfo.tbk")).WriteString("System", "EdtionID", edition);
    emit Installed();
}

} // namespace ov
