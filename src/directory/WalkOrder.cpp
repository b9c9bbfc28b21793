#include "directory/WalkOrder.h"

#include <algorithm>
#include <map>

namespace ov {
namespace {

// The scheme, and the host with its port, of an address: the part that names whose connections a fetch
// takes, without a login. Cut from the text, not parsed: a walk pays it for every page, and a full parse
// cost more than a tenth of what the walk's thread does per page.
struct HostParts {
    QStringView scheme, host;

    // As written: hosts that differ only in case are told the same by their keys.
    bool SameAs(const HostParts &other) const { return scheme == other.scheme && host == other.host; }
    QString Key() const { return scheme.toString().append(host).toLower(); }
};

HostParts PartsOf(QStringView address)
{
    const qsizetype scheme = address.indexOf(u"://");
    if (scheme < 0)
        return {};
    const qsizetype from = scheme + 3;
    qsizetype to = from;
    while (to < address.size() && address[to] != u'/' && address[to] != u'?' && address[to] != u'#')
        ++to;
    const qsizetype login = address.lastIndexOf(u'@', to - 1);
    const qsizetype host = login >= from ? login + 1 : from;
    return {address.first(from), address.sliced(host, to - host)};
}

} // namespace

WalkOrder::WalkOrder(const std::vector<RefreshTop> &plan)
    : plan_(plan), pages_(plan.size()), left_(plan.size()), begun_(plan.size(), false), stopAt_(plan.size()),
      failed_(plan.size())
{
    std::map<QString, size_t> hostAt;
    // Pages of one host mostly come one after another: such a page is grouped without a key of its own.
    HostParts lastParts;
    size_t lastHost = 0;
    for (size_t e = 0; e < plan.size(); ++e) {
        pages_[e].resize(plan[e].children.size());
        left_[e] = plan[e].children.size();
        begun_[e] = plan[e].children.empty(); // nothing to read: whole as it is
        for (size_t c = 0; c < plan[e].children.size(); ++c) {
            const HostParts parts = PartsOf(plan[e].children[c].address);
            if (queues_.empty() || !parts.SameAs(lastParts)) {
                const auto [at, added] = hostAt.emplace(parts.Key(), queues_.size());
                if (added)
                    queues_.emplace_back();
                lastParts = parts;
                lastHost = at->second;
            }
            queues_[lastHost].push_back({e, c});
        }
    }
    next_.assign(queues_.size(), 0);
}

std::optional<WalkOrder::At> WalkOrder::Next(size_t h)
{
    if (halted_ || next_[h] >= queues_[h].size() || queues_[h][next_[h]].entry >= End())
        return std::nullopt;
    const At at = queues_[h][next_[h]++];
    begun_[at.entry] = true;
    return at;
}

void WalkOrder::Ended(At at)
{
    --left_[at.entry];
    std::exception_ptr &error = pages_[at.entry][at.child].error;
    if (error && !halted_ && at.entry < stopAt_)
        failed_ = std::min(failed_, at.entry);
    else
        error = nullptr; // a cut transfer's, or of an entry that goes anyway: no failure of its page
}

void WalkOrder::Stop()
{
    size_t e = taken_;
    while (e < End() && Whole(e))
        ++e;
    // the entry under way may be the one a failure ended the walk at: that failure stays told
    stopAt_ = std::min(stopAt_, e < stopAt_ && begun_[e] ? e + 1 : e);
}

std::vector<size_t> WalkOrder::TakeWhole()
{
    std::vector<size_t> whole;
    for (; !halted_ && taken_ < End() && Whole(taken_); ++taken_)
        whole.push_back(taken_);
    return whole;
}

EntryCounts WalkOrder::Counts(size_t e) const
{
    const RefreshTop &top = plan_[e];
    EntryCounts entry{top.key, {}, {}};
    qint64 sum = 0;
    for (size_t c = 0; c < top.children.size(); ++c) {
        const WalkPage &page = pages_[e][c];
        entry.pages.push_back({top.children[c].rowId, page.count,
                               page.marked ? CountHealth::Reading::Good : CountHealth::Reading::MarkerLost, page.stamp});
        entry.rows.emplace_back(top.children[c].rowId, page.count);
        sum += page.count;
    }
    if (top.hasRow)
        entry.rows.emplace_back(top.key, WrappedSum(sum));
    return entry;
}

std::optional<std::pair<EntryKey, std::exception_ptr>> WalkOrder::Failure() const
{
    if (failed_ >= stopAt_)
        return std::nullopt;
    for (size_t c = 0; c < pages_[failed_].size(); ++c)
        if (pages_[failed_][c].error)
            return std::make_pair(plan_[failed_].children[c].rowId, pages_[failed_][c].error);
    return std::nullopt;
}

} // namespace ov
