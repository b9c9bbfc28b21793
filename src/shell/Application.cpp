#include "shell/Application.h"

#include "directory/Database.h"
#include "platform/Launch.h"
#include "platform/Log.h"
#include "platform/SignalWatcher.h"
#include "platform/SingleInstance.h"
#include "shell/ShellLogic.h"

#include <stdexcept>
#include <utility>

namespace ov {

Application::Application(AppSetup setup, QObject *parent)
    : QObject(parent), setup_(std::move(setup)), db_(std::make_unique<TDM>(setup_.paths.dataDir)),
      options_(setup_.paths.dataDir, setup_.servers)
{
    IChainShell &shell = *this;
    chain_ = std::make_unique<UpdateChain>(setup_.paths.dataDir, setup_.servers, *db_, shell, work_);
    if (setup_.watchSignals) {
        watcher_ = std::make_unique<SignalWatcher>();
        connect(watcher_.get(), &SignalWatcher::TerminationRequested, this, &Application::End);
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

void Application::SaveOption(void (TGlobalOption::*write)(), bool windowGoing)
{
    try {
        (options_.*write)();
    } catch (const std::exception &e) {
        qCWarning(lcShell) << "the options could not be saved:" << e.what();
        if (std::exchange(optionsUnsaved_, true) || !view_)
            return;
        const QString text = QString::fromUtf16(u"设置无法保存：数据文件夹中的 SysOption.orv 不能写入。Orvane 照常运行。");
        if (windowGoing)
            view_->ShowParting(text);
        else
            view_->ShowStatus(text);
    }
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

} // namespace ov
