// The main window's pages, address box, menus and find bar, driven for real under the test display.

#include "MainWindowFixture.h"

namespace ovtest {
namespace {

// Pressing Return in the address box opens the typed address in a new page. These checks expect
// the page count to be 1 while the new page sits at tab 1, so the first page at tab 0 is not
// counted by iPageCount, and Page(1) is the page just opened.
TEST_F(MainWindow, TypedAddressOpensANewPage)
{
    ovtest::TestServer server;
    server.Serve("/typed", "<html><head><title>Typed</title></head><body>t</body></html>");
    auto w = StartInitialised();
    QLineEdit *address = w->AddressRow()->ieAddress()->lineEdit();
    address->clear();
    QTest::keyClicks(address, server.Url(QStringLiteral("/typed")));
    QTest::keyClick(address, Qt::Key_Return);
    // ASSERT rather than EXPECT: if no page was opened, the cast of Page(1) below would have
    // nothing to point at.
    ASSERT_EQ(w->FrmWeb()->Model().iPageCount(), 1);
    EXPECT_EQ(w->FrmWeb()->Tabs()->currentIndex(), 1);
    auto *page = static_cast<WebBrowser *>(w->FrmWeb()->Model().Page(1));
    // The title arrives after the load, so the tab text is polled rather than read at once.
    EXPECT_TRUE(WaitUntil([&] { return w->FrmWeb()->Tabs()->tabText(1) == QStringLiteral("Typed"); }, 15000));
    EXPECT_EQ(page->url().path(), QStringLiteral("/typed"));

    // a typed script address runs nothing in the open page
    address->clear();
    // The script would set the title to 'Script ran'. A refused address must leave the open page
    // as it is, open no further page, and put a reason in lblopenAddrInfo.
    QTest::keyClicks(address, QStringLiteral("javascript:void(document.title='Script ran')"));
    QTest::keyClick(address, Qt::Key_Return);
    // PageRoundTrip waits for one exchange with the page. Anything sent to it before that exchange
    // would have run by the time it returns, so the title check below is meaningful.
    ASSERT_TRUE(ovtest::PageRoundTrip(page->page())); // a script sent to the page would have run by now
    EXPECT_EQ(w->FrmWeb()->Model().iPageCount(), 1);
    EXPECT_EQ(page->title().toStdString(), "Typed");
    EXPECT_FALSE(w->findChild<QLabel *>(QStringLiteral("lblopenAddrInfo"))->text().isEmpty());
}

// The first page gets the history /a then /b, and a second page holds /c. Hiding to the tray must
// discard both pages. Showing the window must wake only the page being looked at, with its address
// and back history intact.
TEST_F(MainWindow, PagesSleepInTheTrayAndWakeWithTheirAddressAndHistory)
{
    ovtest::TestServer server;
    for (const char *name : {"a", "b", "c"})
        server.Serve(std::string("/") + name, QByteArray("<html><head><title>") + name + "</title></head><body>x</body></html>");
    // Shortens the delay before hidden pages are put to sleep, so the Sleep signal comes well
    // inside the 5 s wait below.
    pageSleepDelayMs_ = 100;
    auto w = StartInitialised();
    PageModel &pages = w->FrmWeb()->Model();
    auto *first = w->FrmWeb()->FirstBrowser();
    // Runs `navigate` and waits until `page` has finished loading `path`.
    auto load = [](WebBrowser *page, const char *path, const std::function<void()> &navigate) {
        QSignalSpy done(page, &QWebEngineView::loadFinished);
        navigate();
        return WaitUntil([&] { return !done.isEmpty() && page->url().path() == QLatin1String(path); }, 15000);
    };
    QSignalSpy firstLoads(first, &QWebEngineView::loadFinished);
    // The start page must finish first. Otherwise its own loadFinished could satisfy the wait for
    // /a.
    ASSERT_TRUE(WaitUntil([&] { return !first->IsBusy() && !firstLoads.isEmpty(); }, 15000)) << "the start page";
    ASSERT_TRUE(load(first, "/a", [&] { w->OpenURL(server.Url(QStringLiteral("/a"))); }));
    ASSERT_TRUE(load(first, "/b", [&] { w->OpenURL(server.Url(QStringLiteral("/b"))); }));
    pages.OpenInNewPage(server.Url(QStringLiteral("/c")));
    auto *second = static_cast<WebBrowser *>(pages.Page(1));
    ASSERT_TRUE(WaitUntil([&] { return second->title() == QStringLiteral("c"); }, 15000));
    // The first page is made current so it is the one looked at when the window comes back.
    pages.ShowFirstPage();
    ASSERT_EQ(first->history()->backItem().url().path(), QStringLiteral("/a"));

    using State = QWebEnginePage::LifecycleState;
    // The spy exists before TrayClick hides the window, since the sleep follows the hide.
    QSignalSpy slept(w->PageSleep(), &TraySleep::Sleep);
    w->TrayClick();
    ASSERT_FALSE(w->isVisible());
    ASSERT_TRUE(slept.wait(5000));
    EXPECT_EQ(first->page()->lifecycleState(), State::Discarded);
    EXPECT_EQ(second->page()->lifecycleState(), State::Discarded);

    // TrayClick now shows the window. The discarded first page reloads /b, which the load helper
    // waits for.
    ASSERT_TRUE(load(first, "/b", [&] { w->TrayClick(); }));
    EXPECT_EQ(first->page()->lifecycleState(), State::Active) << "the page looked at wakes at once";
    EXPECT_EQ(second->page()->lifecycleState(), State::Discarded) << "the others wait until chosen";
    EXPECT_EQ(first->title(), QStringLiteral("b"));
    ASSERT_TRUE(first->history()->canGoBack());
    EXPECT_EQ(first->history()->backItem().url().path(), QStringLiteral("/a"));

    // Choosing the second tab is what wakes it, reloading /c.
    ASSERT_TRUE(load(second, "/c", [&] { w->FrmWeb()->Tabs()->setCurrentWidget(second); }));
    EXPECT_EQ(second->page()->lifecycleState(), State::Active);
    EXPECT_EQ(second->title(), QStringLiteral("c"));
}

// A text size chosen in the menu changes the first page only while it is not loading. The zoom
// items behave as a group with exactly one checked.
TEST_F(MainWindow, TextSizeAppliesToAnIdleFirstPageOnly)
{
    ovtest::TestServer server;
    server.Serve("/idle", "<html><body>idle</body></html>");
    // The server holds /stall open, so the first page stays busy while it is requested.
    server.Stall("/stall");
    auto w = StartInitialised();
    auto *first = w->FrmWeb()->FirstBrowser();
    auto item = [&w](const char *name) { return w->findChild<QAction *>(QLatin1String(name)); };
    ASSERT_TRUE(item("bbtnZoomMid")->isChecked());

    w->OpenURL(server.Url(QStringLiteral("/idle")));
    ASSERT_TRUE(WaitUntil([&] { return first->url().path() == QStringLiteral("/idle") && !first->IsBusy(); }, 15000));
    item("bbtnZoomLargest")->trigger();
    // With bbtnZoomLargest triggered on an idle page, the page's zoom factor becomes 1.45.
    EXPECT_DOUBLE_EQ(first->zoomFactor(), 1.45);
    for (const char *name : {"bbtnZoomLarge", "bbtnZoomMid", "bbtnZoomSmall", "bbtnZoomSmallest"})
        EXPECT_FALSE(item(name)->isChecked()) << name;
    EXPECT_TRUE(item("bbtnZoomLargest")->isChecked());

    w->OpenURL(server.Url(QStringLiteral("/stall")));
    ASSERT_TRUE(WaitUntil([&] { return first->IsBusy(); }, 15000));
    // While the page is busy the choice is ignored whole: neither the factor nor the check mark
    // moves.
    item("bbtnZoomSmallest")->trigger();
    EXPECT_DOUBLE_EQ(first->zoomFactor(), 1.45) << "a loading page keeps its text size";
    EXPECT_TRUE(item("bbtnZoomLargest")->isChecked());
    EXPECT_FALSE(item("bbtnZoomSmallest")->isChecked());
    // Ends the load the server is holding open.
    first->Stop();
}

// Each bar's check item shows and hides its bar. The status-line toggle bbtnVisible hides the left
// panel without touching bbtnDirBar's check mark, so the two can disagree until the menu item is
// used.
TEST_F(MainWindow, BarCheckItemsMirrorWhatTheyShow)
{
    auto w = StartInitialised();
    auto item = [&w](const char *name) { return w->findChild<QAction *>(QLatin1String(name)); };
    QWidget *addressBar = w->findChild<QWidget *>(QStringLiteral("bbmAddrBar"));
    QWidget *pelLeft = w->findChild<QWidget *>(QStringLiteral("pelLeft"));
    QWidget *toolBar = w->findChild<QWidget *>(QStringLiteral("bbToolsbar"));
    EXPECT_FALSE(item("bbtnAddrBar")->isChecked());
    EXPECT_FALSE(addressBar->isVisible());
    item("bbtnAddrBar")->trigger();
    EXPECT_TRUE(item("bbtnAddrBar")->isChecked());
    EXPECT_TRUE(addressBar->isVisible());
    item("bbtnAddrBar")->trigger();
    EXPECT_FALSE(addressBar->isVisible());

    // After this the panel is hidden but bbtnDirBar is still checked. The next trigger therefore
    // unchecks it and the panel stays hidden.
    w->findChild<QToolButton *>(QStringLiteral("bbtnVisible"))->click();
    EXPECT_FALSE(pelLeft->isVisible());
    EXPECT_TRUE(item("bbtnDirBar")->isChecked()) << "the status-bar toggle leaves the check mark alone";
    item("bbtnDirBar")->trigger();
    EXPECT_FALSE(item("bbtnDirBar")->isChecked());
    EXPECT_FALSE(pelLeft->isVisible());
    // Hiding the tool bar leaves the menu bar, address row and status line shown.
    item("bbtnToolsBar")->trigger();
    EXPECT_FALSE(toolBar->isVisible());
    EXPECT_TRUE(w->menuBar()->isVisible());
    EXPECT_TRUE(w->AddressRow()->isVisible());
    EXPECT_TRUE(w->statusBar()->isVisible());
    // A second trigger checks bbtnDirBar again and brings the panel back.
    item("bbtnDirBar")->trigger();
    EXPECT_TRUE(pelLeft->isVisible());
}

TEST_F(MainWindow, SettingsProgramStartsAsOftenAsAsked)
{
    // The script appends one line to ovconfig.log beside itself each time it is started. It is
    // made executable for the owner only.
    WriteAll(app_.File("OVConfig"), "#!/bin/sh\necho started >> \"$(dirname \"$0\")/ovconfig.log\"\n");
    QFile::setPermissions(app_.File("OVConfig"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto w = StartInitialised();
    w->findChild<QAction *>(QStringLiteral("bbtnSetup"))->trigger();
    w->findChild<QAction *>(QStringLiteral("bbtnmOVConfig"))->trigger();
    // Two different actions each start the settings program. The log must hold exactly two lines,
    // and it is polled because the process runs on its own.
    EXPECT_TRUE(WaitUntil([&] { return ReadAll(app_.File("ovconfig.log")) == "started\nstarted\n"; }));
}

// A popup built from HotFile.tbk skips the file's first program link. Clicking a shown link opens
// it in the first page and shows the hidden window.
TEST_F(MainWindow, PopupLinkOpensTheFirstPageAndShowsTheHiddenWindow)
{
    ovtest::TestServer site;
    site.Serve("/soft/3.html", "<html><head><title>Program</title></head><body>p</body></html>");
    WriteAll(app_.File("HotFile.tbk"), "<div id=\"headNav250\">\xCD\xC6\xBC\xF6\xC8\xED\xBC\xFE</div>"
                                       "<a href=\"/soft/1.html\" title=\"one\"><a href=\"/soft/3.html\" title=\"three\"></div>");
    auto w = NewWindow();
    ASSERT_TRUE(w->FormCreate({}));
    ASSERT_TRUE(WaitUntil([&] { return OptionIs("IsHide", "0"); }));
    // An extra user page is opened so tab 0 is not current, making the switch back to it
    // observable.
    w->FrmWeb()->Model().NewPage(PageKind::ByUser, QString());
    w->close(); // to the tray
    ASSERT_FALSE(w->isVisible());
    w->OpenGoodForm();
    ASSERT_NE(w->Popup(), nullptr);
    EXPECT_TRUE(w->Popup()->isVisible());
    QLabel *link = w->Popup()->SoftLink(0);
    EXPECT_EQ(link->toolTip(), QStringLiteral("three")) << "the first program is never shown";
    EXPECT_EQ(link->property("orvaneUrl").toString(), QStringLiteral("http://127.0.0.1:9/soft/3.html"));
    emit link->linkActivated(QStringLiteral("#"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->FrmWeb()->FirstBrowser()->url().toString(), QStringLiteral("http://127.0.0.1:9/soft/3.html"));
    EXPECT_EQ(w->FrmWeb()->Tabs()->currentIndex(), 0) << "the page opened is the page shown";
    // Geometry is checked after posted events run, since the show's layout work is queued.
    ovtest::DeliverPosted();
    EXPECT_TRUE(w->screen()->availableGeometry().contains(w->frameGeometry())) << "the window stays on the screen";
    EXPECT_TRUE(w->rect().contains(w->statusBar()->geometry())) << "and its status line in the window";
    EXPECT_TRUE(w->Popup()->isVisible()) << "the popup stays";
}

// The address box tracks the current page through link clicks, back, forward, new pages and tab
// switches. It keeps what the user is typing even when the page reloads.
TEST_F(MainWindow, AddressBoxFollowsThePageBeingLookedAt)
{
    ovtest::TestServer server;
    // The link is a 100 px high block at the top with no margin, so the click at (20, 50) lands on
    // it.
    server.Serve("/a", "<html><body style='margin:0'><a href='/b' style='display:block;height:100px'>b</a></body></html>");
    server.Serve("/b", "<html><head><title>B</title></head><body>b</body></html>");
    server.Serve("/c", "<html><head><title>C</title></head><body>c</body></html>");
    const QString a = server.Url(QStringLiteral("/a")), b = server.Url(QStringLiteral("/b")),
                  c = server.Url(QStringLiteral("/c"));
    auto w = StartInitialised();
    auto *first = w->FrmWeb()->FirstBrowser();
    auto action = [&w](const char *name) { return w->findChild<QAction *>(QLatin1String(name)); };
    auto shows = [&](const QString &url) { return WaitUntil([&] { return AddressText(*w) == url; }, 15000); };

    w->OpenURL(a);
    EXPECT_TRUE(shows(a)) << AddressText(*w).toStdString();
    ASSERT_TRUE(WaitUntil([&] { return first->url() == QUrl(a) && !first->IsBusy(); }, 15000));
    ClickPage(first, QPoint(20, 50));
    EXPECT_TRUE(shows(b)) << "after a link: " << AddressText(*w).toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !first->IsBusy(); }, 15000));
    action("bbtnBack")->trigger();
    EXPECT_TRUE(shows(a)) << "after back: " << AddressText(*w).toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !first->IsBusy(); }, 15000));
    action("bbtnFront")->trigger();
    EXPECT_TRUE(shows(b)) << "after forward: " << AddressText(*w).toStdString();

    w->FrmWeb()->Model().OpenInNewPage(c);
    EXPECT_TRUE(shows(c)) << "a new page: " << AddressText(*w).toStdString();
    w->FrmWeb()->Tabs()->setCurrentIndex(0);
    // Tab switches update the box at once, so these checks compare directly instead of waiting.
    EXPECT_EQ(AddressText(*w), b) << "switching to the first tab";
    w->FrmWeb()->Tabs()->setCurrentIndex(1);
    EXPECT_EQ(AddressText(*w), c) << "and back";

    // what the user is typing stays, whatever the page does meanwhile
    QLineEdit *edit = w->AddressRow()->ieAddress()->lineEdit();
    // selectAll followed by typing replaces the address with 'typing'. The reload of the first
    // page afterwards must not overwrite it.
    w->AddressRow()->ieAddress()->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("typing"));
    w->FrmWeb()->Tabs()->setCurrentIndex(0);
    QSignalSpy reloaded(first, &QWebEngineView::loadFinished);
    action("bbtnRefresh")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !reloaded.isEmpty(); }, 15000));
    EXPECT_EQ(AddressText(*w), QStringLiteral("typing"));
}

