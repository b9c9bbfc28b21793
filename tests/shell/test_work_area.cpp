// Windows on a screen with panels: run by with_panels.sh on a display of its own whose work area leaves
// room for a panel on the left and one at the bottom, so what is measured is the available area.

#include "config/FrmConfigMain.h"
#include "online/FrmGood.h"
#include "shell/SideWindows.h"
#include "support/TempDir.h"
#include "updater/FrmDown.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace ov;

namespace {

// availableGeometry leaves out the space the panels reserve, unlike geometry.
QRect AvailableArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Guards the other tests: on a screen without panels both areas match, and a centring check could
// not tell them apart.
TEST(WorkArea, TheDisplayHasPanels)
{
    ASSERT_NE(AvailableArea(), QGuiApplication::primaryScreen()->geometry())
        << "run by with_panels.sh: without panels nothing here tells the available area from the screen";
}

TEST(WorkArea, CompanionsAndSideWindowsOpenCentredOnTheAvailableArea)
{
    // The portable paths and the autostart file point into temporary folders.
    ovtest::TempDir app, home;
    struct Case {
        const char *what;
        std::function<std::unique_ptr<QWidget>()> make;
    };
    const Case cases[] = {
        {"OVConfig", [&] { return std::make_unique<TFrmConfigMain>(AppPaths::Portable(app.Path()), home.File("autostart")); }},
        {"OrvaneUpdate", [&] { return std::make_unique<updater::TFrmMain>(AppPaths::Portable(app.Path()), ServerConfig{}); }},
        {"loading window", [] { return std::make_unique<TuFrmLoad>(); }},
        {"about window", [] { return std::make_unique<TFrmabout>(QStringLiteral("http://www.orvane.example/"), QDateTime(), nullptr); }},
        {"rights notice", [] { return std::make_unique<TFrmCopyright>(nullptr); }},
    };
    for (const Case &c : cases) {
        std::unique_ptr<QWidget> w = c.make();
        // frameGeometry includes the window frame, so the whole window is measured rather than
        // just its client area.
        const QPoint offset = w->frameGeometry().center() - AvailableArea().center();
        // A Manhattan distance of at most 2 pixels allows for halving odd sizes.
        EXPECT_LE(offset.manhattanLength(), 2) << c.what << ": centre off by " << offset.x() << "," << offset.y();
    }
}

TEST(WorkArea, PopupRestsAboveTheBottomPanelAtTheRightEdge)
{
    ovtest::TempDir app;
    // The temporary folder gets a small hot file with two software links for the popup to list.
    ovtest::WriteAll(app.File("HotFile.tbk"), "<div id=\"headNav250\">\xCD\xC6\xBC\xF6\xC8\xED\xBC\xFE</div>"
                                              "<a href=\"/soft/1.html\" title=\"one\"><a href=\"/soft/3.html\" title=\"three\"></div>");
    TFrmGood popup(app.Path(), QStringLiteral("http://127.0.0.1:9"));
    ASSERT_TRUE(popup.ShowPopup());
    const QRect area = AvailableArea();
    // The popup's top must come to rest 12 pixels above the bottom of the available area. For
    // example, with an area at y 0 of height 1000 and a frame 200 high, the top is 788.
    EXPECT_EQ(popup.SlideState().targetTop, area.y() + area.height() - popup.frameGeometry().height() - 12);
    // The popup's right edge sits 3 pixels inside the available area's right edge.
    EXPECT_EQ(popup.x() + popup.width() + 3, area.x() + area.width());
}

} // namespace
