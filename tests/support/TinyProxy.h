#pragma once
// A real HTTP proxy (Debian's tinyproxy) on a free loopback port, started for one test with a
// configuration and a log of its own, and ended with it. Its log says which requests it carried.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace ovtest {

class TinyProxy {
public:
    // `login`: the proxy demands this user and password (BasicAuth).
    explicit TinyProxy(const QString &folder, const std::optional<std::pair<QString, QString>> &login = std::nullopt);
    ~TinyProxy();
    TinyProxy(const TinyProxy &) = delete;
    TinyProxy &operator=(const TinyProxy &) = delete;

    int Port() const { return port_; }
    QString Host() const { return QStringLiteral("127.0.0.1"); }
    QString Address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    // The request lines it was asked to carry, as its log has them ("GET http://… HTTP/1.1", "CONNECT host:port …").
    QStringList Requests() const;
    // True when a request line it received contains `part` (a path, an address).
    bool Carried(const QString &part) const;

private:
    QString folder_;
    QProcess process_;
    int port_ = 0;
};

} // namespace ovtest