// Both ways of opening a tab leave the focus in the address box with its whole text selected.
TEST_F(MainWindow, NewTabPutsTheFocusInTheAddressBoxWithItsTextSelected)
{
    auto w = StartInitialised();
    QComboBox *box = w->AddressRow()->ieAddress();
    QLineEdit *edit = box->lineEdit();
    QTabWidget *tabs = w->FrmWeb()->Tabs();
    auto expectEditing = [&](const char *how) {
        EXPECT_EQ(w->focusWidget(), box) << how;
        EXPECT_FALSE(edit->text().isEmpty()) << how;
        EXPECT_EQ(edit->selectedText(), edit->text()) << how;
    };
    // Run as the key runs it; that the key reaches it is the test of the menus.
    QAction *newTab = w->findChild<QAction *>(QStringLiteral("bbtnmNewTab"));
    // The shortcut is checked and the action triggered directly. Focus is first moved to the page
    // so that any focus change is the action's doing.
    ASSERT_EQ(newTab->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    w->FrmWeb()->FirstBrowser()->setFocus();
    newTab->trigger();
    // Two tabs: the first page plus the new one.
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->currentIndex(), 1);
    expectEditing("after Ctrl+T");
    // the blank page arrives later and must not undo the selection
    auto *blank = static_cast<WebBrowser *>(w->FrmWeb()->Model().Page(1));
    // The blank page finishes loading after the action returns. Its arrival must not clear the
    // selection.
    ASSERT_TRUE(WaitUntil([&] { return blank->url() == QUrl(QStringLiteral("about:blank")) && !blank->IsBusy(); }, 15000));
    expectEditing("once the blank page is there");

    w->FrmWeb()->FirstBrowser()->setFocus();
    QTabBar *bar = tabs->tabBar();
    const QRect last = bar->tabRect(bar->count() - 1);
    // 40 px right of the last tab; tabAt returning -1 confirms the point is empty tab-bar space,
    // not a tab.
    const QPoint beside(last.right() + 40, last.center().y());
    ASSERT_EQ(bar->tabAt(beside), -1) << "no room beside the tabs";
    QTest::mouseDClick(bar, Qt::LeftButton, {}, beside);
    ASSERT_EQ(tabs->count(), 3);
    expectEditing("after a double-click beside the tabs");
}

