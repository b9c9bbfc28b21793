// The network profile: what the choice, the variables and the desktop's settings mean for an address,
// and transfers through a real proxy on the loopback (tinyproxy), with and without a login.

#include "platform/HttpClient.h"
#include "platform/NetworkProfile.h"
#include "platform/PageProxy.h"
#include "platform/TransferLimits.h"
#include "settings/VersionRecord.h"
#include "support/ProxyScope.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/TinyProxy.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

// Builds an environment holding only the given variables, so nothing from the test's own
// environment reaches the parser.
QProcessEnvironment Env(std::initializer_list<std::pair<const char *, const char *>> vars)
{
    QProcessEnvironment env;
    for (const auto &[name, value] : vars)
        env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return env;
}

TEST(SystemProxy, TheVariablesFollowLibcurlsRules)
{
    struct Case {
        const char *what;
        QProcessEnvironment env;
        SystemProxy expected;
    } cases[] = {
        {"none set", Env({}), {}},
        {"a scheme is added", Env({{"http_proxy", "proxy:3128"}}), {QStringLiteral("http://proxy:3128"), {}, {}}},
        {"upper-case HTTP_PROXY is not taken", Env({{"HTTP_PROXY", "http://evil:1"}}), {}},
        {"all_proxy fills what has no variable", Env({{"https_proxy", "http://s:1"}, {"ALL_PROXY", "socks5h://a:2"}}),
         {QStringLiteral("socks5h://a:2"), QStringLiteral("http://s:1"), {}}},
        {"no_proxy is split", Env({{"http_proxy", "http://p:1"}, {"NO_PROXY", "localhost, .corp.example;10.0.0.0/8"}}),
         {QStringLiteral("http://p:1"), {}, {QStringLiteral("localhost"), QStringLiteral(".corp.example"), QStringLiteral("10.0.0.0/8")}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SystemProxyFromEnvironment(c.env), c.expected) << c.what;
}

TEST(SystemProxy, TheDesktopsManualSettingsAreRead)
{
    // Each line has the form schema, key, value; the function reads the mode, the ignore-hosts
    // list and the host and port of each kind.
    const QString manual = QStringLiteral(
        "org.gnome.system.proxy mode 'manual'\n"
        "org.gnome.system.proxy ignore-hosts ['localhost', '127.0.0.0/8', '.intra']\n"
        "org.gnome.system.proxy.http host 'web.proxy'\n"
        "org.gnome.system.proxy.http port 8080\n"
        "org.gnome.system.proxy.https host ''\n"
        "org.gnome.system.proxy.https port 0\n"
        "org.gnome.system.proxy.socks host 'socks.proxy'\n"
        "org.gnome.system.proxy.socks port 1080\n");
    const SystemProxy s = SystemProxyFromGnome(manual);
    EXPECT_EQ(s.http, QStringLiteral("http://web.proxy:8080"));
    // An empty https host with port 0 counts as no https proxy, so the SOCKS proxy takes its slot
    // as socks5h.
    EXPECT_EQ(s.https, QStringLiteral("socks5h://socks.proxy:1080")) << "no https proxy: the SOCKS one carries it";
    EXPECT_EQ(s.exceptions, (QStringList{QStringLiteral("localhost"), QStringLiteral("127.0.0.0/8"), QStringLiteral(".intra")}));

    QString automatic = manual;
    automatic.replace(QStringLiteral("'manual'"), QStringLiteral("'auto'"));
    // The same settings under the automatic mode give an empty result, as does empty text.
    EXPECT_EQ(SystemProxyFromGnome(automatic), SystemProxy{}) << "only the manual mode names proxies";
    EXPECT_EQ(SystemProxyFromGnome(QString()), SystemProxy{});
}

TEST(ProxyExceptions, HostsDomainsAndNetworksMatchAndNothingElse)
{
    // One entry of each form: a plain host, a leading-dot domain, a leading-star domain, an IPv4
    // network in slash notation, and a bare IPv6 address.
    const QStringList list{QStringLiteral("example.com"), QStringLiteral(".corp.test"), QStringLiteral("*.wild.test"),
                           QStringLiteral("10.1.0.0/16"), QStringLiteral("::1")};
    struct Case {
        const char *host;
        bool excepted;
    } cases[] = {
        {"example.com", true},    {"www.example.com", true},  {"badexample.com", false}, {"EXAMPLE.COM", true},
        {"corp.test", true},      {"a.b.corp.test", true},    {"wild.test", true},        {"x.wild.test", true},
        {"10.1.200.3", true},     {"10.2.0.1", false},        {"[::1]", true},            {"example.org", false},
        {"com", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsProxyException(QString::fromLatin1(c.host), list), c.excepted) << c.host;
    // A lone star matches every host, and an empty list matches none.
    EXPECT_TRUE(IsProxyException(QStringLiteral("anything"), {QStringLiteral("*")}));
    EXPECT_FALSE(IsProxyException(QStringLiteral("anything"), {}));
}

TEST(NetworkProfile, TheChoiceIsKeptAndResolvedForEachAddress)
{
    ovtest::TempDir dir;
    const QString options = dir.File(QStringLiteral("SysOption.orv"));
    // The options file does not exist yet, so reading it falls back to the system mode.
    EXPECT_EQ(ReadProxyChoice(options).mode, ProxyMode::System) << "no choice made: the system's, as before";

    const ProxyChoice manual{ProxyMode::Manual, ProxyKind::Socks5, QStringLiteral("gate.corp"), 1080,
                             {QStringLiteral(".intra"), QStringLiteral("localhost")}};
    WriteProxyChoice(options, manual);
    // A written choice reads back equal in mode, kind, host, port and exceptions.
    EXPECT_EQ(ReadProxyChoice(options), manual);

    const SystemProxy system{QStringLiteral("http://sys:1"), QStringLiteral("http://sys:2"), {QStringLiteral("skip.me")}};
    const QUrl intra(QStringLiteral("http://wiki.intra/x")), outside(QStringLiteral("https://example.org/")),
        skipped(QStringLiteral("http://skip.me/"));
    // Resolving a manual choice ignores the system's proxies and exceptions entirely; only the
    // manual exceptions send an address direct.
    const ResolvedProxy viaManual = Resolve(manual, system);
    EXPECT_EQ(viaManual.For(outside), QStringLiteral("socks5h://gate.corp:1080"));
    EXPECT_EQ(viaManual.For(intra), QString()) << "an exception goes direct";
    EXPECT_EQ(viaManual.For(skipped), QStringLiteral("socks5h://gate.corp:1080")) << "the system's exceptions are not the manual ones";
    // The manual exceptions are joined with commas and no spaces.
    EXPECT_EQ(viaManual.NoProxyList(), QStringLiteral(".intra,localhost"));

    // A default choice uses the system proxies: http addresses get the first, https addresses the
    // second, and hosts in the system's exceptions go direct.
    const ResolvedProxy viaSystem = Resolve(ProxyChoice{}, system);
    EXPECT_EQ(viaSystem.For(QUrl(QStringLiteral("http://example.org/"))), QStringLiteral("http://sys:1"));
    EXPECT_EQ(viaSystem.For(outside), QStringLiteral("http://sys:2"));
    EXPECT_EQ(viaSystem.For(skipped), QString());

    // The direct choice gives an empty proxy for every address, even when the system names one.
    EXPECT_EQ(Resolve(ovtest::ProxyScope::Direct(), system).For(outside), QString()) << "none ignores the system";
    ProxyChoice https = manual;
    https.kind = ProxyKind::Https;
    https.host = QStringLiteral("::1");
    // An IPv6 host is put in brackets inside the proxy URL, and the Https kind gives the https
    // scheme.
    EXPECT_EQ(Resolve(https, {}).For(outside), QStringLiteral("https://[::1]:1080"));
}

TEST(NetworkProfile, PagesFollowTheApplicationProxyWhereTheEngineCan)
{
    // The page engine only takes the system setting, no proxy, HTTP or SOCKS5. An Https-kind proxy
    // is marked unsupported, and pages then get no proxy at all.
    const PageProxy system = PageProxyFor(ProxyChoice{});
    EXPECT_TRUE(system.useSystem);
    const PageProxy none = PageProxyFor(ovtest::ProxyScope::Direct());
    EXPECT_FALSE(none.useSystem);
    EXPECT_EQ(none.proxy.type(), QNetworkProxy::NoProxy);
    const PageProxy http = PageProxyFor(ProxyChoice{ProxyMode::Manual, ProxyKind::Http, QStringLiteral("p"), 3128, {}});
    EXPECT_EQ(http.proxy, QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("p"), 3128));
    const PageProxy socks = PageProxyFor(ProxyChoice{ProxyMode::Manual, ProxyKind::Socks5, QStringLiteral("p"), 1080, {}});
    EXPECT_EQ(socks.proxy.type(), QNetworkProxy::Socks5Proxy);
    const PageProxy tls = PageProxyFor(ProxyChoice{ProxyMode::Manual, ProxyKind::Https, QStringLiteral("p"), 443, {}});
    EXPECT_FALSE(tls.supported);
    EXPECT_EQ(tls.proxy.type(), QNetworkProxy::NoProxy);
}

// Transfers through tinyproxy. The profile is process-wide: each test's scope leaves it direct, with no login.
class ThroughProxy : public testing::Test {
protected:
    // emplace destroys the previous scope before building the new one, so each call replaces the
    // active choice instead of stacking it.
    void Use(const ProxyChoice &choice) { scope.emplace(choice); }
    // Takes the choice that points at the given proxy and replaces its exceptions with the list
    // passed in.
    static ProxyChoice Manual(const ovtest::TinyProxy &proxy, QStringList exceptions = {})
    {
        ProxyChoice c = ovtest::ProxyScope::Through(proxy);
        c.exceptions = std::move(exceptions);
        return c;
    }
    ovtest::TempDir dir;
    ovtest::TestServer server;
    std::optional<ovtest::ProxyScope> scope;
};

TEST_F(ThroughProxy, TheManualProxyCarriesRequestsAndNoneAndExceptionsGoDirect)
{
    ovtest::TinyProxy proxy(dir.Path());
    server.Serve("/via", "carried");
    server.Serve("/direct", "straight");
    Use(Manual(proxy));
    EXPECT_EQ(HttpGetBytes(server.Url(QStringLiteral("/via")), {}), QByteArray("carried"));
    // Checks that the proxy's own log recorded the request, not only that the answer arrived.
    EXPECT_TRUE(proxy.Carried(server.Url(QStringLiteral("/via"))));

    // "none" also overrides the variables, which would name this proxy
    qputenv("http_proxy", proxy.Address().toLatin1());
    Use(ovtest::ProxyScope::Direct());
    EXPECT_EQ(HttpGetBytes(server.Url(QStringLiteral("/direct")), {}), QByteArray("straight"));
    qunsetenv("http_proxy");
    // The exception is the test server's loopback address, so this request must bypass the proxy
    // even though the proxy is chosen.
    Use(Manual(proxy, {QStringLiteral("127.0.0.1")}));
    EXPECT_EQ(HttpGetBytes(server.Url(QStringLiteral("/direct")), {}), QByteArray("straight"));
    EXPECT_FALSE(proxy.Carried(QStringLiteral("/direct")));
    // Two direct hits: one under the direct choice and one through the exception.
    EXPECT_EQ(server.Hits("/direct"), 2);
}

TEST_F(ThroughProxy, AProxyThatWantsALoginAsksOnceAndEveryLaterRequestSendsIt)
{
    ovtest::TinyProxy proxy(dir.Path(), std::pair{QStringLiteral("alice"), QStringLiteral("s3cret")});
    server.Serve("/a", "first");
    server.Serve("/b", "second");
    Use(Manual(proxy));
    // With no asker installed, the proxy's demand for a login cannot be answered, so the request
    // fails and the error gives the login as its reason.
    try {
        HttpGetBytes(server.Url(QStringLiteral("/a")), {});
        ADD_FAILURE() << "went through without a login";
    } catch (const HttpError &e) {
        EXPECT_EQ(e.WhyFailed(), HttpError::Reason::ProxyLogin) << "nobody to ask: the login is the cause";
    }

    std::vector<std::pair<QString, bool>> questions;
    // The asker records the proxy address and whether an earlier login was refused. The third
    // argument is not used here.
    SetProxyLoginAsker([&questions](const QString &address, bool refused, const std::atomic<bool> *) {
        questions.emplace_back(address, refused);
        return std::optional<ProxyLogin>(ProxyLogin{QStringLiteral("alice"), QStringLiteral("s3cret")});
    });
    EXPECT_EQ(HttpGetBytes(server.Url(QStringLiteral("/a")), {}), QByteArray("first"));
    EXPECT_EQ(HttpGetBytes(server.Url(QStringLiteral("/b")), {}), QByteArray("second"));
    // Only one question across two requests: the login accepted for the first request is reused
    // for the second.
    ASSERT_EQ(questions.size(), 1U);
    EXPECT_EQ(questions[0].first, proxy.Address());
    EXPECT_FALSE(questions[0].second);
}

TEST_F(ThroughProxy, AWrongPasswordIsAskedAgainAndGivingUpSaysWhy)
{
    ovtest::TinyProxy proxy(dir.Path(), std::pair{QStringLiteral("alice"), QStringLiteral("s3cret")});
    Use(Manual(proxy));
    std::vector<bool> refusals;
    // The first answer is a wrong password; the second question gets no login, which ends the
    // attempt.
    SetProxyLoginAsker([&refusals](const QString &, bool refused, const std::atomic<bool> *) -> std::optional<ProxyLogin> {
        refusals.push_back(refused);
        if (refusals.size() == 1)
            return ProxyLogin{QStringLiteral("alice"), QStringLiteral("wrong")};
        return std::nullopt; // the user gives up
    });
    // through CONNECT (an https address): what answers is the proxy alone
    const QString url = QStringLiteral("https://127.0.0.1:%1/x").arg(server.Port());
    try {
        HttpGetBytes(url, {});
        ADD_FAILURE() << "a refused login went through";
    } catch (const HttpError &e) {
        EXPECT_EQ(e.WhyFailed(), HttpError::Reason::ProxyLogin) << e.what();
        // The expected text is the proxy-login message, even though Unreachable is passed as the
        // other cause.
        EXPECT_EQ(CauseText(CauseOfFailure(e, UpdateCause::Unreachable)),
                  QString::fromUtf16(u"代理服务器拒绝了登录（用户名或密码不正确，或没有输入）"));
    }
    EXPECT_EQ(refusals, (std::vector<bool>{false, true})) << "the second question says the first login was refused";
    // At least two requests reach the proxy: one before any login and one with the wrong password.
    EXPECT_GE(proxy.Requests().size(), 2);
}

} // namespace
} // namespace ov
