/*
 * Reads and writes the program options in SysOption.orv and the installed version record through
 * ProfileFile, going to the file anew on every call. The bulk reads fetch one section in a single
 * pass and fill the public fields, with defaults for keys that are missing or unparsable. Each
 * single-key write leaves every other key as the file holds it. The free functions keep the
 * installed edition and the last accepted record issue time in that same record file.
 */
#include "settings/GlobalOption.h"

#include "settings/Codec.h"

#include <QDateTime>

#include <algorithm>

namespace ov {
namespace {
constexpr const char *kNormal = "Normal";
constexpr const char *kOther = "Other";
constexpr const char *kSystem = "System";
} // namespace

// version_ is the installed record and options_ the options file in appDir; homePage_ only
// supplies the default of SetURL.
TGlobalOption::TGlobalOption(const QString &appDir, const QByteArray &homePage)
    : version_(InstalledRecordFile(appDir)),
      options_(appDir + QStringLiteral("SysOption.orv")),
      homePage_(homePage)
{
}

// The home page is converted to GBK bytes, the encoding the options file holds.
TGlobalOption::TGlobalOption(const QString &appDir, const ServerConfig &servers)
    : TGlobalOption(appDir, ToGbk(servers.HomePage()))
{
}

void TGlobalOption::ReadOptions()
{
    // One read of the file serves all nine keys, so the values come from a single state of it.
    const ProfileValues v = options_.ReadKeys(kNormal, {"AutoRun", "SaveFile", "QuitOK", "IsSetURL", "SetURL",
                                                        "IsPutMemory", "PutMemoryTime", "IsFristRun", "IsHide"});
    AutoRun = v.ReadBool("AutoRun", true);
    SaveFile = v.ReadBool("SaveFile", true);
    QuitOK = v.ReadBool("QuitOK", true);
    IsSetURL = v.ReadBool("IsSetURL", true);
    SetURL = v.ReadString("SetURL", homePage_);
    IsPutMemory = v.ReadBool("IsPutMemory", true);
    // A missing or non-integer value gives the default; ReadBool counts any nonzero integer as
    // true, so "2" reads true and "yes" falls back to the default.
    PutMemoryTime = v.ReadInteger("PutMemoryTime", 2000);
    IsFristRun = v.ReadBool("IsFristRun", true);
    IsHide = v.ReadBool("IsHide", true);
}

void TGlobalOption::WriteOptions()
{
    // One WriteKeys call rewrites all nine keys under the folder lock, replacing existing lines in
    // place and appending missing ones; a failure throws ProfileWriteError.
    options_.WriteKeys(kNormal, {{"AutoRun", ProfileFlag(AutoRun)},
                                 {"SaveFile", ProfileFlag(SaveFile)},
                                 {"QuitOK", ProfileFlag(QuitOK)},
                                 {"IsSetURL", ProfileFlag(IsSetURL)},
                                 {"SetURL", SetURL},
                                 {"IsPutMemory", ProfileFlag(IsPutMemory)},
                                 {"PutMemoryTime", QByteArray::number(PutMemoryTime)},
                                 {"IsFristRun", ProfileFlag(IsFristRun)},
                                 {"IsHide", ProfileFlag(IsHide)}});
}

void TGlobalOption::ReadDeskTopLink()
{
    CreateDeskTopLink = options_.ReadBool(kOther, "CreateDeskTopLink", true);
}

void TGlobalOption::WriteDeskTopLink()
{
    options_.WriteBool(kOther, "CreateDeskTopLink", CreateDeskTopLink);
}

void TGlobalOption::WriteIsHide()
{
    options_.WriteBool(kNormal, "IsHide", IsHide);
}

void TGlobalOption::WriteIsFristRun()
{
    options_.WriteBool(kNormal, "IsFristRun", IsFristRun);
}

void TGlobalOption::WritePriodID()
{
    // PriodID and FriendLink go to the version record, not the options file.
    version_.WriteInteger(kSystem, "PriodID", PriodID);
}

void TGlobalOption::WriteFriendLink()
{
    version_.WriteInteger(kSystem, "FriendLink", FriendLink);
}

void TGlobalOption::ReadVersionInfo()
{
    const ProfileValues v = version_.ReadKeys(kSystem, {"EdtionID", "PriodID", "SoftID", "FriendLink", "OldDataID"});
    // A missing record yields edition "1.0", PriodID, SoftID and OldDataID of 1, and FriendLink 0.
    EdtionID = v.ReadString("EdtionID", "1.0");
    PriodID = v.ReadInteger("PriodID", 1);
    SoftID = v.ReadInteger("SoftID", 1);
    FriendLink = v.ReadInteger("FriendLink", 0);
    OldDataID = v.ReadInteger("OldDataID", 1);
}

QByteArray InstalledEdition(const QString &appDir)
{
    return ProfileFile(InstalledRecordFile(appDir)).ReadString(kSystem, "EdtionID", "1.0");
}

void KeepInstalledEdition(const QString &appDir, const QByteArray &edition)
{
    ProfileFile(InstalledRecordFile(appDir)).WriteString(kSystem, "EdtionID", edition);
}

qint64 LastRecordIssued(const QString &appDir)
{
    // toLongLong gives 0 for a missing or unparsable value, so such a record counts as none
    // accepted.
    return ProfileFile(InstalledRecordFile(appDir)).ReadString(kSystem, "RecordIssued", "0").toLongLong();
}

RecordTrust TrustNow(const ServerConfig &servers, const QString &appDir, qint64 now)
{
    // The floor is the later of the kept issue time and the servers' minimumIssued, so losing the
    // record never lowers it below that minimum.
    return RecordTrust{servers.publicKey, servers.allowUnsigned, std::max(LastRecordIssued(appDir), servers.minimumIssued),
                       now, servers.issueTolerance};
}

void KeepRecordIssued(const QString &appDir, qint64 issued)
{
    // Only a later time is written, so the kept value never goes back: kept 500 and issued 400
    // leaves 500.
    if (issued > LastRecordIssued(appDir))
        ProfileFile(InstalledRecordFile(appDir)).WriteString(kSystem, "RecordIssued", QByteArray::number(issued));
}

} // namespace ov
