/*
 * Keeps the proxy choice in the options file and works out what it means for each request.
 * ReadProxyChoice and WriteProxyChoice move a ProxyChoice through the "Network" section.
 * ReadSystemProxy gathers a SystemProxy from the proxy variables, or from GNOME's gsettings when
 * none is set. Resolve merges the two into a ResolvedProxy, and IsProxyException decides per host,
 * by name, domain or subnet, whether a request goes direct.
 */
#include "platform/NetworkProfile.h"

#include "platform/HttpClient.h"
#include "settings/ProfileFile.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <optional>

#include <arpa/inet.h>

namespace ov {
namespace {

// Section of the options file that holds every key read and written here.
constexpr const char *kSection = "Network";

// The words stored in the file; WriteProxyChoice looks them up with at(), so every enumerator
// needs an entry here.
const std::map<ProxyMode, QByteArray> kModeNames{
    {ProxyMode::None, "none"}, {ProxyMode::System, "system"}, {ProxyMode::Manual, "manual"}};
const std::map<ProxyKind, QByteArray> kKindNames{
    {ProxyKind::Http, "http"}, {ProxyKind::Https, "https"}, {ProxyKind::Socks5, "socks5"}};

// Matches trimmed and without regard to case, so " Manual " reads as Manual; an unknown word such
// as "auto" gives `otherwise`.
template <typename E>
E FromName(const std::map<E, QByteArray> &names, const QByteArray &name, E otherwise)
{
    for (const auto &[value, text] : names) {
        if (name.trimmed().compare(text, Qt::CaseInsensitive) == 0)
            return value;
    }
    return otherwise;
}

// A proxy variable may omit its scheme ("proxy:3128"), which means plain HTTP.
QString WithScheme(const QString &proxy)
{
    const QString p = proxy.trimmed();
    if (p.isEmpty() || p.contains(QLatin1String("://")))
        return p;
    return QStringLiteral("http://") + p;
}

// The first variable in the order given with a non-blank value wins, so the lower-case name takes
// precedence over the upper-case one.
QString FirstSet(const QProcessEnvironment &env, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const QString value = env.value(QString::fromLatin1(name)).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

// Strips one pair of single quotes around a value, as in 'manual'; a value quoted on one side only
// is kept as it is.
QString Unquoted(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))
        value = value.mid(1, value.size() - 2);
    return value;
}

QString ProxyAddress(const char *scheme, const QString &host, int port)
{
    if (host.isEmpty() || port <= 0 || port > 65535)
        return {};
    // an IPv6 address needs its brackets before the port
    const QString h = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return QStringLiteral("%1://%2:%3").arg(QLatin1String(scheme), h).arg(port);
}

} // namespace

ProxyChoice ReadProxyChoice(const QString &optionsFile)
{
    const ProfileValues v = ProfileFile(optionsFile).ReadKeys(kSection, {"Proxy", "ProxyKind", "ProxyHost", "ProxyPort", "ProxyExceptions"});
    ProxyChoice c;
    // A missing or unknown mode reads as System, the same default as ProxyChoice's.
    c.mode = FromName(kModeNames, v.ReadString("Proxy", "system"), ProxyMode::System);
    c.kind = FromName(kKindNames, v.ReadString("ProxyKind", "http"), ProxyKind::Http);
    c.host = QString::fromUtf8(v.ReadString("ProxyHost", "")).trimmed();
    // A missing port reads as 0, which ProxyAddress rejects, so a manual choice without a port
    // resolves to direct connections.
    c.port = v.ReadInteger("ProxyPort", 0);
    c.exceptions = ParseProxyExceptions(QString::fromUtf8(v.ReadString("ProxyExceptions", "")));
    return c;
}

void WriteProxyChoice(const QString &optionsFile, const ProxyChoice &choice)
{
    // Exceptions are stored comma-joined, which ParseProxyExceptions splits back into the same
    // list.
    ProfileFile(optionsFile).WriteKeys(kSection, {{"Proxy", kModeNames.at(choice.mode)},
                                                  {"ProxyKind", kKindNames.at(choice.kind)},
                                                  {"ProxyHost", choice.host.toUtf8()},
                                                  {"ProxyPort", QByteArray::number(choice.port)},
                                                  {"ProxyExceptions", choice.exceptions.join(QLatin1Char(',')).toUtf8()}});
}

