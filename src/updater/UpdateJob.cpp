#include "updater/UpdateJob.h"

#include "platform/HttpClient.h"
#include "platform/Launch.h"
#include "platform/Log.h"
#include "platform/TransferLimits.h"
#include "settings/AppDir.h"
#include "settings/GlobalOption.h"
#include "settings/ProfileFile.h"
#include "settings/SafeFile.h"
#include "settings/Signature.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <algorithm>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov {

int UpdateState::Compare() const
{
    return CompareEditions(published, installed);
}

CheckedRecord CheckPublishedRecord(const QString &appDir, const ServerConfig &servers)
{
    // a signature a check left waiting is taken where it stands: the records are the program's to place
    const RecordTrust trust = TrustNow(servers, appDir);
    const RecordFiles files = ReadPublishedRecord(appDir, LimitOf(TransferKind::VersionRecord).maxBytes, trust.publicKey);
    return CheckVersionRecord(files.record, files.signature, trust);
}

UpdateState StateOf(const QString &appDir, const CheckedRecord &record)
{
    return UpdateState{InstalledEdition(appDir), record.published.CurEdtionID};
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
        arrived_(HttpGetBytes(url_, OptionsFor(TransferKind::ReleaseNotes, &cancelled_)));
    } catch (const HttpError &) {
        // no notes: the memo stays empty and the package download goes on
    }
}

namespace {

QString PackageFilePattern()
{
    return ProgramFile("OrvaneNew") + QStringLiteral(".XXXXXX");
}

// The package's own file: created exclusively (no other process can have it open or have put it
// there) and readable by the user alone. Its name goes as soon as the file is done with; the package
// runs from the open file, never from a name.
class OwnFile {
public:
    explicit OwnFile(const QString &folder)
    {
        QByteArray name = QFile::encodeName(folder + PackageFilePattern());
        fd_ = ::mkostemp(name.data(), O_CLOEXEC); // O_EXCL, mode 0600
        if (fd_ < 0)
            throw FileError(QStringLiteral("cannot create"), QFile::decodeName(name), errno);
        path_ = QFile::decodeName(name);
    }
    ~OwnFile()
    {
        ::close(fd_);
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

private:
    int fd_ = -1;
    QString path_;
};

} // namespace

void RemoveStalePackageFiles(const QString &appDir)
{
    const QString pattern = PackageFilePattern();
    const QString prefix = pattern.left(pattern.size() - 6);
    for (const QString &name : QDir(appDir).entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::System | QDir::Hidden)) {
        // unlinks a planted link itself, never what it points at
        if (::unlink(QFile::encodeName(appDir + name).constData()) != 0)
            qCWarning(lcUpdater) << "a package left by an earlier run cannot be removed:" << name;
    }
}

TDownOrvane::TDownOrvane(QString appDir, QString url, ServerConfig servers, std::optional<CheckedRecord> checked)
    : appDir_(std::move(appDir)), url_(std::move(url)), servers_(std::move(servers)), given_(std::move(checked))
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

namespace {

QString NotInstalled(UpdateCause cause)
{
    return CauseText(cause) + QString::fromUtf16(u"，没有安装新版本。");
}

} // namespace

bool TDownOrvane::Download(int fd, const QString &name, qint64 maxBytes)
{
    UpdateCause cause = UpdateCause::Unreachable;
    for (int attempt = 0; attempt < attempts_ && !cancelled_; ++attempt) {
        if (attempt > 0) {
            // a missing package must not be asked for in a tight loop
            for (int waited = 0; waited < RetryPauseMs(attempt) && !cancelled_; waited += 50)
                QThread::msleep(50);
            if (cancelled_)
                break;
        }
        emit Progress(0);
        int unwritten = 0; // why the disk refused a piece: the transfer ended for that, not for the server
        try {
            // every attempt starts from the first byte
            if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
                throw FileError(QStringLiteral("cannot rewrite"), name, errno);
            qint64 received = 0;
            HttpOptions o = OptionsFor(TransferKind::Package, &cancelled_);
            o.maxBytes = std::min(o.maxBytes, maxBytes);
            try {
                HttpGet(url_, [&](const char *data, size_t n) {
                    received += static_cast<qint64>(n);
                    emit Progress(received);
                    if (WriteAll(fd, data, n))
                        return true;
                    unwritten = errno ? errno : EIO;
                    return false;
                }, o);
            } catch (const HttpError &) {
                if (unwritten)
                    throw FileError(QStringLiteral("cannot write"), name, unwritten);
                throw;
            }
            if (::fsync(fd) != 0)
                throw FileError(QStringLiteral("cannot write"), name, errno);
            return true;
        } catch (const std::exception &e) {
            // tried again from the start; meanwhile the user sees why, and a full disk gets its space back
            qCWarning(lcUpdater) << "the package download failed:" << e.what();
            if (::ftruncate(fd, 0) != 0)
                qCWarning(lcUpdater) << "cannot empty" << name;
            cause = CauseOfFailure(e, UpdateCause::Unreachable);
            if (!cancelled_ && attempt + 1 < attempts_)
                emit Trouble(CauseText(cause));
        }
    }
    if (!cancelled_) {
        qCWarning(lcUpdater) << "the package download was given up after" << attempts_ << "attempts";
        Fail(NotInstalled(cause));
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
        const auto expected = record_.Announced(packaged_ ? kAnnouncedDeb : kAnnouncedPackage);
        return expected && bytes.size() == expected->size && Sha256Hex(bytes) == expected->sha256;
    }
    return VerifySignature(bytes.readAll(), record_.published.CurPackageSig, servers_.publicKey);
}

