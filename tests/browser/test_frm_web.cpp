// Real engine pages served by the in-process test server.

#include "browser/FrmWeb.h"
#include "browser/WebBrowser.h"
#include "support/PageWait.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTabWidget>
#include <QWebEngineProfile>

#include <functional>

#include <gtest/gtest.h>

using namespace ov;
using ovtest::WaitUntil;

namespace {

const QString kLoading = QString::fromUtf16(kLoadingCaption);

class WebPages : public testing::Test {
protected:
    WebPages() : web(&profile, &progress, nullptr)
    {
        web.resize(800, 600);
        web.show();
    }

    QString TabText(int i) const { return web.Tabs()->tabText(i); }

    // Loads `path` in the first page and waits until it is done.
    void LoadFirst(const QString &path)
    {
        // its own end: the address may be the same as before, and the load may not have begun yet
        QSignalSpy loaded(web.FirstBrowser(), &QWebEngineView::loadFinished);
        web.Model().OpenInFirstPage(server.Url(path));
        ASSERT_TRUE(WaitUntil([&] {
            return web.FirstBrowser()->url().path() == path && !loaded.isEmpty() && loaded.last().at(0).toBool()
                && !web.Model().IsBusy();
        }, 15000));
    }

    // A user's click at `pos` opens a page captioned as loading, which then takes the cut title.
    void ExpectNewWindowPage(QPoint pos)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&web));
        QWidget *surface = web.FirstBrowser()->focusProxy();
        ASSERT_NE(surface, nullptr);
        ASSERT_TRUE(ovtest::PageTakesInput(web.FirstBrowser()->page(), surface));
        QTest::mouseClick(surface, Qt::LeftButton, {}, pos);
        ASSERT_TRUE(WaitUntil([this] { return web.Model().iPageCount() == 1; }, 15000));
        EXPECT_EQ(web.Tabs()->count(), 2);
        EXPECT_EQ(web.Tabs()->currentIndex(), 1) << "the new page becomes active";
        EXPECT_EQ(TabText(1), kLoading);
        EXPECT_TRUE(WaitUntil([this] { return TabText(1) == QStringLiteral("A child page with a "); }, 15000))
            << TabText(1).toStdString();
        EXPECT_EQ(static_cast<WebBrowser *>(web.Model().Page(1))->url().path(), QStringLiteral("/child"));
    }

    ovtest::TestServer server;
    QWebEngineProfile profile; // in memory only
    QProgressBar progress;
    TFrmWeb web;
};

void ServeOpener(ovtest::TestServer &server)
{
    server.Serve("/opener", "<html><head><title>Opener</title></head><body style='margin:0'>"
                            "<a target='_blank' href='/child' style='display:block;height:100px'>child</a>"
                            "<button onclick=\"window.open('/child')\" style='display:block;height:100px;width:300px'>"
                            "open</button></body></html>");
    server.Serve("/child", "<html><head><title>A child page with a long title</title></head><body>x</body></html>");
}

TEST_F(WebPages, TargetBlankLinkOpensAPageThatTakesTheCutTitle)
{
    ServeOpener(server);
    LoadFirst(QStringLiteral("/opener"));
    ExpectNewWindowPage(QPoint(20, 50));
}

TEST_F(WebPages, ScriptWindowOpenOpensWhatTheScriptAskedFor)
{
    ServeOpener(server);
    LoadFirst(QStringLiteral("/opener"));
    ExpectNewWindowPage(QPoint(20, 150));
}

TEST_F(WebPages, ScriptCannotOpenWindowsWithoutAClick)
{
    server.Serve("/flood", "<html><head><title>Flood</title></head><body style='margin:0'>"
                           "<a target='_blank' href='/child' style='display:block;height:100px'>child</a>"
                           "<script>for (var i = 0; i < 100; ++i) window.open('/child');"
                           "document.title = 'Flooded';</script></body></html>");
    server.Serve("/child", "<html><head><title>A child page with a long title</title></head><body>x</body></html>");
    web.Model().OpenInFirstPage(server.Url(QStringLiteral("/flood")));
    ASSERT_TRUE(WaitUntil([this] { return web.FirstBrowser()->title() == QStringLiteral("Flooded"); }, 15000));
    ASSERT_TRUE(ovtest::PageRoundTrip(web.FirstBrowser()->page())); // the script's requests for windows are in
    EXPECT_EQ(web.Model().iPageCount(), 0);
    EXPECT_EQ(web.Tabs()->count(), 1);
    ExpectNewWindowPage(QPoint(20, 50)); // a click still opens exactly one page
}

