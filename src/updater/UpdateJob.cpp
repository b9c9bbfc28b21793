#include "UpdateJob.h"

#include "AppDir.h"
#include "HttpClient.h"
#include "Launch.h"
#include "GlobalOption.h"
#include "ProfileFile.h"
#include "SafeFile.h"
#include "Signature.h"
#include "TransferLimits.h"

#include <QFile>

#include <algorithm>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
        arrived_(HttpGetBytes(url_, OptionsFor(TransferKind::ReleaseNotes)));
    } catch (const HttpError &) {
        // no notes: the memo stays empty and the package download goes on
    }
}

namespace {

// The package's own file beside its final name: created exclusively (no other process can have it
// open or have put it there) and readable by the user alone; removed unless it was installed.
class OwnFile {
public:
    explicit OwnFile(const QString &folder)
    {
        QByteArray name = QFile::encodeName(folder + ProgramFile("OrvaneNew")) + ".XXXXXX";
        fd_ = ::mkostemp(name.data(), O_CLOEXEC); // O_EXCL, mode 0600
        if (fd_ < 0)
            throw SafeFileError("cannot create the package file");
        path_ = QFile::decodeName(name);
    }
    ~OwnFile()
    {
        ::close(fd_);
        if (!installed_)
            ::unlink(QFile::encodeName(path_).constData());
    }
    OwnFile(const OwnFile &) = delete;
    OwnFile &operator=(const OwnFile &) = delete;
    int Fd() const { return fd_; }
    const QString &Path() const { return path_; }
    // The same file, open for reading only from now on: a file open for writing cannot be started.
    void ReopenReadOnly()
    {
        const int reading = ::open(QByteArray("/proc/self/fd/" + QByteArray::number(fd_)).constData(), O_RDONLY | O_CLOEXEC);
        if (reading < 0)
            throw SafeFileError("cannot reopen the package file");
        ::close(fd_);
        fd_ = reading;
    }
    void Installed() { installed_ = true; }

private:
    int fd_ = -1;
    QString path_;
    bool installed_ = false;
};

} // namespace

TDownOrvane::TDownOrvane(QString appDir, QString url, QByteArray publicKey, bool allowUnsigned)
    : appDir_(std::move(appDir)), url_(std::move(url)), trust_{std::move(publicKey), allowUnsigned, 0}
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

bool TDownOrvane::Download(int fd, qint64 maxBytes)
{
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
            // every attempt starts from the first byte
            if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
                throw SafeFileError("cannot rewrite the package file");
            qint64 received = 0;
            HttpOptions o = OptionsFor(TransferKind::Package, &cancelled_);
            o.maxBytes = std::min(o.maxBytes, maxBytes);
            HttpGet(url_, [&](const char *data, size_t n) {
                received += static_cast<qint64>(n);
                emit Progress(received);
                return WriteAll(fd, data, n);
            }, o);
            if (::fsync(fd) != 0)
                throw SafeFileError("cannot write the package file");
            return true;
        } catch (const std::exception &) {
            // tried again from the start
        }
    }
    return false;
}

// Reads the bytes back through the same descriptor that wrote them.
bool TDownOrvane::Checked(int fd) const
{
    QFile bytes;
    if (::lseek(fd, 0, SEEK_SET) != 0 || !bytes.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return false;
    if (record_.isSigned) {
        const auto expected = record_.Announced(kAnnouncedPackage);
        return expected && bytes.size() == expected->size && Sha256Hex(bytes) == expected->sha256;
    }
    return VerifySignature(bytes.readAll(), packageSignature_, trust_.publicKey);
}

void TDownOrvane::run()
{
    try {
        QFile recordFile(appDir_ + QStringLiteral("SysInfoNew.tbk")), signatureFile(appDir_ + QStringLiteral("SysInfoNew.tbk.sig"));
        const QByteArray record = recordFile.open(QIODevice::ReadOnly) ? recordFile.read(LimitOf(TransferKind::VersionRecord).maxBytes) : QByteArray();
        const QByteArray signature = signatureFile.open(QIODevice::ReadOnly) ? signatureFile.read(1024).trimmed() : QByteArray();
        trust_.lastIssued = LastRecordIssued(appDir_);
        record_ = CheckVersionRecord(record, signature, trust_);
        if (!record_.Accepted() || (record_.isSigned && !record_.Announced(kAnnouncedPackage))) {
            emit Failed(QString::fromUtf16(u"版本记录未通过校验，没有下载新版本。"));
            return;
        }
        packageSignature_ = ProfileValue(record, "System", "CurPackageSig").value_or(QByteArray());
        const qint64 maxBytes = record_.isSigned ? record_.Announced(kAnnouncedPackage)->size : LimitOf(TransferKind::Package).maxBytes;
        OwnFile download(appDir_);
        if (!Download(download.Fd(), maxBytes))
            return;
        if (cancelled_)
            return;
        if (!Checked(download.Fd())) {
            emit Failed(QString::fromUtf16(u"新版本安装包未通过校验，已删除，没有安装。"));
            return;
        }
        download.ReopenReadOnly();
        if (afterCheck_)
            afterCheck_(download.Path());
        Install(download.Fd(), download.Path());
        download.Installed();
    } catch (const std::exception &e) {
        emit Failed(QString::fromUtf8(e.what()));
    }
}

void TDownOrvane::Install(int fd, const QString &download)
{
    const QString package = appDir_ + ProgramFile("OrvaneNew");
    if (::fchmod(fd, 0755) != 0)
        throw SafeFileError("cannot make the package executable");
    RenameOver(download, package);
    // what is started must be the file that was checked, not one put in its place meanwhile
    struct stat checked {}, named {};
    if (::fstat(fd, &checked) != 0 || ::stat(QFile::encodeName(package).constData(), &named) != 0
        || checked.st_dev != named.st_dev || checked.st_ino != named.st_ino) {
        throw SafeFileError(QString::fromUtf16(u"新版本安装包在校验后被替换，没有启动。").toStdString());
    }
    if (!StartProgram(package)) {
        emit Failed(QString::fromUtf16(u"无法启动新版本安装包。"));
        return;
    }
    // the edition counts as installed only once its package runs
    const QByteArray edition =
        ProfileFile(appDir_ + QStringLiteral("SysInfoNew.tbk")).ReadString("System", "CurEdtionID", "1.0");
    ProfileFile(appDir_ + QStringLiteral("SysInfo.tbk")).WriteString("System", "EdtionID", edition);
    if (record_.isSigned)
        KeepRecordIssued(appDir_, record_.issued);
    emit Installed();
}

} // namespace ov