// Each of these four commands, run while a user page is current, switches back to the first page
// at tab 0.
TEST_F(MainWindow, EveryOpenInTheFirstPageShowsIt)
{
    ovtest::TestServer site;
    site.Serve("/", "<html><head><title>Home</title></head><body>home</body></html>");
    // The home address points at the test server, so the commands have something to load.
    webSite_ = site.Url(QString());
    auto w = StartInitialised();
    QTabWidget *tabs = w->FrmWeb()->Tabs();
    auto action = [&w](const char *name) { return w->findChild<QAction *>(QLatin1String(name)); };
    for (const char *name : {"bbtnHome", "bbtnSoftIntrduce", "dxBarButton28", "bbtnmClose"}) {
        w->FrmWeb()->Model().NewPage(PageKind::ByUser, QString());
        ASSERT_NE(tabs->currentIndex(), 0);
        action(name)->trigger();
        EXPECT_EQ(tabs->currentIndex(), 0) << name;
    }
}

// The tray menu entry is found by its text. Triggering it from the tray must show the window with
// tab 0 current, and the home page must then load there.
TEST_F(MainWindow, TrayCommandThatOpensAPageShowsTheWindow)
{
    ovtest::TestServer site;
    site.Serve("/", "<html><head><title>Home</title></head><body>home</body></html>");
    webSite_ = site.Url(QString());
    auto w = StartInitialised();
    w->FrmWeb()->Model().NewPage(PageKind::ByUser, QString());
    w->close(); // to the tray
    ASSERT_FALSE(w->isVisible());
    QAction *visit = nullptr;
    for (QAction *a : w->TrayIcon()->contextMenu()->actions())
        if (a->text() == QString::fromUtf16(u"访问官方网站"))
            visit = a;
    ASSERT_NE(visit, nullptr);
    visit->trigger();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->FrmWeb()->Tabs()->currentIndex(), 0);
    EXPECT_TRUE(WaitUntil([&] { return w->FrmWeb()->FirstBrowser()->title() == QStringLiteral("Home"); }, 15000));
}

