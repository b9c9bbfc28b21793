#pragma once
// The downloaded version record judged before anything acts on it. The publisher signs the record's
// exact bytes (a detached signature beside it); the signed record names the size and SHA-256 of
// every file it announces, the time it was issued and the time it expires, so neither the files nor
// an older record can be passed off under it, and a record withheld from us goes stale instead of
// pinning us to its edition. Pure functions over bytes: the clock comes in as a value.

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>

namespace ov {

// A file the record announces: section "Files" holds "<name>=<size> <sha256 hex>".
struct AnnouncedFile {
    qint64 size = -1;
    QByteArray sha256; // lower-case hexadecimal
    bool operator==(const AnnouncedFile &) const = default;
};

// The record files in the program folder: the edition installed ("SysInfo.tbk"), the record last
// downloaded ("SysInfoNew.tbk") and that record's detached signature.
QString InstalledRecordFile(const QString &appDir);
QString PublishedRecordFile(const QString &appDir);
QString PublishedSignatureFile(const QString &appDir);

// A record file's bytes (at most `maxRecordBytes`) and its detached signature's, as CheckVersionRecord
// takes them; empty for a file that cannot be read.
struct RecordFiles {
    QByteArray record;
    QByteArray signature;
};
RecordFiles ReadRecordFiles(const QString &recordFile, const QString &signatureFile, qint64 maxRecordBytes);

// Where a check puts the new record's signature before renaming it over the last one.
QString WaitingSignatureFile(const QString &appDir);
// The record last downloaded and its signature, as the checks left them. A check ended between placing
// the record and its signature left the new signature waiting: when that one is the record's own
// (`publicKey` verifies it), it is the one given, and `waiting` is set.
RecordFiles ReadPublishedRecord(const QString &appDir, qint64 maxRecordBytes, const QByteArray &publicKey,
                                bool *waiting = nullptr);

// The names under which the record announces its files.
inline constexpr const char *kAnnouncedDirectory = "Directory";
inline constexpr const char *kAnnouncedFriendLinks = "FriendLinks";
inline constexpr const char *kAnnouncedPackage = "Package";
// The edition as a Debian package, for installs the system's package tools manage.
inline constexpr const char *kAnnouncedDeb = "Deb";

// How long a record the signing tool stamps stays valid unless told otherwise.
inline constexpr qint64 kRecordValidSeconds = 30 * 24 * 3600;
// How far ahead of our clock a record's issue time may lie unless Servers.ini says otherwise.
inline constexpr qint64 kIssueToleranceSeconds = 24 * 3600;

struct RecordTrust {
    QByteArray publicKey;       // base64 of the raw Ed25519 key
    bool allowUnsigned = false; // a publisher that cannot sign yet
    qint64 lastIssued = 0;      // the oldest issue time still taken: the last one accepted, or this build's own
    qint64 now = 0;             // the local clock, seconds since 1970 UTC
    qint64 tolerance = kIssueToleranceSeconds; // how far ahead of `now` an issue time may lie
};

enum class RecordVerdict {
    Accepted,
    NotARecord,  // no [System] section with a non-empty CurEdtionID and a numeric CurPriodID
    Unsigned,    // no valid signature, and unsigned records are not allowed
    Malformed,   // signed, but its issue or expiry time or an announced file cannot be read
    Replayed,    // issued before the last record accepted, or before this build was released
    FromFuture,  // issued further ahead of our clock than the tolerance: its time is not to be kept
    Expired,     // past its expiry: the publisher has not vouched for it lately
};

// What the version record "SysInfoNew.tbk" publishes, read from the bytes that were checked.
struct TUpdateConfig {
    void ReadNewVersionInfo(const QByteArray &record);

    QByteArray CurEdtionID = "1.0";
    qint32 CurPriodID = 1;
    qint32 CurSoftID = 1;
    qint32 CurFriendLink = 1;
    qint32 OldDataID = 1;
    QByteArray CurPackageSig; // a publisher that cannot sign its records signs its package alone
};

struct CheckedRecord {
    RecordVerdict verdict = RecordVerdict::NotARecord;
    bool isSigned = false;
    qint64 issued = 0;  // seconds since 1970 UTC; 0 for an unsigned record
    qint64 expires = 0; // likewise
    // Only a signed record's announcements count; an unsigned record announces nothing.
    std::map<QByteArray, AnnouncedFile> files;
    // What it publishes; the defaults for anything that is no record.
    TUpdateConfig published;

    bool Accepted() const { return verdict == RecordVerdict::Accepted; }
    // The announcement of `name`, if the record is signed and makes one.
    std::optional<AnnouncedFile> Announced(const char *name) const;
};

// `signature` is the content of the detached signature file (base64 of 64 bytes), empty when none.
CheckedRecord CheckVersionRecord(const QByteArray &record, const QByteArray &signature, const RecordTrust &trust);

// True when the file at `path` is the announced one: its size and SHA-256 are those announced. Checked
// after a download arrived and before it replaces anything.
bool MatchesAnnouncement(const QString &path, const AnnouncedFile &expected);

// The "Files" section's line for a file, as the signing tool writes it.
QByteArray AnnouncementLine(const char *name, const QByteArray &content);

// Orders editions as dotted numbers ("1.10" after "1.9", "1.5" equal to "1.5.0"): negative when `a`
// is older than `b`, 0 when equal, positive when newer. An edition that is not dotted numbers is older
// than any that is, so a garbled one never counts as new.
int CompareEditions(const QByteArray &a, const QByteArray &b);

// Why an update did not happen, as the user is told it.
enum class UpdateCause {
    BadSignature,   // the record or the package does not match the publisher's signature
    OutOfDate,      // the update information is expired, replayed or from the future
    Unreachable,    // the server cannot be reached or refused the file
    TooLargeOrSlow, // a file was larger than allowed or arrived too slowly
    OlderEdition,   // the server publishes an edition older than the installed one
    LocalFiles,     // a file of ours could not be written
    ProxyLogin,     // the proxy wants a login and refused the one given, or was given none
};
UpdateCause CauseOf(RecordVerdict verdict);
// The verdict in words, for the log.
const char *VerdictName(RecordVerdict verdict);
QString CauseText(UpdateCause cause);

} // namespace ov