void TDownOrvane::run()
{
    Work();
    if (!failure_.isEmpty())
        emit Failed(failure_);
}

void TDownOrvane::Fail(const QString &why)
{
    if (failure_.isEmpty())
        failure_ = why;
}

void TDownOrvane::Work()
{
    try {
        record_ = given_ ? *given_ : CheckPublishedRecord(appDir_, servers_);
        // a .deb is taken only as a signed record announces it: the package tools run it as root
        const char *announced = packaged_ ? kAnnouncedDeb : kAnnouncedPackage;
        if (!record_.Accepted() || (packaged_ && !record_.isSigned) || (record_.isSigned && !record_.Announced(announced))) {
            qCWarning(lcUpdater) << "the version record was refused:"
                                 << (record_.Accepted() ? "unsigned, or no announcement of the package" : VerdictName(record_.verdict));
            Fail(NotInstalled(CauseOf(record_.verdict)));
            return;
        }
        const QByteArray &edition = record_.published.CurEdtionID;
        if (StateOf(appDir_, record_).Compare() <= 0) {
            qCWarning(lcUpdater) << "edition" << edition << "is not newer than the installed one";
            Fail(NotInstalled(UpdateCause::OlderEdition));
            return;
        }
        const qint64 maxBytes = record_.isSigned ? record_.Announced(announced)->size : LimitOf(TransferKind::Package).maxBytes;
        if (packaged_) {
            HandOverChecked(CreateHandOverFile(appDir_, edition), maxBytes);
            return;
        }
        OwnFile download(appDir_);
        if (!Download(download.Fd(), download.Path(), maxBytes))
            return;
        if (cancelled_)
            return;
        if (!Checked(download.Fd())) {
            qCWarning(lcUpdater) << "the package does not match the record; removed";
            Fail(NotInstalled(UpdateCause::BadSignature));
            return;
        }
        download.ReopenReadOnly();
        if (::fchmod(download.Fd(), 0700) != 0)
            throw SafeFileError("cannot make the package executable");
        if (afterCheck_)
            afterCheck_(download.Path());
        Start(download.Fd());
    } catch (const std::exception &e) {
        qCWarning(lcUpdater) << "the update failed:" << e.what();
        Fail(NotInstalled(UpdateCause::LocalFiles));
    }
}

// What runs is the descriptor that was checked: no name lies between the check and the start.
void TDownOrvane::Start(int fd)
{
    if (!StartOpenProgram(fd, appDir_)) {
        qCWarning(lcUpdater) << "the package could not be started";
        Fail(QString::fromUtf16(u"无法启动新版本安装包。"));
        return;
    }
    // the edition counts as installed only once its package runs
    Record();
    emit Installed();
}

void TDownOrvane::Record()
{
    // The package runs already: a record the disk refuses fails no update. It is logged, and the next
    // start offers the edition again.
    try {
        KeepInstalledEdition(appDir_, record_.published.CurEdtionID);
        if (record_.isSigned)
            KeepRecordIssued(appDir_, record_.issued);
    } catch (const std::exception &e) {
        qCWarning(lcUpdater) << "the installed edition cannot be recorded:" << LogText(e).c_str();
    }
}

void TDownOrvane::HandOverChecked(HandOverFile file, qint64 maxBytes)
{
    bool kept = false;
    const auto close = qScopeGuard([&] {
        ::close(file.fd);
        if (!kept)
            DiscardHandOver(file);
    });
    if (!Download(file.fd, file.path, maxBytes) || cancelled_)
        return;
    if (!Checked(file.fd)) {
        qCWarning(lcUpdater) << "the .deb does not match the record; removed";
        Fail(NotInstalled(UpdateCause::BadSignature));
        return;
    }
    // read-only from here on, for the installer that reads it by name
    if (::fchmod(file.fd, 0400) != 0)
        throw SafeFileError("cannot make the package read-only");
    kept = true;
    if (afterCheck_)
        afterCheck_(file.path);
    const std::optional<PackageInstaller> took = HandOver(installers_, file.path, cancelled_);
    if (!took) {
        if (!cancelled_)
            Fail(HowToInstall(file.path));
        return;
    }
    // What the desktop's installer does with it is the user's to decide. The edition is recorded all
    // the same, so that a declined install is not offered again at every start; the next edition is.
    Record();
    emit Installed();
}

} // namespace ov
