#include "shell/Application.h"

#include "directory/Database.h"
#include "platform/Launch.h"
#include "platform/Log.h"
#include "platform/SignalWatcher.h"
#include "platform/SingleInstance.h"
#include "settings/ProfileFile.h"
#include "settings/SafeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace ov {

Application::Application(AppSetup setup, QObject *parent)
    : QObject(parent), setup_(std::move(setup)), db_(std::make_unique<TDM>(setup_.paths.dataDir)),
      options_(setup_.paths.dataDir, setup_.servers)
{
    IChainShell &shell = *this;
    chain_ = std::make_unique<UpdateChain>(setup_.paths.dataDir, setup_.servers, *db_, shell, work_);
    connect(chain_.get(), &UpdateChain::UpdateCheckFailed, this, [this](UpdateCause cause) {
        if (cause != UpdateCause::LocalFiles || !dataNotice_.Standing())
            ShowStatus(UpdateCheckFailedText(QDateTime::currentDateTime(), cause));
    });
    sinceStart_.start();
    tmrDataFolder_ = new QTimer(this);
    tmrDataFolder_->setObjectName(QStringLiteral("tmrDataFolder"));
    tmrDataFolder_->setInterval(2000);
    connect(tmrDataFolder_, &QTimer::timeout, this, &Application::TryDataFolder);
    if (setup_.watchSignals) {
        watcher_ = std::make_unique<SignalWatcher>();
        connect(watcher_.get(), &SignalWatcher::TerminationRequested, this, &Application::EndForTheSystem);
    }
}

Application::~Application()
{
    chain_.reset();
    // A database exchange still running is never halted; the data module it uses stays alive with it
    // until the process is gone.
    if (work_.AnyRunning())
        (void)db_.release();
}

ShellActions Application::Start(const QStringList &params)
{
    const QString name = ProgramFile("Orvane");
    lock_ = std::make_unique<SingleInstanceLock>(name);
    if (lock_->Acquired()) {
        auto *channel = new FirstCopyChannel(name, this);
        connect(channel, &FirstCopyChannel::ShowRequested, this, [this] {
            if (rules_.ShowRequested() & ShellAction::ShowWindow)
                view_->ShowRequested();
        });
    }
    const ShellActions a = rules_.Create(IsNormalStart(params), lock_->Acquired());
    if (a & ShellAction::AskFirstCopyToShow)
        AskFirstCopyToShow(name, 2000);
    if (a & ShellAction::EndAtOnce)
        return a;
    if (a & ShellAction::ReadOptions)
        ReadFreshOptions();
    if (a & ShellAction::WriteIsHideOff)
        MarkRunning();
    return a;
}

TGlobalOption &Application::Options()
{
    return optionsRead_ ? options_ : ReadFreshOptions();
}

TGlobalOption &Application::ReadFreshOptions()
{
    options_.ReadOptions();
    optionsRead_ = true;
    return options_;
}

void Application::MarkRunning()
{
    Options().IsHide = false;
    SaveOption(&TGlobalOption::WriteIsHide);
}

bool Application::WriteOption(void (TGlobalOption::*write)(), bool logFailure, bool *outOfRoom)
{
    try {
        (options_.*write)();
        return true;
    } catch (const std::exception &e) {
        if (logFailure)
            qCWarning(lcShell) << "the options could not be saved:" << LogText(e).c_str();
        if (outOfRoom)
            *outOfRoom = OutOfRoom(e);
        return false;
    }
}

void Application::SaveOption(void (TGlobalOption::*write)(), bool windowGoing)
{
    bool outOfRoom = false;
    if (WriteOption(write, true, &outOfRoom))
        return;
    if (std::find(unsavedOptions_.begin(), unsavedOptions_.end(), write) == unsavedOptions_.end())
        unsavedOptions_.push_back(write);
    const QString why = QString::fromUtf16(outOfRoom ? u"磁盘空间不足，数据文件夹中的 SysOption.orv 不能写入。"
                                                     : u"数据文件夹中的 SysOption.orv 不能写入。");
    if (!windowGoing) {
        DataFolderRefused(QString::fromUtf16(u"设置无法保存：") + why + QString::fromUtf16(u"Orvane 照常运行。"));
        return;
    }
    // Orvane is ending; an end the system asked for (a log-out) must not wait for a click: the log has it
    const QString text = QString::fromUtf16(u"退出时设置无法保存：") + why;
    if (!dataNotice_.Failed(text).isEmpty() && view_ && !endedBySystem_)
        view_->ShowParting(text);
}

void Application::CountsRefused(bool outOfRoom)
{
    countsUnsaved_ = true;
    DataFolderRefused(QString::fromUtf16(outOfRoom ? u"计数无法保存：磁盘空间不足。Orvane 照常运行。"
                                                   : u"计数无法保存：数据文件夹不能写入。Orvane 照常运行。"));
}

