#pragma once
// An INI file read and written by the rules of the Windows profile functions, so that files made on
// either platform mean the same. Every read and every write goes to the disk at once; nothing is cached.
// Each read or write passes over the file once, in place, so its cost is linear in the file's size.

#include "settings/SafeFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

namespace ov {

// A refused write: "Unable to write to <path>", as the user is shown it; Why() adds the cause for the log.
class ProfileWriteError : public std::runtime_error, public WriteTrouble {
public:
    explicit ProfileWriteError(const QString &path, const std::string &cause = {}, bool outOfRoom = false);
    const std::string &Why() const { return why_; }

private:
    std::string why_;
};
// What the log says of a failure: a refused write with its cause, anything else as it stands.
std::string LogText(const std::exception &e);

// Longest text value a read returns, in bytes (a 2048-byte buffer with its terminator).
inline constexpr qsizetype kProfileValueMax = 2047;

// Integer rule of the profile readers: "0x..." (three or more characters) is hexadecimal, anything else
// a signed decimal; false when the text is no valid 32-bit number.
bool ParseProfileInt(const QByteArray &text, qint32 &value);

// The values of some keys of one section, read together: what the file held when it was read.
class ProfileValues {
public:
    // The keys of `section` in the INI text `data`, by the rules of the file readers.
    static ProfileValues FromText(const QByteArray &data, const QByteArray &section, const QList<QByteArray> &keys);

    // A key that was not asked for, or is missing from the file, gives `def`.
    QByteArray ReadString(const QByteArray &key, const QByteArray &def) const;
    qint32 ReadInteger(const QByteArray &key, qint32 def) const;
    bool ReadBool(const QByteArray &key, bool def) const;

private:
    const QByteArray *Find(const QByteArray &key) const;

    QList<QByteArray> keys_;
    QList<std::optional<QByteArray>> values_;
};

// How a flag is written: "1" or "0".
inline QByteArray ProfileFlag(bool on) { return on ? "1" : "0"; }

// A key and the value to write to it.
using ProfileEntry = std::pair<QByteArray, QByteArray>;

// The value of `key` in `section` of the INI text `data`, by the same rules; nothing when absent.
std::optional<QByteArray> ProfileValue(const QByteArray &data, const QByteArray &section, const QByteArray &key);

class ProfileFile {
public:
    explicit ProfileFile(QString path);

    const QString &FileName() const { return path_; }

    // Section and key match regardless of letter case; a missing file, section or key gives `def`.
    QByteArray ReadString(const QByteArray &section, const QByteArray &key, const QByteArray &def) const;
    qint32 ReadInteger(const QByteArray &section, const QByteArray &key, qint32 def) const;
    bool ReadBool(const QByteArray &section, const QByteArray &key, bool def) const;
    // Several keys of a section in one read of the file.
    ProfileValues ReadKeys(const QByteArray &section, const QList<QByteArray> &keys) const;

    // Replaces the key where it stands or adds it at the end of its section (adding the section and
    // the file as needed). The file is replaced atomically under an advisory lock of its folder, so
    // concurrent writers of other keys are never lost. Throws ProfileWriteError when refused.
    void WriteString(const QByteArray &section, const QByteArray &key, const QByteArray &value);
    void WriteInteger(const QByteArray &section, const QByteArray &key, qint32 value);
    void WriteBool(const QByteArray &section, const QByteArray &key, bool value);
    // Several distinct keys of a section in one rewrite, missing ones added in the order given.
    void WriteKeys(const QByteArray &section, const QList<ProfileEntry> &entries);

private:
    QString path_;
};

} // namespace ov
