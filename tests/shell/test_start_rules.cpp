#include "shell/StartRules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace ov;
using A = ShellAction;

namespace {

// The events of the main window, each a step the rules are driven through.
struct Step {
    const char *name;
    std::function<ShellActions(StartRules &)> run;
};

const Step normalStart{"normal start", [](StartRules &r) { return r.Create(true, true); }};
const Step hiddenStart{"hidden start", [](StartRules &r) { return r.Create(false, true); }};
const Step secondNormal{"second copy, normal start", [](StartRules &r) { return r.Create(true, false); }};
const Step secondHidden{"second copy, hidden start", [](StartRules &r) { return r.Create(false, false); }};
const Step shown{"shown", [](StartRules &r) { return r.Shown(false); }};
const Step restored{"restored from minimised", [](StartRules &r) { return r.Shown(true); }};
const Step formShow{"showing handled", [](StartRules &r) { return r.FormShow(false); }};
const Step formShowFirstRun{"showing handled, first run", [](StartRules &r) { return r.FormShow(true); }};
const Step initTimer{"init timer", [](StartRules &r) { return r.InitTimer(); }};
const Step close{"close", [](StartRules &r) { return r.Close(); }};
const Step trayWindowUp{"tray click, window up", [](StartRules &r) { return r.TrayClick(true); }};
const Step trayWindowDown{"tray click, window hidden", [](StartRules &r) { return r.TrayClick(false); }};
const Step showRequested{"second copy asks to show", [](StartRules &r) { return r.ShowRequested(); }};
const Step quit{"exit, no question", [](StartRules &r) { return r.QueryQuit(false); }};
const Step quitAsking{"exit, with question", [](StartRules &r) { return r.QueryQuit(true); }};
const Step answerYes{"answer yes", [](StartRules &r) { return r.QuitAnswered(true); }};
const Step answerNo{"answer no", [](StartRules &r) { return r.QuitAnswered(false); }};
const Step shutDown{"shutdown", [](StartRules &r) { return r.ShutDown(); }};

// A state is the events that led to it.
struct State {
    const char *name;
    std::vector<Step> before;
};

const State fresh{"fresh", {}};
const State normalUp{"normal start shown", {normalStart, shown, formShow}};
const State hiddenUp{"hidden start before its timer", {hiddenStart}};
const State hiddenInitialised{"hidden start initialised", {hiddenStart, initTimer}};
const State hiddenThenShown{"hidden start shown before its timer", {hiddenStart, shown, formShow}};
const State ended{"ended", {normalStart, shown, formShow, shutDown}};
const State endedBeforeShowing{"ended before the showing was handled", {normalStart, shown, shutDown}};

const ShellActions initialiseOnShowing =
    A::Initialise | A::StartUpdateCheck | A::StartHotFile | A::StartPopupTimer | A::WriteIsHideOff;
const ShellActions orderlyEnd = A::StopWork | A::WriteIsHideOn | A::ReleaseWindows;

struct Case {
    State state;
    Step event;
    ShellActions expected;
    bool initialisedAfter;
    bool endedAfter;
};

TEST(StartRules, EachStateAndEventGivesItsActionsAndFlagWrites)
{
    const std::vector<Case> cases = {
        // start: the tray icon only for the one copy that goes on
        {fresh, normalStart, A::ShowTrayIcon | A::ShowWindow, false, false},
        {fresh, hiddenStart,
         A::ShowTrayIcon | A::ReadOptions | A::StartInitTimer | A::StartPopupTimer | A::WriteIsHideOff, false, false},
        {fresh, secondNormal, A::AskFirstCopyToShow | A::EndAtOnce, false, false},
        {fresh, secondHidden, A::EndAtOnce, false, false},
        // a showing: handled later, and a restore from minimised is none
        {normalUp, shown, A::ScheduleFormShow, true, false},
        {normalUp, restored, {}, true, false},
        // the one-time initialisation: once per process, on the first showing of a normal start...
        {{"normal start", {normalStart}}, formShow, initialiseOnShowing, true, false},
        {{"normal start", {normalStart}}, formShowFirstRun, initialiseOnShowing | A::StartFirstRunProgram, true, false},
        {normalUp, formShow, {}, true, false},
        {normalUp, formShowFirstRun, A::StartFirstRunProgram, true, false},
        {normalUp, initTimer, A::StopInitTimer, true, false},
        // ... and on the timer of a hidden start, never on its showing
        {hiddenUp, formShow, {}, false, false},
        {hiddenUp, formShowFirstRun, A::StartFirstRunProgram, false, false},
        {hiddenUp, initTimer, A::StopInitTimer | A::Initialise | A::StartUpdateCheck, true, false},
        {hiddenThenShown, initTimer, A::StopInitTimer | A::Initialise | A::StartUpdateCheck, true, false},
        {hiddenInitialised, initTimer, A::StopInitTimer, true, false},
        {hiddenInitialised, formShow, {}, true, false},
        // close goes to the tray and says the run is on; the tray click toggles
        {normalUp, close, A::HideToTray | A::WriteIsHideOff, true, false},
        {hiddenUp, close, A::HideToTray | A::WriteIsHideOff, false, false},
        {normalUp, trayWindowUp, A::HideToTray, true, false},
        {hiddenUp, trayWindowDown, A::ShowWindow, false, false},
        {hiddenUp, showRequested, A::ShowWindow, false, false},
        // exit: ask only when QuitOK says so; the end writes IsHide = 1 once
        {normalUp, quit, A::RemoveNewEditionMarker | A::ShutDown | A::EndProgram, true, false},
        {normalUp, quitAsking, A::AskToQuit, true, false},
        {{"asked to quit", {normalStart, shown, formShow, quitAsking}}, answerYes,
         A::RemoveNewEditionMarker | A::ShutDown | A::EndProgram, true, false},
        {{"asked to quit", {normalStart, shown, formShow, quitAsking}}, answerNo, {}, true, false},
        {normalUp, shutDown, orderlyEnd, true, true},
        {hiddenUp, shutDown, orderlyEnd, false, true},
        {fresh, shutDown, orderlyEnd, false, true},
        // after the end nothing starts, shows or writes again
        {ended, shutDown, {}, true, true},
        {ended, quit, {}, true, true},
        {ended, quitAsking, {}, true, true},
        {{"ended while asking", {normalStart, quitAsking, shutDown}}, answerYes, {}, false, true},
        {ended, close, A::AcceptClose, true, true},
        {ended, showRequested, {}, true, true},
        {ended, formShowFirstRun, {}, true, true},
        {endedBeforeShowing, formShow, {}, false, true},
        {{"hidden start ended", {hiddenStart, shutDown}}, initTimer, A::StopInitTimer, false, true},
    };
    for (const Case &c : cases) {
        StartRules rules;
        for (const Step &s : c.state.before)
            s.run(rules);
        const ShellActions got = c.event.run(rules);
        const std::string where = std::string(c.state.name) + " / " + c.event.name;
        EXPECT_EQ(got.toInt(), c.expected.toInt()) << where;
        EXPECT_EQ(rules.HasInitialised(), c.initialisedAfter) << where;
        EXPECT_EQ(rules.HasShutDown(), c.endedAfter) << where;
    }
}

TEST(StartRules, EachShowingIsHandledOnceHoweverManyWaysReachIt)
{
    StartRules rules;
    rules.Create(true, true);
    EXPECT_FALSE(rules.TakePendingFormShow()) << "nothing shown yet";
    rules.Shown(true);
    EXPECT_FALSE(rules.TakePendingFormShow()) << "a restore is no showing";
    rules.Shown(false);
    rules.Shown(false);
    EXPECT_TRUE(rules.TakePendingFormShow());
    // the close or tray click that got there first leaves nothing for the scheduled call
    EXPECT_FALSE(rules.TakePendingFormShow());
}

TEST(StartRules, AnOrderlyEndThenANewProcessInitialisesAgain)
{
    // IsHide is what a run leaves in the file; the next process initialises whatever it says
    StartRules first;
    first.Create(true, true);
    first.FormShow(false);
    EXPECT_TRUE(first.ShutDown() & A::WriteIsHideOn);
    StartRules next;
    next.Create(true, true);
    EXPECT_TRUE(next.FormShow(false) & A::Initialise);
}

} // namespace
