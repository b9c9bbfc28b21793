/*
 * Runs tinyproxy as a child process on a loopback port found free just before it starts. The
 * configuration and log are written into the given folder, and the log is read back to tell which
 * requests passed through. The constructor tries up to five ports when the proxy ends or does not
 * answer within 10 s, then throws. The destructor asks the proxy to end and kills it after 5 s.
 */
#include "support/TinyProxy.h"

#include "support/WaitUntil.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

#include <stdexcept>

namespace ovtest {
namespace {

int FreeLoopbackPort()
{
    QTcpServer probe;
    // Port 0 lets the system choose. The probe closes on return, so the port stays free only until
    // someone else takes it.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free loopback port");
    return probe.serverPort();
}

bool Listens(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    // A connection within 200 ms means something listens on the port.
    return socket.waitForConnected(200);
}

} // namespace

TinyProxy::TinyProxy(const QString &folder, const std::optional<std::pair<QString, QString>> &login) : folder_(folder)
{
    // another process may take the free port before the proxy does: then it ends, and a new one is tried
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreeLoopbackPort();
        QFile conf(folder_ + QStringLiteral("tinyproxy.conf"));
        if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write the proxy's configuration");
        // folder_ must end in "/" because the log path is joined to it directly.
        QByteArray text = "Port " + QByteArray::number(port_) + "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
                          "Allow 127.0.0.1\nLogLevel Connect\nLogFile \"" + QFile::encodeName(folder_) + "tinyproxy.log\"\n";
        if (login)
            text += "BasicAuth " + login->first.toUtf8() + ' ' + login->second.toUtf8() + '\n';
        conf.write(text);
        conf.close();
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // -d keeps tinyproxy in the foreground, so QProcess tracks the real proxy process.
        process_.start(QStringLiteral("tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), conf.fileName()});
        if (!process_.waitForStarted(5000))
            throw std::runtime_error("tinyproxy cannot be started: is it installed (scripts/setup)?");
        // The wait ends early if the proxy exits, so success also needs the process to be running
        // still.
        if (WaitUntil([this] { return process_.state() != QProcess::Running || Listens(port_); }, 10000)
            && process_.state() == QProcess::Running)
            return;
        process_.kill();
        process_.waitForFinished();
    }
    throw std::runtime_error("tinyproxy did not start listening");
}

TinyProxy::~TinyProxy()
{
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

QStringList TinyProxy::Requests() const
{
    QFile log(folder_ + QStringLiteral("tinyproxy.log"));
    QStringList requests;
    if (!log.open(QIODevice::ReadOnly))
        return requests;
    const QByteArray marker = "]: Request (file descriptor ";
    for (const QByteArray &line : log.readAll().split('\n')) {
        const qsizetype at = line.indexOf(marker);
        if (at >= 0)
            requests << QString::fromUtf8(line.mid(line.indexOf(':', at + marker.size()) + 2));
    }
    return requests;
}

bool TinyProxy::Carried(const QString &part) const
{
    const QStringList requests = Requests();
    return std::any_of(requests.begin(), requests.end(), [&part](const QString &r) { return r.contains(part); });
}

} // namespace ovtest
