#include "CountRefresh.h"

#include "CountPage.h"
#include "TransferLimits.h"

namespace ov {
namespace {

qint32 ParseId(const QString &text)
{
    bool ok = false;
    const qint32 id = text.toInt(&ok);
    if (!ok)
        throw DatabaseError("an entry without a valid row id: \"" + text.toStdString() + '"');
    return id;
}

} // namespace

PageFetcher HttpPageFetcher(long lowSpeedSeconds)
{
    return [lowSpeedSeconds](const QString &url, const std::atomic<bool> &abort) {
        HttpOptions o = OptionsFor(TransferKind::ListingPage, &abort);
        o.lowSpeedSeconds = lowSpeedSeconds;
        return HttpGetBytes(url, o);
    };
}

qint32 GetUrlCount(const QString &address, const PageFetcher &fetch, const std::atomic<bool> &abort)
{
    if (address.isEmpty())
        return 0;
    return ParseUrlCount(fetch(address, abort));
}

TUpdateList *TUpdateList::Start(std::shared_ptr<IRefreshTarget> target, TDM &db, PageFetcher fetch)
{
    auto *t = new TUpdateList(std::move(target), db, std::move(fetch));
    t->start();
    return t;
}

TUpdateList::TUpdateList(std::shared_ptr<IRefreshTarget> target, TDM &db, PageFetcher fetch)
    : target_(std::move(target)), db_(db), fetch_(std::move(fetch))
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TUpdateList::StopRefresh()
{
    running_ = false;
    abort_ = true;
}

void TUpdateList::run()
{
    target_->FullRefreshStarted();
    try {
        Walk();
    } catch (const std::exception &) {
        // A failed fetch or statement ends the refresh where it stands; nothing is reported.
    }
    running_ = false;
    target_->FullRefreshEnded();
}

void TUpdateList::Walk()
{
    for (int list = 0; list < 3; ++list) {
        const int tops = target_->TopLevelCount(list);
        for (int i = 0; i < tops; ++i) {
            if (!running_)
                return;
            const EntryHandle parent = target_->TopLevel(list, i);
            const int children = target_->ChildCount(parent);
            if (children == 0)
                continue;
            qint64 sum = 0;
            for (int j = 0; j < children; ++j) {
                const EntryHandle child = target_->Child(parent, j);
                const qint32 n = GetUrlCount(target_->Address(child), fetch_, abort_);
                const QString caption = target_->Caption(child);
                target_->ShowUpdateInfo(caption); // names the entry with its old count
                target_->SetCaption(child, NewCaption(caption, n));
                db_.SaveUrlCount(ParseId(target_->RowId(child)), n);
                sum += n;
            }
            const auto total = static_cast<qint32>(static_cast<quint32>(sum)); // wraps like a 32-bit sum
            target_->SetCaption(parent, NewCaption(target_->Caption(parent), total));
            if (list != 0) // the two Vista groups have no row of their own
                db_.SaveUrlCount(ParseId(target_->RowId(parent)), total);
        }
    }
}

TUpdateUrl *TUpdateUrl::Start(std::shared_ptr<IRefreshTarget> target, TDM &db, PageFetcher fetch,
                              const QString &address, EntryHandle entry)
{
    auto *t = new TUpdateUrl(std::move(target), db, std::move(fetch), address, entry);
    t->start();
    return t;
}

TUpdateUrl::TUpdateUrl(std::shared_ptr<IRefreshTarget> target, TDM &db, PageFetcher fetch, const QString &address,
                       EntryHandle entry)
    : target_(std::move(target)), db_(db), fetch_(std::move(fetch)), address_(address), entry_(entry)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TUpdateUrl::run()
{
    target_->SingleRefreshStarted();
    try {
        const QString id = target_->RowId(entry_);
        if (!id.isEmpty()) { // a Vista group has no row: nothing to fetch or write
            const qint32 n = GetUrlCount(address_, fetch_, abort_);
            target_->SetCaption(entry_, NewCaption(target_->Caption(entry_), n));
            db_.SaveUrlCount(ParseId(id), n);
        }
    } catch (const std::exception &) {
    }
    target_->SingleRefreshEnded();
}

} // namespace ov
