#include "online/UpdateChain.h"

#include "online/DataFreshness.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <utility>

namespace ov {

UpdateChain::UpdateChain(QString appDir, ServerConfig servers, TDM &db, IChainShell &shell, BackgroundWork &work,
                         QObject *parent)
    : QObject(parent), appDir_(std::move(appDir)), servers_(std::move(servers)), db_(db), shell_(shell), work_(work)
{
}

UpdateChain::Post UpdateChain::Poster()
{
    QPointer<UpdateChain> self(this);
    return [self](std::function<void()> step) {
        // the application object outlives every window, so the step is always delivered somewhere
        QMetaObject::invokeMethod(qApp, [self, step = std::move(step)] {
            if (self && !self->stopped_)
                step();
        }, Qt::QueuedConnection);
    };
}

void UpdateChain::StartUpdateCheck()
{
    if (started_)
        return;
    started_ = true;
    RecordTrust trust = TrustNow(servers_, appDir_, clock_().toSecsSinceEpoch());
    const Post post = Poster();
    auto *config = new TDownConfigFile(appDir_, servers_.updateServer, std::move(trust),
                                       [this, post](const CheckedRecord &checked) {
                                           post([this, checked] { ConfigFileArrived(checked); });
                                       },
                                       [this, post](UpdateCause cause) {
                                           post([this, cause] {
                                               if (cause == UpdateCause::LocalFiles) {
                                                   refused_ |= Record;
                                                   shell_.TryChainAgainLater();
                                               }
                                               emit UpdateCheckFailed(cause);
                                           });
                                       });
    work_.Start<DownloadThread>(config, &DownloadThread::Halt);
}

bool UpdateChain::TryAgain()
{
    if (stopped_ || work_.AnyRunning())
        return false;
    const int steps = std::exchange(refused_, 0);
    if (steps & Record) {
        started_ = false;
        midSession_ = true;
        StartUpdateCheck();
        return true;
    }
    if (steps & Directory)
        StartDirectory();
    if (steps & FriendLinks)
        StartFriendLinks();
    return true;
}

void UpdateChain::StartHotFile()
{
    auto *hotFile = new TDownHotFile(appDir_, servers_.webSite);
    work_.Start<DownloadThread>(hotFile, &DownloadThread::Halt);
}

void UpdateChain::StopThreads()
{
    stopped_ = true;
    work_.StopAll();
}

void UpdateChain::ConfigFileArrived(const CheckedRecord &record)
{
    record_ = record;
    if (record.isSigned) // from now on an older record is a replay
        Note([this, &record] { KeepRecordIssued(appDir_, record.issued); });
    UpdateConfig_ = record.published; // as checked: the file on disk is not read again
    TGlobalOption &installed = shell_.Options();
    installed.ReadVersionInfo();
    const int edition = CompareEditions(UpdateConfig_->CurEdtionID, installed.EdtionID);
    if (edition > 0 && midSession_) {
        // found by a retry while the user works: the window is not closed under them
        shell_.ShowStatus(QString::fromUtf16(u"发现新版本 ") + QString::fromLatin1(UpdateConfig_->CurEdtionID)
                          + QString::fromUtf16(u"，下次启动 Orvane 时安装"));
    } else if (edition > 0) {
        // a new edition: the updater takes over; when it cannot be started, this run goes on with the
        // edition it has, and its data still come current
        if (shell_.StartUpdater()) {
            shell_.ShutDownAndQuit();
            return;
        }
        qCWarning(lcOnline) << "the updater could not be started for edition" << UpdateConfig_->CurEdtionID;
        shell_.ShowStatus(QString::fromUtf16(u"无法启动更新程序，新版本未能安装"));
    } else if (edition < 0) {
        // never installed: an older edition is a rollback, whoever signed it
        qCWarning(lcOnline) << "the server publishes edition" << UpdateConfig_->CurEdtionID << "older than the installed"
                            << installed.EdtionID;
        shell_.ShowStatus(CauseText(UpdateCause::OlderEdition));
    }
    // A directory that cannot be read, or holds nothing, is as out of date as an old one: the download
    // brings it back, and the lists that said it was on its way fill.
    const bool databaseDue = installed.PriodID != UpdateConfig_->CurPriodID || !IsFilledDirectoryFile(db_.FileName());
    if (databaseDue)
        StartDirectory();
    if (installed.FriendLink != UpdateConfig_->CurFriendLink)
        StartFriendLinks();
    else
        shell_.LoadFriendLinks();
    if (!databaseDue) {
        DataUpToDate();
        shell_.StartCountRefresh();
    }
}

void UpdateChain::StartDirectory()
{
    const Post post = Poster();
    auto *oldData = new TDownOldData(
        appDir_, servers_.updateServer, record_, db_,
        [this, post](const std::atomic<bool> &halted) {
            auto quiet = std::make_shared<std::atomic<bool>>(false);
            post([this, quiet] { QuietCountRefresh(quiet); });
            while (!*quiet && !halted)
                QThread::msleep(20);
        },
        [this, post] { post([this] { OldDataArrived(); }); },
        [this, post](UpdateCause cause) { post([this, cause] { DownloadFailed(Directory, cause); }); });
    work_.Start<DownloadThread>(oldData, &DownloadThread::Halt);
}

void UpdateChain::StartFriendLinks()
{
    const Post post = Poster();
    auto *friendLink = new TDownFriendLink(appDir_, servers_.updateServer, record_,
                                           [this, post] { post([this] { FriendLinkArrived(); }); },
                                           [this, post](UpdateCause cause) {
                                               post([this, cause] {
                                                   shell_.LoadFriendLinks();
                                                   DownloadFailed(FriendLinks, cause);
                                               });
                                           });
    work_.Start<DownloadThread>(friendLink, &DownloadThread::Halt);
}

void UpdateChain::DataUpToDate()
{
    try {
        RecordDataUpToDate(appDir_, clock_());
    } catch (const std::exception &e) {
        // only the about window's line is out of date then; the data themselves are current
        qCWarning(lcOnline) << "the time of the last update cannot be recorded:" << LogText(e).c_str();
    }
}

void UpdateChain::Note(const std::function<void()> &write)
{
    try {
        write();
    } catch (const ProfileWriteError &e) {
        qCWarning(lcOnline) << e.Why().c_str();
        shell_.LocalFilesRefused();
    }
}

void UpdateChain::DownloadFailed(Step step, UpdateCause cause)
{
    // The data in hand stay in use and the next start tries again; only a disk of ours that refuses
    // files is for the user to act on, and such a download is tried again once it takes them.
    if (cause != UpdateCause::LocalFiles)
        return;
    shell_.LocalFilesRefused();
    refused_ |= step;
    shell_.TryChainAgainLater();
}

// The refreshes post their results and never wait for this thread, so asking again later is enough.
void UpdateChain::QuietCountRefresh(std::shared_ptr<std::atomic<bool>> quiet)
{
    if (stopped_) // the download is halted then and no longer waits
        return;
    shell_.StopCountRefresh();
    if (!shell_.CountRefreshRunning()) {
        *quiet = true;
        return;
    }
    QTimer::singleShot(20, this, [this, quiet] { QuietCountRefresh(std::move(quiet)); });
}

void UpdateChain::FriendLinkArrived()
{
    shell_.LoadFriendLinks();
    TGlobalOption &installed = shell_.Options();
    installed.FriendLink = UpdateConfig_->CurFriendLink;
    Note([&installed] { installed.WriteFriendLink(); });
}

void UpdateChain::OldDataArrived()
{
    shell_.ReloadDirLists();
    TGlobalOption &installed = shell_.Options();
    installed.PriodID = UpdateConfig_->CurPriodID;
    Note([&installed] { installed.WritePriodID(); });
    DataUpToDate();
    shell_.StartCountRefresh();
}

} // namespace ov
