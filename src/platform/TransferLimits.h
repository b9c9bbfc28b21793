#pragma once
// What each kind of download may take: a byte cap counted as the body arrives and an overall deadline,
// besides the low-speed rule. One table, so no transfer is left unbounded by a forgotten option.

#include "platform/HttpClient.h"
#include "settings/VersionRecord.h"

#include <atomic>

namespace ov {

enum class TransferKind {
    VersionRecord,   // the version record and its signature
    FriendLinks,
    HotFile,         // the publisher's home page
    ListingPage,     // a directory entry's page, for its count
    Directory,       // the directory database
    Package,         // a new edition
    ReleaseNotes,
    LengthRequest,   // the updater's HEAD request
};

struct TransferLimit {
    qint64 maxBytes;
    long deadlineMs;
};

TransferLimit LimitOf(TransferKind kind);

// Request options for a kind, cancelled by `abort` when given.
HttpOptions OptionsFor(TransferKind kind, const std::atomic<bool> *abort = nullptr);

// What a user is told of a failed transfer: an unreachable server, a file too large or too slow, a
// file of ours that could not be written, or else `otherwise`.
UpdateCause CauseOfFailure(const std::exception &e, UpdateCause otherwise);

// Replaces the table while it lives, so tests can produce a passed deadline or limit in moments.
// Set it before any transfer starts and keep it until they ended.
class ScopedTransferLimits {
public:
    // Every deadline becomes `deadlineMs`, every cap at most `maxBytes`.
    ScopedTransferLimits(long deadlineMs, qint64 maxBytes);
    ~ScopedTransferLimits();
    ScopedTransferLimits(const ScopedTransferLimits &) = delete;
    ScopedTransferLimits &operator=(const ScopedTransferLimits &) = delete;
};

} // namespace ov
