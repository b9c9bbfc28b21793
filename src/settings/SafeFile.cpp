/*
 * Carries out the POSIX side of replacing files. Each write lands in a new file that is synced and
 * then renamed or linked over the old name, and the folder is synced afterwards, so a reader sees
 * either the old file or the new one whole. Failures become SafeFileError through Fail, which
 * reads errno at the moment of the throw, so callers that make other calls first save and restore
 * errno. FolderLock serializes a read-modify-replace cycle among cooperating writers. StreamFile
 * covers data written as it arrives, and its destructor removes the file unless Keep was called.
 */
#include "settings/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov {
namespace {

// Qt's encoding of a path into the bytes the system calls take.
QByteArray Native(const QString &path) { return QFile::encodeName(path); }

QByteArray FolderOf(const QString &path)
{
    // absolutePath resolves a relative name's folder against the current directory, so the lock
    // and the sync reach the folder that actually holds the file.
    return Native(QFileInfo(path).absolutePath());
}

// Syncs the directory entry so a finished rename survives a crash; a folder that cannot be opened
// is passed over without error.
void SyncFolder(const QString &path)
{
    int dfd = ::open(FolderOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// Formats errno as it stands at the throw, so it must follow the failing call directly or come
// after errno is put back.
[[noreturn]] void Fail(const QString &what, const QString &path)
{
    throw FileError(what, path, errno);
}

} // namespace

bool OutOfRoom(const std::exception &e)
{
    // dynamic_cast reaches the WriteTrouble side of SafeFileError or ProfileWriteError through a
    // reference to std::exception; any other exception gives false.
    const auto *trouble = dynamic_cast<const WriteTrouble *>(&e);
    return trouble && trouble->OutOfRoom();
}

bool IsOutOfRoom(int error)
{
    // ENOSPC is a full disk, EDQUOT an exhausted quota.
    return error == ENOSPC || error == EDQUOT;
}

SafeFileError FileError(const QString &what, const QString &path, int error)
{
    // For example, what "cannot write", path "/x/a.ini" and ENOSPC give "cannot write /x/a.ini: "
    // followed by the system's text for ENOSPC, flagged as out of room.
    return SafeFileError(QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))).toStdString(),
                         IsOutOfRoom(error));
}

FolderLock::FolderLock(const QString &path)
{
    // The lock is taken on the folder's descriptor, not the file's, because the file is replaced
    // by rename and a lock on the old inode would not cover the new one.
    fd_ = ::open(FolderOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        Fail(QStringLiteral("cannot open the folder of"), path);
    // flock blocks until the lock is free; a signal that interrupts it only restarts the wait.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            Fail(QStringLiteral("cannot lock the folder of"), path);
        }
    }
}

FolderLock::~FolderLock()
{
    ::close(fd_); // closing releases the lock
}

