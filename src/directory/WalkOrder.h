#pragma once
// The order a full count refresh asks for its pages and keeps its entries in. Each host's pages are asked
// for in the plan's order, whatever entry they belong to, so a host goes on to the next entry while
// another host ends the last one; entries are taken whole in the plan's order. What is kept is what
// fetching the pages one after another would keep. Not thread-safe: the caller locks.

#include "directory/CountRefresh.h"

#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace ov {

// What a fetch of one page gave.
struct WalkPage {
    qint32 count = 0;
    bool marked = true;
    quint64 stamp = 0;
    std::exception_ptr error;
};

class WalkOrder {
public:
    struct At {
        size_t entry = 0, child = 0;
    };

    explicit WalkOrder(const std::vector<RefreshTop> &plan);

    size_t Hosts() const { return queues_.size(); }

    // The next page of host `h` to ask for, or none left: none of an entry after the user's stop or a
    // failure ended the walk, and none once it is halted.
    std::optional<At> Next(size_t h);

    WalkPage &PageAt(At at) { return pages_[at.entry][at.child]; }

    // Its page has been read, or failed: a failure ends the walk at its entry, unless the user's stop
    // ended it before, or the walk was halted.
    void Ended(At at);

    // The user's stop: the entry under way, the first not read whole, is finished; none after it is
    // asked for further or kept, though a page of one may be in flight already.
    void Stop();

    // The walk ends here, its transfers cut: nothing more is asked for or kept, and what fails from now
    // on is no failure of a page.
    void Halt() { halted_ = true; }

    // Nothing more to read: every entry that can still be kept is taken, or the walk is halted. What is
    // in flight then belongs to entries that go.
    bool Settled() const { return halted_ || taken_ >= End(); }

    // The entries read whole since the last call, in the plan's order.
    std::vector<size_t> TakeWhole();

    // The entry's counts as they go to the file.
    EntryCounts Counts(size_t e) const;

    // The page that ended the walk: the first in order that failed of the first entry with one.
    std::optional<std::pair<EntryKey, std::exception_ptr>> Failure() const;

private:
    bool Whole(size_t e) const { return begun_[e] && left_[e] == 0; }
    size_t End() const { return std::min(stopAt_, failed_); } // no entry from here on is asked for or kept

    const std::vector<RefreshTop> &plan_;
    std::vector<std::vector<At>> queues_; // by host, in the plan's order
    std::vector<size_t> next_;            // by host: the next of its queue to ask for
    std::vector<std::vector<WalkPage>> pages_;
    std::vector<size_t> left_;            // by entry: pages not ended yet
    std::vector<bool> begun_;             // by entry: a page of it was asked for
    size_t stopAt_;                       // the user's stop: no entry from here on is kept
    size_t failed_;                       // the first entry with a failed page, or the plan's size
    size_t taken_ = 0;                    // entries before it were taken
    bool halted_ = false;
};

} // namespace ov
