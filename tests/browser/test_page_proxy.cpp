// Pages follow the network profile: the engine's requests go through the proxy the profile names
// (tinyproxy on the loopback; its log shows what it carried), and none do when the profile says direct.
// The page addresses are names nobody resolves: the engine sends them to the proxy as they are (it
// would bypass a loopback address), and the proxy's own attempt to resolve one shows it let the
// request through.

#include "browser/WebBrowser.h"
#include "platform/HttpClient.h"
#include "platform/NetworkProfile.h"
#include "platform/PageProxy.h"
#include "support/ProxyScope.h"
#include "support/TempDir.h"
#include "support/TinyProxy.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

using namespace ov;
using ovtest::WaitUntil;

namespace {

class PageProxyTest : public testing::Test {
protected:
    ~PageProxyTest() override { ApplyPageProxy(PageProxyFor(ovtest::ProxyScope::Direct())); }

    // Loads `url` in a fresh page of a fresh profile and waits for the engine to finish with it, whatever
    // the outcome. A profile in use takes a change of the application proxy only at its next poll of it,
    // a moment later; a new one starts with the current proxy.
    void Load(const QString &url)
    {
        QWebEngineProfile profile; // in memory only
        WebBrowser page(&profile, nullptr);
        bool finished = false;
        QObject::connect(&page, &QWebEngineView::loadFinished, [&finished] { finished = true; });
        page.setUrl(QUrl(url));
        EXPECT_TRUE(WaitUntil([&] { return finished; }, 20000)) << url.toStdString();
    }
    QByteArray ProxyLog() const
    {
        QFile log(folder.File(QStringLiteral("tinyproxy.log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    ovtest::TempDir folder;
};

TEST_F(PageProxyTest, PagesGoThroughTheProfilesProxyAndStraightWithNone)
{
    ovtest::TinyProxy proxy(folder.Path());
    ApplyPageProxy(PageProxyFor(ovtest::ProxyScope::Through(proxy)));
    Load(QStringLiteral("http://orvane-proxied.invalid/page"));
    EXPECT_TRUE(proxy.Carried(QStringLiteral("http://orvane-proxied.invalid/page"))) << proxy.Requests().join(QLatin1Char('\n')).toStdString();

    ApplyPageProxy(PageProxyFor(ovtest::ProxyScope::Direct()));
    Load(QStringLiteral("http://orvane-direct.invalid/page"));
    EXPECT_FALSE(proxy.Carried(QStringLiteral("orvane-direct.invalid")));
}

// A proxy that wants a login: the page asks, and what the user types lets the request through (and
// serves the transfers too, for the rest of the session).
TEST_F(PageProxyTest, APageAsksForTheProxysLoginAndItIsKeptForTheSession)
{
    ovtest::TinyProxy proxy(folder.Path(), std::pair{QStringLiteral("bob"), QStringLiteral("pw-123")});
    ovtest::ProxyScope transfers(ovtest::ProxyScope::Through(proxy)); // leaves no login behind
    ApplyPageProxy(PageProxyFor(ovtest::ProxyScope::Through(proxy)));
    QString prompt;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QLatin1String("ProxyLogin"))
            return;
        prompt = dialog->findChild<QLabel *>(QStringLiteral("lblPrompt"))->text();
        dialog->findChild<QLineEdit *>(QStringLiteral("edtUser"))->setText(QStringLiteral("bob"));
        dialog->findChild<QLineEdit *>(QStringLiteral("edtPassword"))->setText(QStringLiteral("pw-123"));
        dialog->accept();
    });
    answer.start(20);
    Load(QStringLiteral("http://orvane-login.invalid/page"));
    answer.stop();
    EXPECT_TRUE(prompt.contains(QString::fromUtf16(u"要求登录"))) << prompt.toStdString();
    // past the login check the proxy tries to resolve the name itself
    EXPECT_TRUE(WaitUntil([&] { return ProxyLog().contains("orvane-login.invalid:80"); })) << ProxyLog().constData();
    const auto kept = CurrentProxyLogin();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->user, QStringLiteral("bob"));
}

} // namespace
