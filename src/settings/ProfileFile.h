#pragma once
// An INI file read and written by the rules of the Windows profile functions, so that files made on
// either platform mean the same. Every read and every write goes to the disk at once; nothing is cached.

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace ov {

// A refused write: "Unable to write to <path>".
class ProfileWriteError : public std::runtime_error {
public:
    explicit ProfileWriteError(const QString &path);
};

// Longest text value a read returns, in bytes (a 2048-byte buffer with its terminator).
inline constexpr qsizetype kProfileValueMax = 2047;

// Integer rule of the profile readers: "0x..." (three or more characters) is hexadecimal, anything else
// a signed decimal; false when the text is no valid 32-bit number.
bool ParseProfileInt(const QByteArray &text, qint32 &value);

class ProfileFile {
public:
    explicit ProfileFile(QString path);

    const QString &FileName() const { return path_; }

    // Section and key match regardless of letter case; a missing file, section or key gives `def`.
    QByteArray ReadString(const QByteArray &section, const QByteArray &key, const QByteArray &def) const;
    qint32 ReadInteger(const QByteArray &section, const QByteArray &key, qint32 def) const;
    bool ReadBool(const QByteArray &section, const QByteArray &key, bool def) const;

    // Replaces the key where it stands or adds it at the end of its section (adding the section and
    // the file as needed). The file is replaced atomically under an advisory lock of its folder, so
    // concurrent writers of other keys are never lost. Throws ProfileWriteError when refused.
    void WriteString(const QByteArray &section, const QByteArray &key, const QByteArray &value);
    void WriteInteger(const QByteArray &section, const QByteArray &key, qint32 value);
    void WriteBool(const QByteArray &section, const QByteArray &key, bool value);

private:
    QString path_;
};

} // namespace ov
