#pragma once
// The options file "SysOption.orv" and the installed version record "SysInfo.tbk", shared by
// Orvane and OVConfig (and by OrvaneUpdate for the record).

#include "settings/ProfileFile.h"
#include "settings/Servers.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace ov {

class TGlobalOption {
public:
    // `homePage` is the default of `SetURL`. No file is touched until a read or a write.
    TGlobalOption(const QString &appDir, const QByteArray &homePage);
    // The programs' form: the default home page is the publisher's, from the server settings.
    TGlobalOption(const QString &appDir, const ServerConfig &servers);

    // The nine keys of section "Normal". Writing them all is the settings program's save.
    void ReadOptions();
    void WriteOptions();

    // Section "Other".
    void ReadDeskTopLink();

    // The installed version record.
    void ReadVersionInfo();

    // Orvane's own changes: each writes its one key and leaves every other key as the file holds it,
    // so what OVConfig or OrvaneUpdate wrote meanwhile survives.
    void WriteIsHide();
    void WriteIsFristRun();
    void WriteDeskTopLink();
    void WritePriodID();
    void WriteFriendLink();

    const ProfileFile &OptionsFile() const { return options_; }

    QByteArray EdtionID;
    qint32 PriodID = 0;
    qint32 SoftID = 0;
    qint32 OldDataID = 0;
    qint32 FriendLink = 0;
    bool CreateDeskTopLink = false;
    bool AutoRun = false;
    bool SaveFile = false;
    bool QuitOK = false;
    bool IsSetURL = false;
    QByteArray SetURL;
    bool IsPutMemory = false;
    qint32 PutMemoryTime = 0;
    bool IsFristRun = false;
    bool IsHide = false;

private:
    ProfileFile version_;
    ProfileFile options_;
    QByteArray homePage_;
};

// The edition the installed record names, and the one place it is changed: once a new edition's
// package runs.
QByteArray InstalledEdition(const QString &appDir);
void KeepInstalledEdition(const QString &appDir, const QByteArray &edition);
// Issue time of the last signed version record accepted (seconds since 1970), kept in the installed
// record "SysInfo.tbk" as RecordIssued; 0 when none was.
qint64 LastRecordIssued(const QString &appDir);
// Records `issued` unless a later time is kept already.
void KeepRecordIssued(const QString &appDir, qint64 issued);
// What a version record is judged against at `now` (seconds since 1970 UTC; the local clock unless a
// test sets it): the servers' key and rules, and the last issue time kept (never earlier than this
// build's release).
RecordTrust TrustNow(const ServerConfig &servers, const QString &appDir, qint64 now = QDateTime::currentSecsSinceEpoch());

} // namespace ov
