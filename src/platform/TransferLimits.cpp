/*
 * Maps each transfer kind to a byte cap and an overall deadline, turns that into request options,
 * and sorts a failed transfer into the cause a user is told. LimitOf starts from the fixed table.
 * While a ScopedTransferLimits has set a nonzero test deadline, it replaces every deadline and
 * clamps every cap to the test maximum. OptionsFor carries the result and the abort flag into
 * HttpOptions.
 */
#include "platform/TransferLimits.h"

#include "settings/SafeFile.h"

#include <algorithm>

namespace ov {
namespace {

constexpr qint64 KiB = 1024, MiB = 1024 * KiB;
constexpr long Second = 1000, Minute = 60 * Second;

TransferLimit Standard(TransferKind kind)
{
    switch (kind) {
    case TransferKind::VersionRecord: return {64 * KiB, 30 * Second};
    case TransferKind::FriendLinks: return {1 * MiB, 60 * Second};
    case TransferKind::HotFile: return {4 * MiB, 60 * Second};
    case TransferKind::ListingPage: return {8 * MiB, 60 * Second};
    case TransferKind::Directory: return {256 * MiB, 20 * Minute};
    case TransferKind::Package: return {512 * MiB, 40 * Minute};
    case TransferKind::ReleaseNotes: return {1 * MiB, 60 * Second};
    case TransferKind::LengthRequest: return {0, 30 * Second};
    }
    // Reached only for a value outside the enum: a zero cap and one second.
    return {0, Second};
}

std::atomic<long> testDeadlineMs{0};
std::atomic<qint64> testMaxBytes{0};

} // namespace

TransferLimit LimitOf(TransferKind kind)
{
    TransferLimit limit = Standard(kind);
    // A test deadline of 0 means no override is active, so the destructor's reset brings back the
    // standard table; e.g. Package under (500, 1024) gives {1024, 500}.
    if (const long deadline = testDeadlineMs.load())
        limit = {std::min(limit.maxBytes, testMaxBytes.load()), deadline};
    return limit;
}

HttpOptions OptionsFor(TransferKind kind, const std::atomic<bool> *abort)
{
    const TransferLimit limit = LimitOf(kind);
    HttpOptions o;
    o.maxBytes = limit.maxBytes;
    o.deadlineMs = limit.deadlineMs;
    o.abort = abort;
    o.headOnly = kind == TransferKind::LengthRequest;
    return o;
}

UpdateCause CauseOfFailure(const std::exception &e, UpdateCause otherwise)
{
    if (const auto *http = dynamic_cast<const HttpError *>(&e))
        return http->WhyFailed() == HttpError::Reason::Unreachable ? UpdateCause::Unreachable : UpdateCause::TooLargeOrSlow;
    if (dynamic_cast<const SafeFileError *>(&e))
        return UpdateCause::LocalFiles;
    return otherwise;
}

ScopedTransferLimits::ScopedTransferLimits(long deadlineMs, qint64 maxBytes)
{
    // The cap is stored before the deadline that switches the override on, and cleared after it,
    // so LimitOf never pairs a live deadline with a stale cap.
    testMaxBytes = maxBytes;
    testDeadlineMs = deadlineMs;
}

ScopedTransferLimits::~ScopedTransferLimits()
{
    testDeadlineMs = 0;
    testMaxBytes = 0;
}

} // namespace ov
