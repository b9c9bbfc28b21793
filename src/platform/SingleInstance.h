#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace ov {

// The lock OrvaneUpdate holds while it runs.
inline constexpr const char *kUpdaterLock = "OrvaneUpdate";

// A per-user named lock held for the life of the object. The kernel drops it when the process ends
// however it ends, so a crash never leaves a stale lock behind.
class SingleInstanceLock {
public:
    // The lock file lives in $XDG_RUNTIME_DIR, or in the user's cache folder when that is unset.
    explicit SingleInstanceLock(const QString &name);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    // False when another process holds the lock already.
    bool Acquired() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The running copy's door for later copies: a local socket beside the lock, open to this user only.
// Only the holder of the lock may listen, so a socket file found there is a stale one and replaced.
// A connection has two seconds to send its line, and only a few are kept at once: a flood of idle
// connections costs a handful of descriptors, and a later copy, which sends its line at once, still
// gets through.
class FirstCopyChannel : public QObject {
    Q_OBJECT
public:
    explicit FirstCopyChannel(const QString &name, QObject *parent = nullptr);
    bool Listening() const;

    static constexpr int kMaxPeers = 8;
    static constexpr int kLineWaitMs = 2000;

signals:
    void ShowRequested();

private:
    void Admit(QLocalSocket *peer);
    void Serve(QLocalSocket *peer);

    QLocalServer *server_;
    QList<QLocalSocket *> peers_; // oldest first
};

// A later copy asks the running one to show its window; false when none answered within `ms`.
bool AskFirstCopyToShow(const QString &name, int ms);

} // namespace ov
