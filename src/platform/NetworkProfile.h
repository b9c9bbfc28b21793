#pragma once
// The one network profile: which proxy every transfer, every page and OrvaneUpdate use. The choice is
// kept in the options file (section "Network"); this unit works out what it means for an address, for
// libcurl and for the browser engine (which follows Qt's application proxy). Credentials are never part
// of the profile: HttpClient keeps them in memory for the session.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>

namespace ov {

enum class ProxyMode { None, System, Manual };
// How the proxy itself is reached: plain HTTP (CONNECT for https addresses), HTTP over TLS, or SOCKS5
// (which resolves the names itself).
enum class ProxyKind { Http, Https, Socks5 };

struct ProxyChoice {
    ProxyMode mode = ProxyMode::System; // what Orvane did before there was a choice: the user's variables
    ProxyKind kind = ProxyKind::Http;
    QString host;
    int port = 0;
    QStringList exceptions; // host names, domains (".example.com" or "example.com") or addresses; "*" is every one
    bool operator==(const ProxyChoice &) const = default;
};

ProxyChoice ReadProxyChoice(const QString &optionsFile);
void WriteProxyChoice(const QString &optionsFile, const ProxyChoice &choice); // throws ProfileWriteError

// Splits what a user types as exceptions: commas, semicolons or blanks between entries.
QStringList ParseProxyExceptions(const QString &text);

// What the system says: the proxy variables, and where none is set the desktop's own settings.
struct SystemProxy {
    QString http, https; // proxy addresses, "" for none
    QStringList exceptions;
    bool operator==(const SystemProxy &) const = default;
};
SystemProxy SystemProxyFromEnvironment(const QProcessEnvironment &env);
// The output of `gsettings list-recursively org.gnome.system.proxy`: only its "manual" mode names
// proxies (an automatic configuration script is beyond us and reads as none).
SystemProxy SystemProxyFromGnome(const QString &listing);
// The variables, else the GNOME settings where gsettings is installed; read once per call.
SystemProxy ReadSystemProxy();

// The profile worked out: the proxy for each kind of address, "" for a direct connection.
struct ResolvedProxy {
    QString http, https;
    QStringList exceptions;
    // The proxy address (scheme://host:port) for `url`: "" when it goes direct.
    QString For(const QUrl &url) const;
    // The exceptions in libcurl's NOPROXY form.
    QString NoProxyList() const;
    bool operator==(const ResolvedProxy &) const = default;
};
ResolvedProxy Resolve(const ProxyChoice &choice, const SystemProxy &system);
// True when `host` is one of `exceptions` or inside one of their domains.
bool IsProxyException(const QString &host, const QStringList &exceptions);

} // namespace ov