TEST_F(WebPages, ListEntryCaptionsTheFirstPageAfterTheEntry)
{
    server.Serve("/list", "<html><head><title>List</title></head><body>items</body></html>");
    web.Model().NewPage(PageKind::ByUser, QString());
    web.Model().OpenListEntry(server.Url(QStringLiteral("/list")), QString::fromUtf16(u"Vista技巧(42)"));
    EXPECT_EQ(TabText(0), QString::fromUtf16(u"Vista技巧 - 列表"));
    EXPECT_EQ(web.Tabs()->currentIndex(), 0) << "the entry opened is the page shown";
    ASSERT_TRUE(WaitUntil([this] { return web.FirstBrowser()->url().path() == QStringLiteral("/list")
                                        && !web.Model().IsBusy(); }, 15000));
    EXPECT_EQ(TabText(0), QString::fromUtf16(u"Vista技巧 - 列表")) << "document loads keep the first caption";
}

// The page's HTML, as the engine holds it now.
QString PageHtml(WebBrowser *page)
{
    QString html;
    bool done = false;
    page->page()->toHtml([&](const QString &h) {
        html = h;
        done = true;
    });
    WaitUntil([&] { return done; }, 10000);
    return html;
}

TEST_F(WebPages, AFailedLoadShowsOurOwnPageWithTheAddressAndRetry)
{
    server.Fail("/missing", 404);
    int closedPort = 0;
    {
        ovtest::TestServer stopped;
        closedPort = stopped.Port(); // nothing listens there any more
    }
    const QString gone = QStringLiteral("http://127.0.0.1:%1/gone?a=<b>").arg(closedPort);
    const QString failureTitle = QString::fromUtf16(u"无法打开网页");
    WebBrowser *first = web.FirstBrowser();
    QSignalSpy shown(&web, &TFrmWeb::AddressShown);

    web.Model().OpenInFirstPage(gone);
    ASSERT_TRUE(WaitUntil([&] { return first->title() == failureTitle; }, 15000)) << first->title().toStdString();
    const QString html = PageHtml(first);
    EXPECT_TRUE(html.contains(QString::fromUtf16(u"无法连接到该网站"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QString::fromUtf16(u">重试</a>")));
    EXPECT_TRUE(html.contains(QStringLiteral("/gone?a=%3Cb%3E<"))) << "the address, as text";
    EXPECT_FALSE(html.contains(QStringLiteral("can't be reached")));
    EXPECT_EQ(QUrl(first->Address()), QUrl(gone)) << "the address box keeps the address that failed";
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(QUrl(shown.last().at(0).toString()), QUrl(gone));

    // 重试 loads the address again
    QSignalSpy started(first, &QWebEngineView::loadStarted);
    first->page()->runJavaScript(QStringLiteral("document.getElementById('retry').click()"));
    ASSERT_TRUE(WaitUntil([&] { return !started.isEmpty(); }, 15000));
    EXPECT_TRUE(WaitUntil([&] { return first->title() == failureTitle && !first->IsBusy(); }, 15000));
    EXPECT_EQ(QUrl(first->Address()), QUrl(gone));

    // a server's own error page is the server's to show
    web.Model().OpenInFirstPage(server.Url(QStringLiteral("/missing")));
    EXPECT_TRUE(WaitUntil([&] { return PageHtml(first).contains(QStringLiteral("failure")); }, 15000));
    EXPECT_NE(first->title(), failureTitle);
}

// An entry whose address cannot be loaded, opened over a page that had loaded or over our page for a start
// page that failed too (offline, both fail): the failure page for the entry's own address is shown, never the
// previous page under the entry's caption.
TEST_F(WebPages, AFailedEntryReplacesThePreviousPageUnderItsOwnCaptionAndAddress)
{
    server.Serve("/before", "<html><head><title>Before</title></head><body>previous page</body></html>");
    int closedPort = 0;
    {
        ovtest::TestServer stopped;
        closedPort = stopped.Port();
    }
    const QString failureTitle = QString::fromUtf16(u"无法打开网页");
    WebBrowser *first = web.FirstBrowser();
    const auto loaded = [this] { LoadFirst(QStringLiteral("/before")); };
    const auto failed = [&] {
        web.Model().OpenInFirstPage(QStringLiteral("http://127.0.0.1:%1/start").arg(closedPort));
        ASSERT_TRUE(WaitUntil([&] { return first->url().path() == QStringLiteral("/start") && !first->IsBusy()
                                        && PageHtml(first).contains(QStringLiteral("/start<")); }, 15000));
    };
    const QString refused = QStringLiteral("http://127.0.0.1:%1/entry").arg(closedPort);
    const QString unknown = QStringLiteral("http://no-such-host.invalid/entry");
    const QString noConnection = QString::fromUtf16(u"无法连接到该网站"), noServer = QString::fromUtf16(u"找不到该网站的服务器");
    struct Case {
        const char *what;
        std::function<void()> before;
        QString url;
        QString heading;
    };
    const Case cases[] = {
        {"refused, over a page", loaded, refused, noConnection},
        {"no such host, over a page", loaded, unknown, noServer},
        {"refused, over a failed start", failed, refused, noConnection},
        {"no such host, over a failed start", failed, unknown, noServer},
    };
    for (const Case &c : cases) {
        c.before();
        const QString previous = PageHtml(first);
        QSignalSpy shown(&web, &TFrmWeb::AddressShown);
        web.Model().OpenListEntry(c.url, QString::fromUtf16(u"离线条目(3)"));
        EXPECT_TRUE(WaitUntil([&] { return QUrl(first->Address()) == QUrl(c.url) && first->title() == failureTitle
                                        && !first->IsBusy() && PageHtml(first).contains(QStringLiteral("/entry<")); }, 15000))
            << c.what << ": " << first->Address().toStdString();
        EXPECT_EQ(TabText(0), QString::fromUtf16(u"离线条目 - 列表")) << c.what;
        ASSERT_FALSE(shown.isEmpty()) << c.what;
        EXPECT_EQ(QUrl(shown.last().at(0).toString()), QUrl(c.url)) << c.what << ": the address box shows what failed";
        const QString html = PageHtml(first);
        EXPECT_NE(html, previous) << c.what;
        EXPECT_TRUE(html.contains(QStringLiteral("/entry<"))) << c.what << ": our page names the entry's address";
        EXPECT_TRUE(html.contains(c.heading)) << c.what;
    }
}

// A server that takes the connection and never answers: the tab is marked busy and the progress shows at
// once, the page says whom it waits for after a few seconds, and 停止 ends the wait.
TEST_F(WebPages, APageWithoutAnAnswerShowsItIsLoadingAndWhomItWaitsFor)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/slow").arg(silent.serverPort());
    web.Model().OpenListEntry(url, QString::fromUtf16(u"慢(1)"));
    EXPECT_TRUE(WaitUntil([&] { return !web.Tabs()->tabIcon(0).isNull(); }, 5000)) << "the tab carries a busy mark";
    EXPECT_TRUE(WaitUntil([&] { return !progress.isHidden(); }, 5000)) << "the page progress shows";

    auto *waiting = web.findChild<QLabel *>(QStringLiteral("lblWaiting"));
    auto *stop = web.findChild<QPushButton *>(QStringLiteral("btnStopWaiting"));
    ASSERT_NE(waiting, nullptr);
    ASSERT_NE(stop, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return waiting->isVisible(); }, 15000));
    EXPECT_EQ(waiting->text(), QString::fromUtf16(u"正在等待 127.0.0.1 响应…"));
    EXPECT_TRUE(stop->isVisible());
    EXPECT_EQ(stop->text(), QString::fromUtf16(u"停止"));

    stop->click();
    EXPECT_TRUE(WaitUntil([&] { return !web.Model().IsBusy() && !waiting->isVisible(); }, 15000));
    EXPECT_TRUE(WaitUntil([&] { return web.Tabs()->tabIcon(0).isNull() && progress.isHidden(); }, 5000))
        << "no busy mark or progress once the load has ended";

    // a page that answers at once never shows the notice
    server.Serve("/quick", "<html><head><title>Quick</title></head><body>x</body></html>");
    LoadFirst(QStringLiteral("/quick"));
    EXPECT_FALSE(waiting->isVisible());
    EXPECT_TRUE(web.Tabs()->tabIcon(0).isNull());
}

// Every load marks its tab with the one busy icon: a new icon per load leaves about 2 KiB of scaled pixmap
// behind in Qt for each page opened, for as long as the program runs.
TEST_F(WebPages, EveryLoadMarksItsTabWithTheSameBusyIcon)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/slow").arg(silent.serverPort());
    web.Model().OpenInFirstPage(url);
    ASSERT_TRUE(WaitUntil([&] { return !web.Tabs()->tabIcon(0).isNull(); }, 5000));
    const qint64 first = web.Tabs()->tabIcon(0).cacheKey();
    web.Model().OpenInNewPage(url);
    ASSERT_TRUE(WaitUntil([&] { return web.Tabs()->count() == 2 && !web.Tabs()->tabIcon(1).isNull(); }, 5000));
    EXPECT_EQ(web.Tabs()->tabIcon(1).cacheKey(), first);
}

} // namespace
