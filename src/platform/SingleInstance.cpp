#include "platform/SingleInstance.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ov {

namespace {

// The user's runtime folder, else a folder of the user's own: never one that every user can write,
// where another user could hold the name first.
QString LockFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Orvane");
    QDir().mkpath(own);
    QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return own;
}

QString SocketPath(const QString &name)
{
    return LockFolder() + QLatin1Char('/') + name + QStringLiteral(".sock");
}

constexpr char kShowRequest[] = "show\n";

} // namespace

SingleInstanceLock::SingleInstanceLock(const QString &name)
{
    const QByteArray path = QFile::encodeName(LockFolder() + QLatin1Char('/') + name + QStringLiteral(".lock"));
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return; // no lock can be had: behave as if another copy held it, so two never run
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

FirstCopyChannel::FirstCopyChannel(const QString &name, QObject *parent)
    : QObject(parent), server_(new QLocalServer(this))
{
    const QString path = SocketPath(name);
    QLocalServer::removeServer(path);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path))
        qCWarning(lcShell) << "later copies cannot reach this one:" << server_->errorString();
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = server_->nextPendingConnection())
            Admit(peer);
    });
}

void FirstCopyChannel::Admit(QLocalSocket *peer)
{
    peer->setReadBufferSize(64); // a line without its end never grows past this
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    connect(peer, &QObject::destroyed, this, [this, peer] { peers_.removeOne(peer); });
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] { Serve(peer); });
    QTimer::singleShot(kLineWaitMs, peer, [peer] { peer->abort(); });
    peers_.append(peer);
    while (peers_.size() > kMaxPeers) {
        // the oldest goes, unless its line has come meanwhile
        QLocalSocket *oldest = peers_.takeFirst();
        if (oldest->canReadLine() || oldest->waitForReadyRead(0))
            Serve(oldest);
        oldest->abort();
    }
}

void FirstCopyChannel::Serve(QLocalSocket *peer)
{
    if (!peer->canReadLine())
        return;
    if (peer->readLine(64) == kShowRequest)
        emit ShowRequested();
    peer->disconnectFromServer();
}

bool FirstCopyChannel::Listening() const
{
    return server_->isListening();
}

bool AskFirstCopyToShow(const QString &name, int ms)
{
    QLocalSocket socket;
    socket.connectToServer(SocketPath(name));
    if (!socket.waitForConnected(ms))
        return false;
    socket.write(kShowRequest);
    const bool sent = socket.waitForBytesWritten(ms);
    socket.disconnectFromServer();
    return sent;
}

} // namespace ov
