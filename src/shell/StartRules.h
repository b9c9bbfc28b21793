#pragma once
// When the main window starts, initialises, hides and ends, and which option flag it writes then.
// The window asks at each event and carries out the actions; it decides none of this itself.

#include <QFlags>

namespace ov {

enum class ShellAction : unsigned {
    EndAtOnce = 1u << 0,          // another copy runs: this one ends before showing anything
    AskFirstCopyToShow = 1u << 1, // ... and, on a normal start, brings that copy's window forward
    ShowTrayIcon = 1u << 2,
    ShowWindow = 1u << 3,
    HideToTray = 1u << 4,
    ScheduleFormShow = 1u << 5,   // handle the showing once it has been painted
    ReadOptions = 1u << 6,        // re-read the options file, which OVConfig may have changed
    StartFirstRunProgram = 1u << 7, // when it starts, write IsFristRun = 0
    Initialise = 1u << 8,         // the one-time initialisation, with the loading window on a showing
    StartUpdateCheck = 1u << 9,
    StartHotFile = 1u << 10,
    StartInitTimer = 1u << 11,
    StopInitTimer = 1u << 12,
    StartPopupTimer = 1u << 13,
    WriteIsHideOff = 1u << 14,    // IsHide = 0: this run is on
    AskToQuit = 1u << 15,
    RemoveNewEditionMarker = 1u << 16,
    ShutDown = 1u << 17,
    EndProgram = 1u << 18,
    AcceptClose = 1u << 19,
    StopWork = 1u << 20,          // timers, pages in flight, background threads
    WriteIsHideOn = 1u << 21,     // IsHide = 1: this run ended in order
    ReleaseWindows = 1u << 22,    // the options copy, the popup, the pages, the tray icon
};
Q_DECLARE_FLAGS(ShellActions, ShellAction)
Q_DECLARE_OPERATORS_FOR_FLAGS(ShellActions)

class StartRules {
public:
    // The program has started; `onlyCopy` is false when another copy holds the single-copy lock.
    ShellActions Create(bool normalStart, bool onlyCopy);
    // The window became visible; a spontaneous showing (a restore from minimised) is no new showing.
    ShellActions Shown(bool spontaneous);
    // True once for each scheduled showing not yet handled.
    bool TakePendingFormShow();
    // The scheduled handling of a showing; `firstRun` is IsFristRun as freshly read.
    ShellActions FormShow(bool firstRun);
    // The hidden start's timer fired.
    ShellActions InitTimer();
    // The user closed the window.
    ShellActions Close();
    // The tray icon was clicked; `windowUp` when the window is visible and not minimised.
    ShellActions TrayClick(bool windowUp);
    // A second copy asked this one to show its window.
    ShellActions ShowRequested() const;
    // An Exit command; `quitOK` is QuitOK as freshly read. Nothing once the end is under way.
    ShellActions QueryQuit(bool quitOK);
    // The user's answer to the exit question.
    ShellActions QuitAnswered(bool yes);
    // The orderly end was requested, from any source; it happens at most once.
    ShellActions ShutDown();

    bool HasShutDown() const { return shutDown_; }
    bool HasInitialised() const { return initStarted_; }

private:
    bool hiddenStart_ = false; // then the timer, not the first showing, initialises
    bool initStarted_ = false; // once per process, whatever an earlier run left in the file
    bool formShowPending_ = false;
    bool shutDown_ = false;
};

} // namespace ov
