// The HTTP client's session: requests one after another share a connection, and each request has
// only its own settings.

#include "platform/HttpClient.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(HttpSession, RequestsShareAConnectionAndNoneInheritsTheLastOnesSettings)
{
    ovtest::TestServer server;
    server.Serve("/page", QByteArray(1000, 'x'));
    HttpSession session;
    HttpOptions head;
    head.headOnly = true;
    head.session = &session;
    HttpOptions capped;
    capped.maxBytes = 10;
    capped.session = &session;
    HttpOptions plain;
    plain.session = &session;

    EXPECT_EQ(HttpGetBytes(server.Url(QStringLiteral("/page")), head), QByteArray());
    EXPECT_EQ(HttpGetBytes(server.Url(QStringLiteral("/page")), plain).size(), 1000) << "a body after a HEAD";
    EXPECT_THROW(HttpGetBytes(server.Url(QStringLiteral("/page")), capped), HttpError);
    EXPECT_EQ(HttpGetBytes(server.Url(QStringLiteral("/page")), plain).size(), 1000) << "no cap after a capped one";
    EXPECT_THROW(HttpGetBytes(server.Url(QStringLiteral("/none")), plain), HttpError);
    EXPECT_EQ(HttpGetBytes(server.Url(QStringLiteral("/page")), plain).size(), 1000) << "after a failed one";

    // a cap that cut the transfer, and a 404, may each cost the connection; nothing else does
    const int kept = server.Connections();
    EXPECT_LE(kept, 3);
    HttpGetBytes(server.Url(QStringLiteral("/page")), HttpOptions{});
    HttpGetBytes(server.Url(QStringLiteral("/page")), HttpOptions{});
    EXPECT_EQ(server.Connections(), kept + 2) << "without a session, a request has a connection of its own";
}

} // namespace
} // namespace ov