// Friend links, directory entries and popup links come from downloaded files: only web addresses may
// reach the first page. The page's title would change if a script address ran in it.
TEST_F(MainWindow, AddressesFromDataOpenOnlyAsWebAddresses)
{
    ovtest::TestServer site;
    site.Serve("/page", "<html><head><title>Untouched</title></head><body>p</body></html>");
    site.Serve("/next", "<html><head><title>Next</title></head><body>n</body></html>");
    WriteAll(app_.File("local.html"), "<html><head><title>Local</title></head><body>l</body></html>");
    const QString https = QStringLiteral("https://127.0.0.1:%1/next").arg(site.Port());
    // The second member says whether the address may open. Script, data and file addresses are
    // refused; http and https are allowed. The https address is only compared as a URL after
    // opening.
    const std::pair<QString, bool> addresses[] = {
        {QStringLiteral("javascript:void(document.title='Script ran')"), false},
        {QStringLiteral("JavaScript:document.title='Script ran'"), false},
        {QStringLiteral("data:text/html,<title>Data</title><script>top.document.title='Script ran'</script>"), false},
        {QStringLiteral("file://") + app_.File("local.html"), false},
        {site.Url(QStringLiteral("/next")), true},
        {https, true},
    };
    QByteArray friendLinks;
    std::vector<TListNode> rows;
    for (size_t i = 0; i < std::size(addresses); ++i) {
        // Each friend link line is a name, 0 and the address. Each directory row gets id i + 1 and
        // a count of 1, which the entry's text shows as '(1)'.
        friendLinks += "link" + QByteArray::number(qulonglong(i)) + ",0," + addresses[i].first.toUtf8() + "\r\n";
        rows.push_back({qint32(i + 1), 1, 0, QStringLiteral("Entry%1").arg(i), addresses[i].first, 1});
    }
    WriteAll(app_.File("FriendLink.flk"), friendLinks);
    tools::WriteDirectoryFile(app_.File("data/Orvane.dat"), rows);
    // A minimal hot file, enough for OpenGoodForm to make a popup.
    WriteAll(app_.File("HotFile.tbk"), "<div id=\"headNav250\"></div>");
    auto w = StartInitialised();
    // Read again after the start so the friend links written above are the ones in Slots(0), in
    // file order.
    w->Sites()->LoadFriendLinks(app_.Path());
    w->OpenGoodForm();
    ASSERT_NE(w->Popup(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !w->Directory()->IsLoading(); }, 15000));
    QTreeView *vista = w->Directory()->tvVista();
    auto *status = w->findChild<QLabel *>(QStringLiteral("lblopenAddrInfo"));
    WebBrowser *first = w->FrmWeb()->FirstBrowser();

    const std::pair<const char *, std::function<void(size_t)>> sources[] = {
        {"friend link", [&](size_t i) { w->Sites()->Slots(0)[i]->trigger(); }},
        {"directory entry",
         [&](size_t i) {
             const QModelIndex entry = w->Directory()->Model().IndexOf(qint32(i + 1));
             ASSERT_EQ(entry.data().toString(), QStringLiteral("Entry%1(1)").arg(i));
             vista->setCurrentIndex(entry);
             emit vista->doubleClicked(entry);
         }},
        {"popup link", [&](size_t i) { emit w->Popup()->OpenLink(addresses[i].first); }},
    };
    for (const auto &[source, open] : sources) {
        for (size_t i = 0; i < std::size(addresses); ++i) {
            const auto &[address, opens] = addresses[i];
            const std::string what = std::string(source) + ": " + address.toStdString();
            // Before each try the first page is put back on /page and the status label cleared.
            // Each result is then judged against a known state.
            w->OpenURL(site.Url(QStringLiteral("/page")));
            ASSERT_TRUE(WaitUntil([&] { return first->title() == QStringLiteral("Untouched") && !w->FrmWeb()->Model().IsBusy(); },
                                  15000)) << what;
            status->clear();
            open(i);
            if (opens) {
                // An allowed address must become the first page's URL with no reason in the status
                // label.
                EXPECT_TRUE(WaitUntil([&] { return first->url() == QUrl(address); }, 15000)) << what;
                EXPECT_TRUE(status->text().isEmpty()) << what;
            } else {
                // A refused one leaves title and path as they were and must set the status label.
                ASSERT_TRUE(ovtest::PageRoundTrip(first->page())) << what; // a script would have run by now
                EXPECT_EQ(first->title().toStdString(), "Untouched") << what;
                EXPECT_EQ(first->url().path().toStdString(), "/page") << what;
                EXPECT_FALSE(status->text().isEmpty()) << what << ": the status bar says why";
            }
        }
    }
}