void Application::LocalFilesRefused()
{
    // While the folder's notice stands, that says it.
    if (!dataNotice_.Standing())
        ShowStatus(CauseText(UpdateCause::LocalFiles));
}

void Application::TryChainAgainLater()
{
    // A download that found the folder taking no writes fails again while it does: the retry tries the
    // folder first. No recovery line follows: what comes of the chain tells that.
    chainRetry_.Refused(sinceStart_.elapsed());
    if (!rules_.HasShutDown())
        tmrDataFolder_->start();
}

void Application::DataFolderRefused(const QString &text)
{
    const QString said = dataNotice_.Failed(text);
    if (!said.isEmpty() && view_)
        view_->ShowStatus(said);
    if (!rules_.HasShutDown())
        tmrDataFolder_->start();
}

void Application::TryDataFolder()
{
    // once the folder took writes, only its files are tried: they refuse before they write anything
    if (!optionsRead_)
        return;
    const bool filesDue = dataNotice_.Standing() || !unsavedOptions_.empty() || countsUnsaved_;
    const bool chainDue = chainRetry_.Due(sinceStart_.elapsed());
    if (!filesDue && !chainDue) {
        if (!chainRetry_.Pending())
            tmrDataFolder_->stop();
        return;
    }
    // A data folder of the user's own is made again if it was taken away. A portable folder holds the
    // programs too: taken away, it was moved or deleted with them, and an empty one made in its place
    // would take the real one inside it when it is moved back.
    const QString &dir = setup_.paths.dataDir;
    if (!filesRetried_ && ((dir != setup_.paths.programDir && !QDir().mkpath(dir)) || !FolderTakesWrites(dir)))
        return;
    if (chainDue && chain_->TryAgain())
        chainRetry_.Tried();
    if (!filesDue)
        return;
    // a folder made again has lost the options file: what this run holds is written whole
    if (!QFile::exists(setup_.paths.dataDir + QStringLiteral("SysOption.orv")))
        for (auto write : {&TGlobalOption::WriteOptions, &TGlobalOption::WriteDeskTopLink})
            if (std::find(unsavedOptions_.begin(), unsavedOptions_.end(), write) == unsavedOptions_.end())
                unsavedOptions_.push_back(write);
    const bool resaving = !unsavedOptions_.empty();
    // each failure was logged once already
    std::erase_if(unsavedOptions_, [this](auto write) { return WriteOption(write, false); });
    if (countsUnsaved_ && view_ && view_->WriteLostCounts())
        countsUnsaved_ = false;
    // still unsaved: the folder takes writes but a file of it does not (its write bit was taken, a folder
    // holds its name), so the notice stands and the file is tried until it takes them
    if (!unsavedOptions_.empty() || countsUnsaved_) {
        if (!std::exchange(filesRetried_, true))
            qCWarning(lcShell).nospace()
                << "the data folder takes writes, but "
                << (unsavedOptions_.empty() ? "the directory's counts do not" : "the options file does not")
                << ": they are tried until they do";
        return;
    }
    filesRetried_ = false;
    if (!chainRetry_.Pending())
        tmrDataFolder_->stop();
    if (const QString recovered = dataNotice_.Recovered(resaving); view_ && !recovered.isEmpty())
        view_->ShowStatus(recovered);
}

void Application::StartCountRefresh()
{
    if (!rules_.HasShutDown())
        view_->StartCountRefresh();
}

bool Application::StartUpdater()
{
    // while an updater runs, a second one would only fight it over the same files
    if (!SingleInstanceLock(QString::fromLatin1(kUpdaterLock)).Acquired())
        return false;
    return StartProgram(setup_.paths.programDir + ProgramFile("OrvaneUpdate"));
}

void Application::ShutDown()
{
    const ShellActions a = rules_.ShutDown();
    if (a & ShellAction::StopWork) {
        tmrDataFolder_->stop();
        chain_->StopThreads();
        if (view_)
            view_->StopWindowWork(); // waits, with a bound, for the directory's refresh
        // a halted download changes no file, so one that has not ended by then is left to end on its own
        if (!work_.WaitAll(3000))
            qCWarning(lcShell) << "a download did not end in time";
    }
    if (a & ShellAction::WriteIsHideOn) {
        // An end requested before the options were ever read must not overwrite them with blanks.
        Options().IsHide = true;
        SaveOption(&TGlobalOption::WriteIsHide, true); // the user still gets the exit asked for
    }
    if ((a & ShellAction::ReleaseWindows) && view_)
        view_->ReleaseWindows();
}

void Application::End()
{
    ShutDown();
    emit Ended();
}

void Application::EndForTheSystem()
{
    endedBySystem_ = true;
    End();
}

} // namespace ov
