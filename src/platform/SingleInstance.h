#pragma once

#include <QString>

namespace ov {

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

} // namespace ov
