#pragma once
// Replacing files so that a reader never sees half of one and a crash leaves the old or the new.

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace ov {

// Of a failed write: whether the disk, or the user's quota on it, had no room for it, which is space for
// the user to free rather than a folder to fix. Each error of a write carries it.
class WriteTrouble {
public:
    explicit WriteTrouble(bool outOfRoom) : outOfRoom_(outOfRoom) {}
    virtual ~WriteTrouble() = default;
    bool OutOfRoom() const { return outOfRoom_; }

private:
    bool outOfRoom_;
};
// Whether `e` is the error of a write the disk had no room for.
bool OutOfRoom(const std::exception &e);
// Whether errno value `error` says the disk or the quota is full.
bool IsOutOfRoom(int error);

class SafeFileError : public std::runtime_error, public WriteTrouble {
public:
    explicit SafeFileError(const std::string &what, bool outOfRoom = false) : std::runtime_error(what), WriteTrouble(outOfRoom) {}
};

// "<what> <path>: <the system's words for error>", error being an errno value.
SafeFileError FileError(const QString &what, const QString &path, int error);

// Exclusive advisory lock on the folder that holds `path`, for a read-modify-replace cycle. Both of our
// programs take it before changing a file there, so neither loses the other's change.
class FolderLock {
public:
    explicit FolderLock(const QString &path);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int fd_ = -1;
};

// Throws when `path` exists without any write permission bit: such a file is read-only to us even for
// root, as a read-only file is on the system the file formats come from.
void RefuseReadOnly(const QString &path);

// Writes `data` to a temporary file in the same folder, syncs it, renames it over `path` and syncs the
// folder. Keeps the permission bits of a file it replaces.
void ReplaceFile(const QString &path, const QByteArray &data);

// Puts the complete file `from` in place of `to` (same folder) by a rename, and syncs the folder.
void RenameOver(const QString &from, const QString &to);

// Gives the complete file `from` the name `to` as well (same folder), replacing any file of that name.
// Both names then share one copy; that is safe because these files are only ever replaced, never
// changed in place. Where the filesystem has no hard links, `to` becomes a copy, written as
// ReplaceFile writes.
void LinkOver(const QString &from, const QString &to);

// Whether a file can be made, written and synced in the folder `dir`. Leaves nothing behind.
bool FolderTakesWrites(const QString &dir);

// Writes all of `data` to the open file `fd`, however the system splits it; false on failure.
bool WriteAll(int fd, const char *data, size_t n);

// A file written as data arrives and synced before it is used; removed unless Keep() was called.
class StreamFile {
public:
    explicit StreamFile(const QString &path); // replaces whatever holds the name with a new file
    ~StreamFile();
    StreamFile(const StreamFile &) = delete;
    StreamFile &operator=(const StreamFile &) = delete;
    bool Write(const char *data, size_t n);
    // Throws the error of the Write that failed, naming the file.
    [[noreturn]] void ThrowWriteError() const;
    void Finish(); // flushes to the disk and closes; throws on failure
    void Keep() { keep_ = true; }

private:
    QString path_;
    int fd_ = -1;
    int writeError_ = 0;
    bool keep_ = false;
};

} // namespace ov
