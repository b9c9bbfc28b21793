#include "VersionRecord.h"

#include "ProfileFile.h"
#include "Signature.h"

#include <QList>

namespace ov {
namespace {

bool IsLowerHex(const QByteArray &text)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// "<size> <sha256 hex>"
std::optional<AnnouncedFile> ParseAnnouncement(const QByteArray &value)
{
    const QList<QByteArray> parts = value.simplified().split(' ');
    if (parts.size() != 2)
        return std::nullopt;
    bool ok = false;
    const qint64 size = parts[0].toLongLong(&ok);
    const QByteArray hash = parts[1].toLower();
    if (!ok || size < 0 || hash.size() != 64 || !IsLowerHex(hash))
        return std::nullopt;
    return AnnouncedFile{size, hash};
}

bool LooksLikeRecord(const QByteArray &record)
{
    const auto edition = ProfileValue(record, "System", "CurEdtionID");
    const auto issue = ProfileValue(record, "System", "CurPriodID");
    qint32 number = 0;
    return edition && !edition->isEmpty() && issue && ParseProfileInt(*issue, number);
}

} // namespace

std::optional<AnnouncedFile> CheckedRecord::Announced(const char *name) const
{
    const auto it = files.find(QByteArray(name));
    return it == files.end() ? std::nullopt : std::optional<AnnouncedFile>(it->second);
}

CheckedRecord CheckVersionRecord(const QByteArray &record, const QByteArray &signature, const RecordTrust &trust)
{
    CheckedRecord checked;
    if (!LooksLikeRecord(record))
        return checked;
    if (signature.isEmpty() || !VerifySignature(record, signature, trust.publicKey)) {
        checked.verdict = trust.allowUnsigned ? RecordVerdict::Accepted : RecordVerdict::Unsigned;
        return checked;
    }
    checked.isSigned = true;
    checked.verdict = RecordVerdict::Malformed;
    bool ok = false;
    checked.issued = ProfileValue(record, "Files", "Issued").value_or(QByteArray()).trimmed().toLongLong(&ok);
    if (!ok || checked.issued <= 0)
        return checked;
    for (const char *name : {kAnnouncedDirectory, kAnnouncedFriendLinks, kAnnouncedPackage}) {
        const auto value = ProfileValue(record, "Files", name);
        if (!value)
            continue;
        const auto file = ParseAnnouncement(*value);
        if (!file)
            return checked;
        checked.files[QByteArray(name)] = *file;
    }
    checked.verdict = checked.issued < trust.lastIssued ? RecordVerdict::Replayed : RecordVerdict::Accepted;
    return checked;
}

QByteArray AnnouncementLine(const char *name, const QByteArray &content)
{
    return QByteArray(name) + '=' + QByteArray::number(content.size()) + ' ' + Sha256Hex(content);
}

} // namespace ov
