/*
 * Drives PageModel against a FakeStrip whose tabs, captions, active page, progress bar, address
 * box and per-page call lists the tests read back. The strip's first page always stays at the
 * front. Pages opened at run time are numbered from 1, Page(n) returns null once page n is closed,
 * and numbers are not reused. Most commands reach only the first page or the newest open run-time
 * page. Captions come from CutTitle, the list-entry rule or the loading caption.
 */
#include "FakeStrip.h"
#include "browser/PageModel.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ov;
using ovtest::FakeBrowser;
using ovtest::FakeStrip;

namespace {

const QString kLoading = QString::fromUtf16(kLoadingCaption);

// strip is declared before model so that it exists when model is built on it.
class Pages : public testing::Test {
protected:
    // Turns the model's page n into the strip's FakeBrowser so that its title, busy flag and
    // recorded calls can be set and read.
    FakeBrowser *Page(int n) { return strip.Fake(model.Page(n)); }
    void Open(int count)
    {
        for (int i = 0; i < count; ++i)
            model.NewPage(PageKind::ByUser, QString());
    }

    FakeStrip strip;
    PageModel model{strip};
};

TEST_F(Pages, TabStripDoubleClicks)
{
    struct Case {
        const char *name;
        int mouseDownTab; // -1: beside the tabs
        int pagesAfter;   // tabs in the strip afterwards (two run-time pages before)
        int hit;
    };
    // Each case starts from two blank run-time pages, so four tabs means a third page was opened
    // and two means page 2 was closed.
    for (const Case &c : {Case{"beside the tabs opens a blank page", -1, 4, 0},
                          Case{"on the first tab does nothing", 0, 3, 2},
                          Case{"on a run-time tab closes it", 2, 2, 1}}) {
        FakeStrip s;
        PageModel m(s);
        m.NewPage(PageKind::ByUser, QString());
        m.NewPage(PageKind::ByUser, QString());
        if (c.mouseDownTab >= 0)
            s.active = s.tabs[static_cast<size_t>(c.mouseDownTab)]; // the press on a tab activates it
        m.TabMouseDown(c.mouseDownTab);
        EXPECT_EQ(m.iTabHit(), c.hit) << c.name;
        m.TabDoubleClick();
        EXPECT_EQ(static_cast<int>(s.tabs.size()), c.pagesAfter) << c.name;
        EXPECT_EQ(s.tabs.front(), &s.first) << c.name;
        // Only the case that opens a blank page readies the address box.
        EXPECT_EQ(s.addressEdits, c.pagesAfter == 4 ? 1 : 0) << c.name;
    }
    // the new page: numbered 3, captioned and navigated blank, active
    FakeStrip s;
    PageModel m(s);
    m.TabMouseDown(-1);
    m.TabDoubleClick();
    EXPECT_EQ(m.iPageCount(), 1);
    EXPECT_EQ(s.ActiveCaption(), QStringLiteral("about:blank"));
    EXPECT_EQ(s.Fake(s.active)->calls, QStringList{QStringLiteral("navigate about:blank")});
}

TEST_F(Pages, NumbersAreNeverReused)
{
    // Closing page 2 leaves a hole: the count stays 3 and Page(2) is null. The next page is
    // therefore number 4, appended last and made active, and because it was opened from the
    // browser it is captioned as loading.
    Open(3);
    strip.active = model.Page(2);
    model.CloseActivePage();
    EXPECT_EQ(model.iPageCount(), 3);
    EXPECT_EQ(model.Page(2), nullptr);
    model.NewPage(PageKind::FromBrowser, QStringLiteral("http://x/"));
    EXPECT_EQ(model.iPageCount(), 4);
    EXPECT_EQ(model.Caption(4), kLoading);
    EXPECT_EQ(strip.active, model.Page(4));
    EXPECT_EQ(strip.tabs.back(), model.Page(4));
    EXPECT_EQ(Page(4)->calls, QStringList{QStringLiteral("navigate http://x/")});
}

TEST_F(Pages, FirstPageIsNeverClosed)
{
    model.CloseActivePage();
    EXPECT_EQ(strip.tabs.size(), 1u);
}

TEST_F(Pages, MoreThanAHundredPagesAreAllowed)
{
    // The 101 pages plus the first make 102 tabs, and pages 100 and 101 are distinct, so nothing
    // stops at a hundred.
    Open(101);
    EXPECT_EQ(model.iPageCount(), 101);
    ASSERT_NE(model.Page(101), nullptr);
    EXPECT_NE(model.Page(101), model.Page(100));
    EXPECT_EQ(strip.tabs.size(), 102u);
}

TEST_F(Pages, ClosedNewestPageFallsBackToTheNewestOpenOne)
{
    Open(3);
    Page(2)->title = QStringLiteral("Second");
    Page(3)->title = QStringLiteral("Third");
    strip.active = model.Page(3);
    model.CloseActivePage(); // strip activates page 2
    // Whichever page completes, the caption goes to the newest open page, now page 2, and is taken
    // from that page's own title.
    model.DocumentComplete(model.Page(1));
    EXPECT_EQ(model.Caption(2), QStringLiteral("Second"));
    // Page 2 is now the newest, so both the navigation and the reload reach it.
    model.NavigateNewestPage(QStringLiteral("http://n/"));
    EXPECT_EQ(Page(2)->calls.last(), QStringLiteral("navigate http://n/"));
    model.RunOnActivePage(PageCommand::Reload);
    EXPECT_EQ(Page(2)->calls.last(), QStringLiteral("reload"));

    // with every run-time page closed, nothing is addressed at all
    model.CloseActivePage();
    strip.active = model.Page(1);
    model.CloseActivePage();
    // NavigateNewestPage and a null DocumentComplete reach no page, so the reload is the only call
    // the first page records.
    model.NavigateNewestPage(QStringLiteral("http://n/"));
    model.DocumentComplete(nullptr);
    model.RunOnActivePage(PageCommand::Reload);
    EXPECT_EQ(strip.first.calls, QStringList{QStringLiteral("reload")});
}

TEST_F(Pages, CompletedDocumentCaptionsTheNewestPageWithItsCutTitle)
{
    Open(2);
    Page(1)->title = QStringLiteral("Older");
    // Eleven characters are cut to ten, because each of these counts two bytes against the twenty
    // that CutTitle keeps.
    Page(2)->title = QString::fromUtf16(u"一二三四五六七八九十十一");
    model.DocumentComplete(model.Page(1));
    EXPECT_EQ(model.Caption(1), QStringLiteral("about:blank")) << "an older page keeps its caption";
    EXPECT_EQ(model.Caption(2), QString::fromUtf16(u"一二三四五六七八九十"));
    Page(2)->title.clear();
    model.DocumentComplete(model.Page(2));
    EXPECT_EQ(model.Caption(2), QString::fromUtf16(u"一二三四五六七八九十")) << "an empty title changes nothing";
    // A completed first page leaves the first tab's caption as it was, here still empty.
    model.DocumentComplete(&strip.first);
    EXPECT_EQ(strip.captions[0], QString());
}

TEST_F(Pages, TypedAddressReusesTheNewestBlankPage)
{
    // With no run-time page open, the typed address opens page 1, captioned about:blank.
    model.OpenInNewPage(QStringLiteral("http://a/"));
    ASSERT_EQ(model.iPageCount(), 1);
    EXPECT_EQ(strip.ActiveCaption(), QStringLiteral("about:blank"));
    // Page 1 is still captioned about:blank, so the next address reuses it instead of opening
    // another page.
    model.OpenInNewPage(QStringLiteral("http://b/"));
    EXPECT_EQ(model.iPageCount(), 1);
    EXPECT_EQ(Page(1)->calls, (QStringList{QStringLiteral("navigate http://a/"), QStringLiteral("navigate http://b/")}));
    Page(1)->title = QStringLiteral("B");
    model.DocumentComplete(model.Page(1));
    // Once completion has captioned page 1 with its title it is no longer blank, so this address
    // opens page 2.
    model.OpenInNewPage(QStringLiteral("http://c/"));
    EXPECT_EQ(model.iPageCount(), 2);
}

TEST(ProgressPosition, FollowsTheProgressRule)
{
    // (50, 200) gives 50 * 100 / 200 = 25 and (1, 2) gives 50. Each case here outside 1 to 100
    // comes out as 1: 5 of 1 would be 500, 0 of 0 has no ratio, and -1 or 0 of 100 fall below 1.
    const std::tuple<int, int, int> cases[] = {{0, 0, 1}, {5, 1, 1}, {50, 200, 25}, {100, 100, 100},
                                               {-1, 100, 1}, {1, 2, 50}, {0, 100, 1}};
    for (const auto &[p, m, expected] : cases)
        EXPECT_EQ(ProgressPosition(p, m), expected) << p << "/" << m;
}

TEST_F(Pages, ProgressBarShowsOnlyWhileAPageLoads)
{
    Open(2);
    struct Step {
        const char *name;
        IBrowserView *page;
        int p, m;
        bool busy;      // the page itself still loads
        bool otherBusy; // the other run-time page still loads
        int position;
        bool visible;
    };
    // The bar shows while the reporting page or the other run-time page is still busy, and its
    // position is ProgressPosition of the reported values.
    const Step steps[] = {
        {"a run-time page loads", model.Page(1), 50, 200, true, false, 25, true},
        {"it is done", model.Page(1), -1, 100, false, false, 1, false},
        {"the first page begins, no progress yet", &strip.first, 0, 100, true, false, 1, true},
        {"the first page loads", &strip.first, 30, 100, true, false, 30, true},
        {"the first page is done", &strip.first, -1, 100, false, false, 1, false},
        {"done while another still loads", &strip.first, -1, 100, false, true, 1, true},
    };
    for (const Step &s : steps) {
        // Every page in the strip is a FakeBrowser, so the cast is how a step sets the busy flag
        // the model reads.
        static_cast<FakeBrowser *>(s.page)->busy = s.busy;
        Page(2)->busy = s.otherBusy;
        model.ProgressChanged(s.page, s.p, s.m);
        EXPECT_EQ(strip.progress, s.position) << s.name;
        EXPECT_EQ(strip.progressVisible, s.visible) << s.name;
    }
}

// Worked from the cases: an ASCII letter counts one byte and each of these Chinese characters two,
// so "a" plus nine characters is 19 bytes and a tenth would make 21.
TEST(CutTitle, KeepsAtMostTwentyBytesWithoutSplittingACharacter)
{
    const std::pair<const char16_t *, const char16_t *> cases[] = {
        {u"short", u"short"},
        {u"exactly twenty bytes", u"exactly twenty bytes"},
        {u"twenty-one bytes long", u"twenty-one bytes lon"},
        {u"一二三四五六七八九十", u"一二三四五六七八九十"},
        {u"一二三四五六七八九十一", u"一二三四五六七八九十"},
        {u"a一二三四五六七八九十", u"a一二三四五六七八九"},
        {u"", u""},
    };
    for (const auto &[title, cut] : cases)
        EXPECT_EQ(CutTitle(QString::fromUtf16(title)), QString::fromUtf16(cut));
}

TEST_F(Pages, ToolbarCommandsFollowTheFirstOrTheNewestPageOnly)
{
    Open(2);
    // Page 1 is older than page 2, so GoBack on it is dropped and no page records a call.
    strip.active = model.Page(1); // an older run-time page
    model.RunOnActivePage(PageCommand::GoBack);
    EXPECT_TRUE(strip.first.calls.isEmpty());
    EXPECT_TRUE(Page(1)->calls.isEmpty());
    EXPECT_TRUE(Page(2)->calls.isEmpty());

    strip.active = model.Page(2);
    Page(2)->busy = true;
    // A busy newest page is stopped before the command runs on it.
    model.RunOnActivePage(PageCommand::Print);
    EXPECT_EQ(Page(2)->calls, (QStringList{QStringLiteral("stop"), QStringLiteral("print")}));

    strip.active = &strip.first;
    strip.first.busy = true;
    // The first page stops once because it is busy and once more for the Stop command itself.
    model.RunOnActivePage(PageCommand::Stop);
    EXPECT_EQ(strip.first.calls, (QStringList{QStringLiteral("stop"), QStringLiteral("stop")}))
        << "a busy first page is told to stop twice";
}

TEST_F(Pages, FirstPageOpensShowTheFirstPageAndSetTheirCaptions)
{
    Open(1);
    strip.first.busy = true;
    // A busy first page is stopped before it navigates, and the first tab is captioned and shown
    // even though page 1 was active.
    model.OpenInFirstPage(QStringLiteral("http://menu/"));
    EXPECT_EQ(strip.first.calls, (QStringList{QStringLiteral("stop"), QStringLiteral("navigate http://menu/")}));
    EXPECT_EQ(strip.captions[0], QString::fromUtf16(u"Orvane - 列表"));
    EXPECT_EQ(strip.active, &strip.first) << "what is opened is what is shown";
    strip.first.busy = false;
    // An entry's caption is its text before the first "(" plus " - 列表": "a(b)(3)" gives "a", and
    // "NoCount" gives an empty name.
    const std::pair<const char16_t *, const char16_t *> entries[] = {
        {u"Vista技巧(12)", u"Vista技巧 - 列表"}, {u"a(b)(3)", u"a - 列表"}, {u"NoCount", u" - 列表"}};
    for (const auto &[entry, caption] : entries) {
        strip.active = model.Page(1);
        model.OpenListEntry(QStringLiteral("http://list/"), QString::fromUtf16(entry));
        EXPECT_EQ(strip.captions[0], QString::fromUtf16(caption));
        EXPECT_EQ(strip.active, &strip.first);
    }
}

TEST_F(Pages, AddressBoxFollowsOnlyThePageShown)
{
    Open(2);
    strip.first.address = QStringLiteral("http://first/");
    Page(1)->address = QStringLiteral("http://one/");
    Page(2)->address = QStringLiteral("http://two/");
    struct Step {
        const char *name;
        std::function<void()> act;
        QStringList shown; // what the box is told by this step
    };
    // Only the active page reports its address to the box. Switching tabs reports the newly active
    // page's address, and a null page reports nothing.
    const Step steps[] = {
        {"the active page navigates", [&] { model.AddressChanged(model.Page(2)); }, {QStringLiteral("http://two/")}},
        {"a page in the background navigates", [&] { model.AddressChanged(model.Page(1)); }, {}},
        {"the first page in the background", [&] { model.AddressChanged(&strip.first); }, {}},
        {"switching tabs", [&] { strip.active = &strip.first; model.ActivePageChanged(); },
         {QStringLiteral("http://first/")}},
        {"the first page navigates while shown", [&] { model.AddressChanged(&strip.first); },
         {QStringLiteral("http://first/")}},
        {"no page", [&] { model.AddressChanged(nullptr); }, {}},
    };
    for (const Step &step : steps) {
        // Cleared before each step, so each step's list holds only what that step reported.
        strip.shownAddresses.clear();
        step.act();
        EXPECT_EQ(strip.shownAddresses, step.shown) << step.name;
    }
}

TEST_F(Pages, NewBlankPageOfTheUserReadiesTheAddressBox)
{
    // A blank page the user asks for becomes page 1, active and captioned about:blank, and readies
    // the address box once.
    model.OpenBlankPage();
    EXPECT_EQ(model.iPageCount(), 1);
    EXPECT_EQ(strip.active, model.Page(1));
    EXPECT_EQ(strip.ActiveCaption(), QStringLiteral("about:blank"));
    EXPECT_EQ(strip.addressEdits, 1);
    model.NewWindowRequested(QStringLiteral("http://asked/"));
    model.OpenInNewPage(QStringLiteral("http://typed/"));
    EXPECT_EQ(strip.addressEdits, 1) << "pages the user did not ask blank leave the focus alone";
}

TEST_F(Pages, NewWindowLetsTheEngineDeliverOrFallsBackToTheStatusAddress)
{
    // The status text is kept as the fallback. A new window that comes with an address is left for
    // the engine to fill and is captioned as loading, while one with no address is navigated to
    // the kept status text.
    model.StatusTextChanged(QStringLiteral("http://hovered/"));
    IBrowserView *delivered = model.NewWindowRequested(QStringLiteral("http://asked/"));
    EXPECT_TRUE(strip.Fake(delivered)->calls.isEmpty()) << "the engine delivers the document itself";
    EXPECT_EQ(strip.ActiveCaption(), kLoading);
    IBrowserView *fallback = model.NewWindowRequested(QString());
    EXPECT_EQ(strip.Fake(fallback)->calls, QStringList{QStringLiteral("navigate http://hovered/")});
    EXPECT_EQ(model.iPageCount(), 2);
}

TEST_F(Pages, ZoomIsClampedToTheEnginesLevels)
{
    // SetZoom keeps levels from 0 to 4, so 9 becomes 4 and -3 becomes 0; with only the first page
    // open, the first page is the one zoomed.
    for (const auto &[asked, applied] : {std::pair{4, 4}, {0, 0}, {9, 4}, {-3, 0}}) {
        model.SetZoom(asked);
        EXPECT_EQ(strip.first.zoom, applied);
    }
}

} // namespace