QStringList ParseProxyExceptions(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

SystemProxy SystemProxyFromEnvironment(const QProcessEnvironment &env)
{
    // libcurl's own rules: lower-case http_proxy only (a CGI program's HTTP_PROXY may come from a
    // request header), either case for the rest, all_proxy for whatever has no variable of its own
    const QString all = FirstSet(env, {"all_proxy", "ALL_PROXY"});
    SystemProxy s;
    s.http = WithScheme(FirstSet(env, {"http_proxy"}));
    s.https = WithScheme(FirstSet(env, {"https_proxy", "HTTPS_PROXY"}));
    if (s.http.isEmpty())
        s.http = WithScheme(all);
    if (s.https.isEmpty())
        s.https = WithScheme(all);
    s.exceptions = ParseProxyExceptions(FirstSet(env, {"no_proxy", "NO_PROXY"}));
    return s;
}

SystemProxy SystemProxyFromGnome(const QString &listing)
{
    std::map<QString, QString> values; // "schema key" -> value
    // Each line is "schema key value"; the value may hold spaces, so it is rejoined from the third
    // word on.
    for (const QString &line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.trimmed().split(QLatin1Char(' '));
        if (parts.size() >= 3)
            values[parts[0] + QLatin1Char(' ') + parts[1]] = Unquoted(parts.mid(2).join(QLatin1Char(' ')));
    }
    const auto value = [&values](const char *schema, const char *key) {
        // The suffix picks the sub-schema: ".http" and "host" look up "org.gnome.system.proxy.http
        // host".
        const auto it = values.find(QLatin1String("org.gnome.system.proxy") + QLatin1String(schema) + QLatin1Char(' ') + QLatin1String(key));
        return it == values.end() ? QString() : it->second;
    };
    SystemProxy s;
    // Every mode other than manual, automatic included, gives no proxies and no exceptions.
    if (value("", "mode") != QLatin1String("manual"))
        return s;
    // A port that is missing, 0 or not a number makes ProxyAddress return "", so that proxy counts
    // as unset.
    const QString socks = ProxyAddress("socks5h", value(".socks", "host"), value(".socks", "port").toInt());
    s.http = ProxyAddress("http", value(".http", "host"), value(".http", "port").toInt());
    // The HTTPS proxy is reached with the plain "http" scheme; SOCKS fills in only for a scheme
    // whose own host and port are not usable.
    s.https = ProxyAddress("http", value(".https", "host"), value(".https", "port").toInt());
    if (s.http.isEmpty())
        s.http = socks;
    if (s.https.isEmpty())
        s.https = socks;
    // a list such as ['localhost', '127.0.0.0/8']
    QString ignore = value("", "ignore-hosts");
    ignore.remove(QLatin1Char('[')).remove(QLatin1Char(']')).remove(QLatin1Char('\''));
    s.exceptions = ParseProxyExceptions(ignore);
    return s;
}

SystemProxy ReadSystemProxy()
{
    SystemProxy s = SystemProxyFromEnvironment(QProcessEnvironment::systemEnvironment());
    // The environment wins as soon as it names either proxy; no_proxy alone does not count and
    // does not stop gsettings from being asked.
    if (!s.http.isEmpty() || !s.https.isEmpty())
        return s;
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty())
        return s;
    QProcess p;
    p.start(gsettings, {QStringLiteral("list-recursively"), QStringLiteral("org.gnome.system.proxy")});
    // a desktop without the schema answers at once; a hung settings daemon must not hold a start up
    if (!p.waitForFinished(3000)) {
        // Kill, then wait, so the child is gone before the QProcess is destroyed.
        p.kill();
        p.waitForFinished();
        return s;
    }
    // A failed listing keeps the environment's result, which has no proxies but may carry no_proxy
    // exceptions.
    return p.exitCode() == 0 ? SystemProxyFromGnome(QString::fromUtf8(p.readAllStandardOutput())) : s;
}