void RefuseReadOnly(const QString &path)
{
    struct stat st {};
    // Only the permission bits are tested, not access(), so root is refused as well; a path that
    // cannot be stat'ed, such as a file not yet made, passes.
    if (::stat(Native(path).constData(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        // Fail formats errno, so it is set here to produce the permission-denied text.
        errno = EACCES;
        Fail(QStringLiteral("read-only file"), path);
    }
}

void ReplaceFile(const QString &path, const QByteArray &data)
{
    // The temporary lies beside the target so the rename stays within one filesystem; mkstemp
    // replaces the six X's and creates the file with mode 0600.
    QByteArray tmpl = Native(path) + ".XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        Fail(QStringLiteral("cannot create a temporary file for"), path);
    struct stat st {};
    mode_t mode = 0;
    if (::stat(Native(path).constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is set back at once; a new file gets what
        // open with 0666 would give, e.g. mask 022 gives 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    const char *p = data.constData();
    qsizetype left = data.size();
    // The mode is set before any data is written, otherwise mkstemp's 0600 would stay on the
    // replacement.
    bool ok = ::fchmod(fd, mode) == 0;
    while (ok && left > 0) {
        ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, so the loop cannot spin forever.
        ok = n > 0;
        if (ok) {
            p += n;
            left -= n;
        }
    }
    ok = ok && ::fsync(fd) == 0;
    // errno is saved before close so that close cannot overwrite the cause of a failed write or
    // fsync.
    int saved = errno;
    // close runs even after a failure so the descriptor is not leaked.
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(tmpl.constData());
        errno = saved;
        Fail(QStringLiteral("cannot write"), path);
    }
    // rename replaces the old name in one step; on failure the temporary is removed so nothing is
    // left behind.
    if (::rename(tmpl.constData(), Native(path).constData()) != 0) {
        saved = errno;
        ::unlink(tmpl.constData());
        errno = saved;
        Fail(QStringLiteral("cannot replace"), path);
    }
    SyncFolder(path);
}

void RenameOver(const QString &from, const QString &to)
{
    if (::rename(Native(from).constData(), Native(to).constData()) != 0)
        Fail(QStringLiteral("cannot replace"), to);
    SyncFolder(to);
}

void LinkOver(const QString &from, const QString &to)
{
    // A stale ".link" from an earlier failed attempt is removed first, because link refuses an
    // existing name. The hard link is made under this side name and then renamed over `to`, so
    // `to` changes in one step.
    const QString link = to + QStringLiteral(".link");
    ::unlink(Native(link).constData());
    if (::link(Native(from).constData(), Native(link).constData()) != 0) {
        // a filesystem without hard links (FAT on a stick, some shares) gets a copy of the file instead
        if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK) {
            QFile file(from);
            if (!file.open(QIODevice::ReadOnly))
                Fail(QStringLiteral("cannot read"), from);
            const QByteArray data = file.readAll();
            // readAll reports no error by itself, so the device state is checked, and errno is set
            // to EIO to give Fail a cause to print.
            if (file.error() != QFileDevice::NoError) {
                errno = EIO;
                Fail(QStringLiteral("cannot read"), from);
            }
            ReplaceFile(to, data);
            return;
        }
        Fail(QStringLiteral("cannot link"), to);
    }
    // If the rename fails, the side name is removed and the exception passed on.
    try {
        RenameOver(link, to);
    } catch (...) {
        ::unlink(Native(link).constData());
        throw;
    }
}

StreamFile::StreamFile(const QString &path) : path_(path)
{
    // Whatever holds the name (a file a crash left, a link someone planted) goes, and the new file is
    // ours alone: created exclusively, never through a link.
    ::unlink(Native(path).constData());
    // O_EXCL with O_NOFOLLOW makes open fail rather than reuse a name that was recreated between
    // the unlink and here.
    fd_ = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0)
        Fail(QStringLiteral("cannot create"), path);
}

StreamFile::~StreamFile()
{
    // Finish sets fd_ to -1, so a finished stream is not closed twice; without Keep the file is
    // unlinked, so a stream abandoned by an exception leaves nothing.
    if (fd_ >= 0)
        ::close(fd_);
    if (!keep_)
        ::unlink(Native(path_).constData());
}

bool FolderTakesWrites(const QString &dir)
{
    // mkstemp makes a unique hidden name, so concurrent probes do not clash.
    QByteArray probe = Native(QDir(dir).filePath(QStringLiteral(".write-probe.XXXXXX")));
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return false;
    // A byte is written and synced because creating a file alone does not show that data and sync
    // succeed.
    const bool ok = WriteAll(fd, "1", 1) && ::fsync(fd) == 0;
    ::close(fd);
    ::unlink(probe.constData());
    return ok;
}

bool WriteAll(int fd, const char *data, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool StreamFile::Write(const char *data, size_t n)
{
    if (WriteAll(fd_, data, n))
        return true;
    // errno is kept so ThrowWriteError can report it later, after other calls may have changed it.
    writeError_ = errno;
    return false;
}

void StreamFile::ThrowWriteError() const
{
    errno = writeError_;
    Fail(QStringLiteral("cannot write"), path_);
}

void StreamFile::Finish()
{
    // Both fsync and close are attempted, and fd_ cleared, before any throw, so the destructor
    // does not close the descriptor again.
    const bool ok = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!ok || !closed)
        Fail(QStringLiteral("cannot write"), path_);
}

} // namespace ov
