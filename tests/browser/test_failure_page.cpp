/*
 * Builds the load-failure page for each kind of failure and checks three things: the heading names
 * the kind, the address and the engine's error text come out escaped rather than as markup, and a
 * retry link is present.
 */
#include "browser/FailurePage.h"

#include <gtest/gtest.h>

using namespace ov;

namespace {

TEST(FailurePage, SaysWhatFailedAndKeepsOutsideTextAsText)
{
    const std::pair<LoadFailure, const char16_t *> kinds[] = {
        {LoadFailure::NoServer, u"找不到该网站的服务器"},
        {LoadFailure::NoConnection, u"无法连接到该网站"},
        {LoadFailure::Certificate, u"该网站的安全证书有问题，网页未打开"},
        {LoadFailure::Other, u"网页无法打开"},
    };
    // The quote and tag would close the href attribute and start a script if they were copied in
    // raw.
    const QString url = QStringLiteral("http://x/\"><script>alert(1)</script>");
    for (const auto &[kind, heading] : kinds) {
        const QString page = LoadFailurePage(url, kind, QStringLiteral("<b>net::ERR</b>"));
        EXPECT_TRUE(page.contains(QStringLiteral("<h1>") + QString::fromUtf16(heading) + QStringLiteral("</h1>")));
        EXPECT_FALSE(page.contains(QStringLiteral("<script>"))) << "the address became markup";
        EXPECT_FALSE(page.contains(QStringLiteral("<b>"))) << "the engine's words became markup";
        EXPECT_TRUE(page.contains(QStringLiteral("href=\"http://x/&quot;&gt;&lt;script&gt;")));
        EXPECT_TRUE(page.contains(QString::fromUtf16(u">重试</a>")));
    }
}

} // namespace
