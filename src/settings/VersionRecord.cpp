/*
 * Locates, reads and judges the published version record. Its files are read with size limits, and
 * its signature is taken from a waiting ".part" file when that one verifies. CheckVersionRecord
 * turns the record, the signature and the trust settings into a CheckedRecord with a verdict. A
 * signed record must carry issue and expiry times and well-formed size-and-hash announcements,
 * which MatchesAnnouncement later compares against downloaded files. Editions are compared as
 * dotted numbers, and verdicts map to update causes and to log and user texts.
 */
#include "settings/VersionRecord.h"

#include "settings/ProfileFile.h"
#include "settings/Signature.h"

#include <QFile>
#include <QList>

#include <algorithm>

namespace ov {

QString InstalledRecordFile(const QString &appDir)
{
    return appDir + QStringLiteral("SysInfo.tbk");
}

QString PublishedRecordFile(const QString &appDir)
{
    return appDir + QStringLiteral("SysInfoNew.tbk");
}

QString PublishedSignatureFile(const QString &appDir)
{
    return PublishedRecordFile(appDir) + QStringLiteral(".sig");
}

namespace {

QByteArray ReadSignatureFile(const QString &file)
{
    // A file that cannot be opened gives an empty signature, which CheckVersionRecord treats as
    // unsigned.
    QFile signature(file);
    // a signature is 88 characters of base64; anything much longer is no signature
    return signature.open(QIODevice::ReadOnly) ? signature.read(1024).trimmed() : QByteArray();
}

} // namespace

RecordFiles ReadRecordFiles(const QString &recordFile, const QString &signatureFile, qint64 maxRecordBytes)
{
    QFile record(recordFile);
    // read takes at most maxRecordBytes, so an oversized record arrives cut off instead of being
    // read whole.
    return {record.open(QIODevice::ReadOnly) ? record.read(maxRecordBytes) : QByteArray(), ReadSignatureFile(signatureFile)};
}

QString WaitingSignatureFile(const QString &appDir)
{
    return PublishedSignatureFile(appDir) + QStringLiteral(".part");
}

RecordFiles ReadPublishedRecord(const QString &appDir, qint64 maxRecordBytes, const QByteArray &publicKey, bool *waiting)
{
    // The ".part" signature is used only when it verifies against the record now on disk;
    // otherwise the settled ".sig" is read instead. *waiting tells the caller which one was taken,
    // and the pointer may be null.
    RecordFiles files = ReadRecordFiles(PublishedRecordFile(appDir), WaitingSignatureFile(appDir), maxRecordBytes);
    const bool follows = !files.signature.isEmpty() && VerifySignature(files.record, files.signature, publicKey);
    if (waiting)
        *waiting = follows;
    if (!follows)
        files.signature = ReadSignatureFile(PublishedSignatureFile(appDir));
    return files;
}

namespace {

bool IsLowerHex(const QByteArray &text)
{
    // Accepts lower case only; ParseAnnouncement lowercases before calling.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// "<size> <sha256 hex>"
std::optional<AnnouncedFile> ParseAnnouncement(const QByteArray &value)
{
    // simplified collapses runs of whitespace, so a size, any spacing and a hash split into
    // exactly two parts; e.g. "120" followed by 64 hex digits gives size 120.
    const QList<QByteArray> parts = value.simplified().split(' ');
    if (parts.size() != 2)
        return std::nullopt;
    bool ok = false;
    const qint64 size = parts[0].toLongLong(&ok);
    const QByteArray hash = parts[1].toLower();
    // 64 characters is the hex length of a SHA-256 digest; a negative size, a bad digit or an
    // extra field rejects the whole announcement.
    if (!ok || size < 0 || hash.size() != 64 || !IsLowerHex(hash))
        return std::nullopt;
    return AnnouncedFile{size, hash};
}

bool LooksLikeRecord(const QByteArray &record)
{
    const auto edition = ProfileValue(record, "System", "CurEdtionID");
    const auto issue = ProfileValue(record, "System", "CurPriodID");
    qint32 number = 0;
    // A record needs a non-empty edition and an issue number that ParseProfileInt accepts; the key
    // spellings must stay exactly as the record files use them.
    return edition && !edition->isEmpty() && issue && ParseProfileInt(*issue, number);
}

} // namespace

std::optional<AnnouncedFile> CheckedRecord::Announced(const char *name) const
{
    const auto it = files.find(QByteArray(name));
    // A name absent from the record gives nothing.
    return it == files.end() ? std::nullopt : std::optional<AnnouncedFile>(it->second);
}

void TUpdateConfig::ReadNewVersionInfo(const QByteArray &record)
{
    // One pass over the record reads all six keys, and the defaults below fill any that are
    // missing.
    const ProfileValues v = ProfileValues::FromText(record, "System",
                                                    {"CurEdtionID", "CurPriodID", "CurSoftID", "CurFriendLink", "OldDataID", "CurPackageSig"});
    CurEdtionID = v.ReadString("CurEdtionID", "1.0");
    CurPriodID = v.ReadInteger("CurPriodID", 1);
    CurSoftID = v.ReadInteger("CurSoftID", 1);
    CurFriendLink = v.ReadInteger("CurFriendLink", 1);
    OldDataID = v.ReadInteger("OldDataID", 1);
    CurPackageSig = v.ReadString("CurPackageSig", {});
}

CheckedRecord CheckVersionRecord(const QByteArray &record, const QByteArray &signature, const RecordTrust &trust)
{
    CheckedRecord checked;
    // Returns before published is filled, with the CheckedRecord's default verdict.
    if (!LooksLikeRecord(record))
        return checked;
    checked.published.ReadNewVersionInfo(record);
    // Without a valid signature the record is taken only when unsigned records are allowed; no
    // times or announcements are checked then, and isSigned stays false.
    if (signature.isEmpty() || !VerifySignature(record, signature, trust.publicKey)) {
        checked.verdict = trust.allowUnsigned ? RecordVerdict::Accepted : RecordVerdict::Unsigned;
        return checked;
    }
    checked.isSigned = true;
    // Malformed is set first, so every early return below reports it.
    checked.verdict = RecordVerdict::Malformed;
    bool ok = false;
    checked.issued = ProfileValue(record, "Files", "Issued").value_or(QByteArray()).trimmed().toLongLong(&ok);
    if (!ok || checked.issued <= 0)
        return checked;
    checked.expires = ProfileValue(record, "Files", "Expires").value_or(QByteArray()).trimmed().toLongLong(&ok);
    // Expires must come after Issued; equal times fail.
    if (!ok || checked.expires <= checked.issued)
        return checked;
    // Each announcement is optional, but one that is present and cannot be parsed makes the whole
    // record Malformed.
    for (const char *name : {kAnnouncedDirectory, kAnnouncedFriendLinks, kAnnouncedPackage, kAnnouncedDeb}) {
        const auto value = ProfileValue(record, "Files", name);
        if (!value)
            continue;
        const auto file = ParseAnnouncement(*value);
        if (!file)
            return checked;
        checked.files[QByteArray(name)] = *file;
    }
    // The tests run in this order, so a replayed record is reported as replayed even when it has
    // also expired; an issue time equal to lastIssued passes. With now 1000 and tolerance 300, a
    // record issued at 1400 is FromFuture, while one issued at 1200 that expires at 1500 is
    // Accepted.
    if (checked.issued < trust.lastIssued)
        checked.verdict = RecordVerdict::Replayed;
    else if (checked.issued - trust.now > trust.tolerance)
        checked.verdict = RecordVerdict::FromFuture;
    else if (trust.now > checked.expires)
        checked.verdict = RecordVerdict::Expired;
    else
        checked.verdict = RecordVerdict::Accepted;
    return checked;
}

bool MatchesAnnouncement(const QString &path, const AnnouncedFile &expected)
{
    QFile file(path);
    // The size is compared before hashing, so a file of the wrong length is never read; the hash
    // covers the file from its start.
    return file.open(QIODevice::ReadOnly) && file.size() == expected.size && Sha256Hex(file) == expected.sha256;
}

QByteArray AnnouncementLine(const char *name, const QByteArray &content)
{
    // Produces the "<name>=<size> <hash>" form that ParseAnnouncement reads, e.g. the name, "=3 "
    // and the SHA-256 hex of three bytes.
    return QByteArray(name) + '=' + QByteArray::number(content.size()) + ' ' + Sha256Hex(content);
}

namespace {

// The edition's numbers, or nothing when it is not dotted numbers.
std::optional<QList<qint64>> EditionNumbers(const QByteArray &edition)
{
    QList<qint64> numbers;
    for (const QByteArray &part : edition.trimmed().split('.')) {
        // Every part must be ASCII digits only, so "1.2a", "1..2", a sign or an empty edition all
        // fail; toLongLong still fails on numbers beyond qint64.
        if (part.isEmpty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        bool ok = false;
        const qint64 n = part.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        numbers << n;
    }
    while (!numbers.isEmpty() && numbers.last() == 0)
        numbers.removeLast();
    return numbers;
}

} // namespace

int CompareEditions(const QByteArray &a, const QByteArray &b)
{
    const auto x = EditionNumbers(a), y = EditionNumbers(b);
    if (!x || !y)
        return int(bool(x)) - int(bool(y));
    for (qsizetype i = 0; i < std::max(x->size(), y->size()); ++i) {
        // value(i) gives 0 past the end, so comparing "1.2" with "1.2.1" sets 0 against 1 and
        // returns -1.
        const qint64 p = x->value(i), q = y->value(i);
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

UpdateCause CauseOf(RecordVerdict verdict)
{
    // The time-based verdicts mean an outdated record; every other verdict, Accepted and
    // NotARecord included, maps to BadSignature.
    switch (verdict) {
    case RecordVerdict::Replayed:
    case RecordVerdict::FromFuture:
    case RecordVerdict::Expired: return UpdateCause::OutOfDate;
    default: return UpdateCause::BadSignature;
    }
}

const char *VerdictName(RecordVerdict verdict)
{
    switch (verdict) {
    case RecordVerdict::Accepted: return "accepted";
    case RecordVerdict::NotARecord: return "not a version record";
    case RecordVerdict::Unsigned: return "not signed by the publisher's key";
    case RecordVerdict::Malformed: return "signed, but its times or announcements cannot be read";
    case RecordVerdict::Replayed: return "issued before the last record taken or this build's release";
    case RecordVerdict::FromFuture: return "issued further ahead of the local clock than allowed";
    case RecordVerdict::Expired: return "expired";
    }
    // Text for the log; "?" appears only for a value outside the enumerators.
    return "?";
}

QString CauseText(UpdateCause cause)
{
    // The text shown to the user for each cause; an unknown value gives an empty string.
    switch (cause) {
    case UpdateCause::BadSignature: return QString::fromUtf16(u"更新信息与发布者的签名不符");
    case UpdateCause::OutOfDate: return QString::fromUtf16(u"更新信息已过期");
    case UpdateCause::Unreachable: return QString::fromUtf16(u"无法连接更新服务器");
    case UpdateCause::TooLargeOrSlow: return QString::fromUtf16(u"文件过大或下载过慢");
    case UpdateCause::OlderEdition: return QString::fromUtf16(u"服务器上的版本比已安装的旧");
    case UpdateCause::LocalFiles: return QString::fromUtf16(u"无法写入本地文件");
    case UpdateCause::ProxyLogin: return QString::fromUtf16(u"代理服务器拒绝了登录（用户名或密码不正确，或没有输入）");
    }
    return {};
}

} // namespace ov
