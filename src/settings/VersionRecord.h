#pragma once
// The downloaded version record judged before anything acts on it. The publisher signs the record's
// exact bytes (a detached signature beside it); the signed record names the size and SHA-256 of
// every file it announces and the time it was issued, so neither the files nor an older record can
// be passed off under it. A pure function over bytes: no files, no clock, no network.

#include <QByteArray>

#include <map>
#include <optional>

namespace ov {

// A file the record announces: section "Files" holds "<name>=<size> <sha256 hex>".
struct AnnouncedFile {
    qint64 size = -1;
    QByteArray sha256; // lower-case hexadecimal
    bool operator==(const AnnouncedFile &) const = default;
};

// The names under which the record announces its files.
inline constexpr const char *kAnnouncedDirectory = "Directory";
inline constexpr const char *kAnnouncedFriendLinks = "FriendLinks";
inline constexpr const char *kAnnouncedPackage = "Package";

struct RecordTrust {
    QByteArray publicKey;       // base64 of the raw Ed25519 key
    bool allowUnsigned = false; // a publisher that cannot sign yet
    qint64 lastIssued = 0;      // issue time of the last signed record accepted; 0 none yet
};

enum class RecordVerdict {
    Accepted,
    NotARecord,  // no [System] section with a non-empty CurEdtionID and a numeric CurPriodID
    Unsigned,    // no valid signature, and unsigned records are not allowed
    Malformed,   // signed, but its issue time or an announced file cannot be read
    Replayed,    // issued before the last record accepted
};

struct CheckedRecord {
    RecordVerdict verdict = RecordVerdict::NotARecord;
    bool isSigned = false;
    qint64 issued = 0; // seconds since 1970 UTC; 0 for an unsigned record
    // Only a signed record's announcements count; an unsigned record announces nothing.
    std::map<QByteArray, AnnouncedFile> files;

    bool Accepted() const { return verdict == RecordVerdict::Accepted; }
    // The announcement of `name`, if the record is signed and makes one.
    std::optional<AnnouncedFile> Announced(const char *name) const;
};

// `signature` is the content of the detached signature file (base64 of 64 bytes), empty when none.
CheckedRecord CheckVersionRecord(const QByteArray &record, const QByteArray &signature, const RecordTrust &trust);

// The "Files" section's line for a file, as the signing tool writes it.
QByteArray AnnouncementLine(const char *name, const QByteArray &content);

} // namespace ov