namespace {

// An IPv4 or IPv6 address in its 16 bytes (IPv4 in the first four), or nothing for a host name.
struct Address {
    // Stays 0 only inside ParseAddress: any text that parses neither way gives nullopt instead.
    int family = 0;
    unsigned char bytes[16] = {};
};

std::optional<Address> ParseAddress(const QString &text)
{
    Address a;
    const QByteArray t = text.toLatin1();
    // An IPv4 address fills the first four bytes and leaves the other twelve zero.
    if (::inet_pton(AF_INET, t.constData(), a.bytes) == 1)
        a.family = AF_INET;
    else if (::inet_pton(AF_INET6, t.constData(), a.bytes) == 1)
        a.family = AF_INET6;
    else
        return std::nullopt;
    return a;
}

// "10.0.0.0/8" or "fd00::/8": whether `address` lies in it.
bool InSubnet(const Address &address, const QString &subnet)
{
    const qsizetype slash = subnet.indexOf(QLatin1Char('/'));
    const auto network = ParseAddress(subnet.left(slash));
    bool ok = false;
    const int bits = subnet.mid(slash + 1).toInt(&ok);
    // A malformed prefix length, an unparsable network or a family mismatch never matches, so an
    // IPv4 address is never inside an IPv6 subnet.
    if (!network || network->family != address.family || !ok || bits < 0 || bits > (address.family == AF_INET ? 32 : 128))
        return false;
    for (int i = 0; i < bits; ++i) {
        const unsigned char mask = static_cast<unsigned char>(0x80 >> (i % 8));
        if ((address.bytes[i / 8] & mask) != (network->bytes[i / 8] & mask))
            return false;
    }
    return true;
}

} // namespace

bool IsProxyException(const QString &host, const QStringList &exceptions)
{
    QString h = host.toLower();
    // Accepts both the bracketed and the bare form of an IPv6 address.
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    const std::optional<Address> address = ParseAddress(h);
    for (QString e : exceptions) {
        e = e.trimmed().toLower();
        if (e == QLatin1String("*"))
            return true;
        // A subnet entry can only match an address; a host name never matches one.
        if (e.contains(QLatin1Char('/'))) {
            if (address && InSubnet(*address, e))
                return true;
            continue;
        }
        if (e.startsWith(QLatin1String("*.")))
            e = e.mid(1);
        if (e.startsWith(QLatin1Char('.')))
            e = e.mid(1);
        // An entry of only "." or "*." reduces to nothing and is skipped.
        if (e.isEmpty())
            continue;
        if (h == e || h.endsWith(QLatin1Char('.') + e))
            return true;
    }
    return false;
}

QString ResolvedProxy::For(const QUrl &url) const
{
    if (IsProxyException(url.host(), exceptions))
        return {};
    // Anything other than https, plain http included, uses the http proxy.
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? https : http;
}

QString ResolvedProxy::NoProxyList() const
{
    return exceptions.join(QLatin1Char(','));
}

ResolvedProxy Resolve(const ProxyChoice &choice, const SystemProxy &system)
{
    switch (choice.mode) {
    case ProxyMode::None:
        // Every address goes direct, with no exceptions needed.
        return {};
    case ProxyMode::System:
        // The system's own exceptions apply; the profile's are not used in this mode.
        return {system.http, system.https, system.exceptions};
    case ProxyMode::Manual:
        break;
    }
    // socks5h: the proxy resolves the names, as a user behind one expects
    const char *scheme = choice.kind == ProxyKind::Socks5 ? "socks5h" : choice.kind == ProxyKind::Https ? "https" : "http";
    // One address serves both schemes; an incomplete host or port gives "", so every request goes
    // direct.
    const QString address = ProxyAddress(scheme, choice.host, choice.port);
    return {address, address, choice.exceptions};
}

} // namespace ov