// Find opens a bar under the pages instead of a dialog. It counts matches as text is typed, and
// F3, Shift+F3, Return and Shift+Return step through them with wrap-around.
TEST_F(MainWindow, FindBarUnderThePagesFindsAsYouTypeAndSteps)
{
    ovtest::TestServer server;
    // 'apple' matches three paragraphs, including 'Apple', so matching ignores case; 'pear' does
    // not match.
    server.Serve("/text", "<html><head><title>Fruit</title></head><body><p>apple</p><p>pear</p><p>Apple</p>"
                          "<p>apple</p></body></html>");
    auto w = StartInitialised();
    auto *first = w->FrmWeb()->FirstBrowser();
    w->OpenURL(server.Url(QStringLiteral("/text")));
    ASSERT_TRUE(WaitUntil([&] { return first->title() == QStringLiteral("Fruit") && !first->IsBusy(); }, 15000));
    // The commands are run as their keys would run them; that the keys reach them is the test of the menus.
    auto command = [&w](const char *name) { return w->findChild<QAction *>(QLatin1String(name)); };
    ASSERT_EQ(command("dxBarButton9")->shortcut(), QKeySequence(QKeySequence::Find));
    ASSERT_EQ(command("bbtnmFindNext")->shortcut(), QKeySequence(Qt::Key_F3));
    ASSERT_EQ(command("bbtnmFindPrevious")->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F3));

    // The timer rejects any modal dialog that shows up, so the test goes on and dialogShown
    // records it.
    bool dialogShown = false; // a modal find dialog would be the old way: refuse it, and note it
    QTimer refuse;
    QObject::connect(&refuse, &QTimer::timeout, [&dialogShown] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            dialogShown = true;
            d->reject();
        }
    });
    refuse.start(20);
    first->setFocus();
    command("dxBarButton9")->trigger();
    auto *field = w->findChild<QLineEdit *>(QStringLiteral("edtFind"));
    auto *count = w->findChild<QLabel *>(QStringLiteral("lblFindCount"));
    EXPECT_FALSE(dialogShown);
    ASSERT_NE(field, nullptr) << "no find bar";
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(w->focusWidget(), field);
    // The bar's top edge must lie below the page's last pixel row.
    EXPECT_GT(field->mapTo(w.get(), QPoint()).y(), first->mapTo(w.get(), QPoint(0, first->height() - 1)).y())
        << "the bar sits under the pages";

    QTest::keyClicks(field, QStringLiteral("apple"));
    EXPECT_TRUE(WaitUntil([&] { return count->text() == QStringLiteral("1/3"); }, 10000)) << count->text().toStdString();
    // Starting from 1/3: next three times wraps from 3/3 to 1/3, and previous wraps back to 3/3.
    // Return then steps forward to 1/3 and Shift+Return back to 3/3.
    const std::pair<std::function<void()>, const char *> steps[] = {
        {[&] { command("bbtnmFindNext")->trigger(); }, "2/3"},
        {[&] { command("bbtnmFindNext")->trigger(); }, "3/3"},
        {[&] { command("bbtnmFindNext")->trigger(); }, "1/3"},
        {[&] { command("bbtnmFindPrevious")->trigger(); }, "3/3"},
        {[&] { QTest::keyClick(field, Qt::Key_Return); }, "1/3"},
        {[&] { QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier); }, "3/3"}};
    for (const auto &[step, expected] : steps) {
        step();
        EXPECT_TRUE(WaitUntil([&] { return count->text() == QLatin1String(expected); }, 10000))
            << expected << " but " << count->text().toStdString();
    }
    // Appended to the existing text, making 'applezzz', which matches nothing: 0/0.
    QTest::keyClicks(field, QStringLiteral("zzz"));
    EXPECT_TRUE(WaitUntil([&] { return count->text() == QStringLiteral("0/0"); }, 10000)) << count->text().toStdString();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(field->isVisible()) << "Esc closes the bar";
}

