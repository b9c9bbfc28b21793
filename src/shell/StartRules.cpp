#include "shell/StartRules.h"

namespace ov {

using A = ShellAction;

ShellActions StartRules::Create(bool normalStart, bool onlyCopy)
{
    if (!onlyCopy)
        // the launcher was used because the user wants the window: the running copy shows it
        return normalStart ? (A::AskFirstCopyToShow | A::EndAtOnce) : ShellActions(A::EndAtOnce);
    // The tray icon only now: a copy that ends at once shows nothing.
    if (normalStart)
        return A::ShowTrayIcon | A::ShowWindow;
    hiddenStart_ = true;
    return A::ShowTrayIcon | A::ReadOptions | A::StartInitTimer | A::StartPopupTimer | A::WriteIsHideOff;
}

ShellActions StartRules::Shown(bool spontaneous)
{
    if (spontaneous)
        return {};
    formShowPending_ = true;
    return A::ScheduleFormShow;
}

bool StartRules::TakePendingFormShow()
{
    const bool pending = formShowPending_;
    formShowPending_ = false;
    return pending;
}

ShellActions StartRules::FormShow(bool firstRun)
{
    if (shutDown_)
        return {};
    ShellActions actions;
    if (firstRun)
        actions |= A::StartFirstRunProgram;
    if (hiddenStart_ || initStarted_)
        return actions;
    initStarted_ = true;
    return actions | A::Initialise | A::StartUpdateCheck | A::StartHotFile | A::StartPopupTimer | A::WriteIsHideOff;
}

ShellActions StartRules::InitTimer()
{
    if (initStarted_ || shutDown_)
        return A::StopInitTimer;
    initStarted_ = true;
    return A::StopInitTimer | A::Initialise | A::StartUpdateCheck;
}

ShellActions StartRules::Close()
{
    if (shutDown_)
        return A::AcceptClose; // the end is under way: let the application close its windows
    // IsHide = 0 again: OVConfig may have written it over while the window was open.
    return A::HideToTray | A::WriteIsHideOff;
}

ShellActions StartRules::TrayClick(bool windowUp)
{
    return windowUp ? A::HideToTray : A::ShowWindow;
}

ShellActions StartRules::ShowRequested() const
{
    return shutDown_ ? ShellActions() : ShellActions(A::ShowWindow);
}

ShellActions StartRules::QueryQuit(bool quitOK)
{
    if (shutDown_)
        return {};
    if (quitOK)
        return A::AskToQuit;
    return QuitAnswered(true);
}

ShellActions StartRules::QuitAnswered(bool yes)
{
    // the question waited in a local event loop: the end may have come meanwhile
    if (!yes || shutDown_)
        return {};
    return A::RemoveNewEditionMarker | A::ShutDown | A::EndProgram;
}

ShellActions StartRules::ShutDown()
{
    if (shutDown_)
        return {};
    shutDown_ = true;
    return A::StopWork | A::WriteIsHideOn | A::ReleaseWindows;
}

} // namespace ov
