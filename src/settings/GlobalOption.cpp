#include "GlobalOption.h"

#include "Codec.h"

namespace ov {
namespace {
constexpr const char *kNormal = "Normal";
constexpr const char *kOther = "Other";
constexpr const char *kSystem = "System";
} // namespace

TGlobalOption::TGlobalOption(const QString &appDir, const QByteArray &homePage)
    : version_(appDir + QStringLiteral("SysInfo.tbk")),
      options_(appDir + QStringLiteral("SysOption.orv")),
      homePage_(homePage)
{
}

TGlobalOption::TGlobalOption(const QString &appDir, const ServerConfig &servers)
    : TGlobalOption(appDir, ToGbk(servers.HomePage()))
{
}

void TGlobalOption::ReadOptions()
{
    AutoRun = options_.ReadBool(kNormal, "AutoRun", true);
    SaveFile = options_.ReadBool(kNormal, "SaveFile", true);
    QuitOK = options_.ReadBool(kNormal, "QuitOK", true);
    IsSetURL = options_.ReadBool(kNormal, "IsSetURL", true);
    SetURL = options_.ReadString(kNormal, "SetURL", homePage_);
    IsPutMemory = options_.ReadBool(kNormal, "IsPutMemory", true);
    PutMemoryTime = options_.ReadInteger(kNormal, "PutMemoryTime", 2000);
    IsFristRun = options_.ReadBool(kNormal, "IsFristRun", true);
    IsHide = options_.ReadBool(kNormal, "IsHide", true);
}

void TGlobalOption::WriteOptions()
{
    options_.WriteBool(kNormal, "AutoRun", AutoRun);
    options_.WriteBool(kNormal, "SaveFile", SaveFile);
    options_.WriteBool(kNormal, "QuitOK", QuitOK);
    options_.WriteBool(kNormal, "IsSetURL", IsSetURL);
    options_.WriteString(kNormal, "SetURL", SetURL);
    options_.WriteBool(kNormal, "IsPutMemory", IsPutMemory);
    options_.WriteInteger(kNormal, "PutMemoryTime", PutMemoryTime);
    options_.WriteBool(kNormal, "IsFristRun", IsFristRun);
    options_.WriteBool(kNormal, "IsHide", IsHide);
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
    version_.WriteInteger(kSystem, "PriodID", PriodID);
}

void TGlobalOption::WriteFriendLink()
{
    version_.WriteInteger(kSystem, "FriendLink", FriendLink);
}

void TGlobalOption::ReadVersionInfo()
{
    EdtionID = version_.ReadString(kSystem, "EdtionID", "1.0");
    PriodID = version_.ReadInteger(kSystem, "PriodID", 1);
    SoftID = version_.ReadInteger(kSystem, "SoftID", 1);
    FriendLink = version_.ReadInteger(kSystem, "FriendLink", 0);
    OldDataID = version_.ReadInteger(kSystem, "OldDataID", 1);
}

TUpdateConfig::TUpdateConfig(const QString &appDir) : file_(appDir + QStringLiteral("SysInfoNew.tbk")) {}

void TUpdateConfig::ReadNewVersionInfo()
{
    CurEdtionID = file_.ReadString(kSystem, "CurEdtionID", "1.0");
    CurPriodID = file_.ReadInteger(kSystem, "CurPriodID", 1);
    CurSoftID = file_.ReadInteger(kSystem, "CurSoftID", 1);
    CurFriendLink = file_.ReadInteger(kSystem, "CurFriendLink", 1);
    OldDataID = file_.ReadInteger(kSystem, "OldDataID", 1);
}

} // namespace ov