// Every action shortcut, except those limited to one widget, must also be shown on some item in
// the menu bar's menus. A fixed list of keys must be among them.
TEST_F(MainWindow, EveryShortcutIsShownInAMenuItem)
{
    auto w = StartInitialised();
    QList<QKeySequence> shown;
    // Walks submenus recursively and collects the shortcuts of leaf items only.
    std::function<void(QMenu *)> collect = [&](QMenu *menu) {
        for (QAction *a : menu->actions()) {
            if (a->menu())
                collect(a->menu());
            else if (!a->shortcut().isEmpty())
                shown << a->shortcut();
        }
    };
    for (QAction *a : w->menuBar()->actions())
        if (a->menu())
            collect(a->menu());
    for (QAction *a : w->findChildren<QAction *>()) {
        if (a->shortcut().isEmpty() || a->shortcutContext() == Qt::WidgetShortcut)
            continue;
        EXPECT_TRUE(shown.contains(a->shortcut()))
            << a->shortcut().toString().toStdString() << " (" << a->text().toStdString() << ") is in no menu item";
    }
    for (const char *key : {"Ctrl+T", "Ctrl+W", "Ctrl+L", "Ctrl+F", "F3", "Shift+F3", "F5", "Alt+Left", "Alt+Right"})
        EXPECT_TRUE(shown.contains(QKeySequence(QLatin1String(key)))) << key;
}

// The help command opens help/index.html from the program's folder as a local file URL in the
// first page, and the page's title confirms it loaded.
TEST_F(MainWindow, HelpCommandOpensTheShippedHelpPageInTheFirstPage)
{
    QDir().mkpath(app_.File("help"));
    WriteAll(app_.File("help/index.html"),
             QString::fromUtf16(u"<html><head><title>Orvane帮助</title></head><body>目录</body></html>").toUtf8());
    auto w = StartInitialised();
    auto *help = w->findChild<QAction *>(QStringLiteral("bbVistaHelp"));
    ASSERT_NE(help, nullptr);
    help->trigger();
    WebBrowser *first = w->FrmWeb()->FirstBrowser();
    EXPECT_TRUE(WaitUntil([&] { return first->url() == QUrl::fromLocalFile(app_.File("help/index.html")); }, 15000))
        << first->url().toString().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return first->title() == QString::fromUtf16(u"Orvane帮助"); }, 15000))
        << first->title().toStdString();
}

} // namespace
} // namespace ovtest
