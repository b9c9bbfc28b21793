#include "UpdateChain.h"

#include "DataFreshness.h"
#include "Log.h"

#include <QCoreApplication>
#include <QThread>

namespace ov {

UpdateChain::UpdateChain(QString appDir, ServerConfig servers, TDM &db, IChainShell &shell, QObject *parent)
    : QObject(parent), appDir_(std::move(appDir)), servers_(std::move(servers)), db_(db), shell_(shell)
{
}

std::function<bool()> UpdateChain::HandOver(std::function<void()> f)
{
    QPointer<UpdateChain> self(this);
    return [self, f = std::move(f)] {
        bool ran = false;
        // the application object outlives every window, so the step is always delivered somewhere
        QMetaObject::invokeMethod(qApp, [&] {
            if (self && !self->stopped_) {
                ran = true;
                f();
            }
        }, Qt::BlockingQueuedConnection);
        return ran;
    };
}

void UpdateChain::StartUpdateCheck()
{
    if (started_)
        return;
    started_ = true;
    RecordTrust trust{servers_.publicKey, servers_.allowUnsigned, LastRecordIssued(appDir_)};
    auto record = std::make_shared<CheckedRecord>();
    auto arrived = HandOver([this, record] { ConfigFileArrived(*record); });
    auto failed = HandOver([this] { emit UpdateCheckFailed(); });
    config_ = new TDownConfigFile(appDir_, servers_.updateServer, std::move(trust),
                                  [record, arrived](const CheckedRecord &checked) {
                                      *record = checked;
                                      arrived();
                                  },
                                  [failed] { failed(); });
    config_->start();
}

void UpdateChain::StartHotFile()
{
    (new TDownHotFile(appDir_, servers_.webSite))->start();
}

void UpdateChain::StopThreads()
{
    stopped_ = true;
    if (friendLink_)
        friendLink_->Halt();
    if (config_)
        config_->Halt();
}

void UpdateChain::ConfigFileArrived(const CheckedRecord &record)
{
    record_ = record;
    if (record.isSigned) // from now on an older record is a replay
        KeepRecordIssued(appDir_, record.issued);
    UpdateConfig_ = std::make_unique<TUpdateConfig>(appDir_);
    UpdateConfig_->ReadNewVersionInfo();
    TGlobalOption &installed = shell_.Options();
    installed.ReadVersionInfo();
    if (installed.EdtionID != UpdateConfig_->CurEdtionID) {
        // a new edition: the updater takes over; when it cannot be started, this run goes on with the
        // edition it has, and its data still come current
        if (shell_.StartUpdater()) {
            shell_.ShutDownAndQuit();
            return;
        }
        qCWarning(lcOnline) << "the updater could not be started for edition" << UpdateConfig_->CurEdtionID;
        shell_.ShowStatus(QString::fromUtf16(u"无法启动更新程序，新版本未能安装"));
    }
    // A directory that cannot be read is as out of date as an old one: the download brings it back.
    const bool databaseDue = installed.PriodID != UpdateConfig_->CurPriodID || !IsDirectoryFile(db_.FileName());
    if (databaseDue) {
        auto quiesce = HandOver([this] { shell_.StopCountRefresh(); });
        auto arrived = HandOver([this] { OldDataArrived(); });
        oldData_ = new TDownOldData(appDir_, servers_.updateServer, record_, db_,
                                    [this, quiesce] {
                                        if (quiesce())
                                            WaitForCountRefreshEnd();
                                    },
                                    [arrived] { arrived(); });
        oldData_->start();
    }
    if (installed.FriendLink != UpdateConfig_->CurFriendLink) {
        auto arrived = HandOver([this] { FriendLinkArrived(); });
        auto failed = HandOver([this] { shell_.LoadFriendLinks(); });
        friendLink_ = new TDownFriendLink(appDir_, servers_.updateServer, record_, [arrived] { arrived(); },
                                          [failed] { failed(); });
        friendLink_->start();
    } else {
        shell_.LoadFriendLinks();
    }
    if (!databaseDue) {
        DataUpToDate();
        shell_.StartCountRefresh();
    }
}

void UpdateChain::DataUpToDate()
{
    try {
        RecordDataUpToDate(appDir_, QDateTime::currentDateTime());
    } catch (const std::exception &e) {
        // only the about window's line is out of date then; the data themselves are current
        qCWarning(lcOnline) << "the time of the last update cannot be recorded:" << e.what();
    }
}

// Runs on the database download's thread: the refresh hands its steps to the user-interface thread,
// so this waits by asking there, never by blocking that thread.
void UpdateChain::WaitForCountRefreshEnd()
{
    bool running = true;
    auto ask = HandOver([this, &running] { running = shell_.CountRefreshRunning(); });
    while (ask() && running)
        QThread::msleep(20);
}

void UpdateChain::FriendLinkArrived()
{
    shell_.LoadFriendLinks();
    TGlobalOption &installed = shell_.Options();
    installed.FriendLink = UpdateConfig_->CurFriendLink;
    installed.WriteFriendLink();
}

void UpdateChain::OldDataArrived()
{
    shell_.ReloadDirLists();
    TGlobalOption &installed = shell_.Options();
    installed.PriodID = UpdateConfig_->CurPriodID;
    installed.WritePriodID();
    DataUpToDate();
    shell_.StartCountRefresh();
}

} // namespace ov
