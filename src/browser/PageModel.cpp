/*
 * Keeps the run-time pages in a map keyed by an increasing page number, and makes every visible
 * change through IPageStrip. The first page belongs to the strip rather than the map; only its
 * caption is kept here. Toolbar commands go to the first page, stopping a busy load first, and
 * RunOnActivePage also applies them to the newest run-time page when that page is active. Engine
 * events update the captions, the address box and the progress bar.
 */
#include "browser/PageModel.h"

#include "settings/Codec.h"

#include <algorithm>

namespace ov {

QString CutTitle(const QString &title)
{
    const QByteArray gbk = ToGbk(title);
    // When the cut length equals the whole byte count, the original title is returned untouched
    // instead of a copy converted back from GBK.
    const qsizetype n = GbkCutLength(gbk, 20);
    return n == gbk.size() ? title : FromGbk(gbk.left(n));
}

int ProgressPosition(int p, int m)
{
    // The 64-bit product keeps p * 100 from overflowing; for example, p = 3 and m = 12 give 25.
    // When p is below 1 or m below 2, the result is 1.
    return (p >= 1 && m >= 2) ? static_cast<int>(static_cast<qint64>(p) * 100 / m) : 1;
}

PageModel::PageModel(IPageStrip &strip) : strip_(strip) {}

QString PageModel::Caption(int n) const
{
    const auto found = open_.find(n);
    return found != open_.end() ? found->second.caption : QString();
}

IBrowserView *PageModel::Page(int n) const
{
    const auto found = open_.find(n);
    return found != open_.end() ? found->second.view : nullptr;
}

int PageModel::NewestOpenPage() const
{
    return open_.empty() ? 0 : open_.rbegin()->first;
}

int PageModel::NumberOf(IBrowserView *page) const
{
    if (!page)
        return 0;
    for (const auto &[n, open] : open_)
        if (open.view == page)
            return n;
    return 0;
}

IBrowserView *PageModel::NewPage(PageKind kind, const QString &url)
{
    const int n = ++iPageCount_;
    IBrowserView *view = strip_.AppendPage();
    if (!view)
        return nullptr; // the number stays used, as for any failed page
    RunTimePage &page = open_[n];
    page.view = view;
    // A user's page takes the about:blank caption, and ActivePageIsBlank tests for exactly that
    // caption.
    page.caption = kind == PageKind::FromBrowser ? QString::fromUtf16(kLoadingCaption) : QString::fromLatin1(kBlank);
    strip_.SetCaption(view, page.caption);
    // An empty url leaves the new tab without navigation, so the engine can deliver a document
    // into it.
    if (!url.isEmpty())
        view->Navigate(url);
    strip_.Activate(view);
    return view;
}

void PageModel::OpenBlankPage()
{
    NewPage(PageKind::ByUser, QString::fromLatin1(kBlank));
    strip_.EditAddress();
}

void PageModel::OpenInFirstPage(const QString &url)
{
    OpenFirst(url, QStringLiteral("Orvane - ") + QString::fromUtf16(u"列表"));
}

void PageModel::OpenListEntry(const QString &url, const QString &entryCaption)
{
    // For example, "Foo(12)" gives "Foo - 列表"; a caption without "(" gives just " - 列表".
    const qsizetype bracket = entryCaption.indexOf(QLatin1Char('('));
    OpenFirst(url, (bracket < 0 ? QString() : entryCaption.left(bracket)) + QString::fromUtf16(u" - 列表"));
}

void PageModel::OpenFirst(const QString &url, const QString &caption)
{
    StopIfBusy();
    strip_.FirstPage()->Navigate(url);
    firstCaption_ = caption;
    strip_.SetCaption(strip_.FirstPage(), firstCaption_);
    ShowFirstPage();
}

void PageModel::ShowFirstPage()
{
    strip_.Activate(strip_.FirstPage());
}

void PageModel::NavigateNewestPage(const QString &url)
{
    // The newest page is the highest number still open; after it closes, the next older page takes
    // its place.
    const int n = NewestOpenPage();
    if (n == 0)
        return;
    StopPageIfBusy(n);
    Page(n)->Navigate(url);
}

bool PageModel::ActivePageIsBlank() const
{
    IBrowserView *active = strip_.ActivePage();
    // The first page's caption is not in the map. An active tab unknown to the map gets number 0
    // and an empty caption, so it never counts as blank.
    const QString caption = active == strip_.FirstPage() ? firstCaption_ : Caption(NumberOf(active));
    return caption == QLatin1String(kBlank);
}

bool PageModel::IsBusy() const
{
    return strip_.FirstPage()->IsBusy();
}

void PageModel::StopIfBusy()
{
    if (IsBusy())
        strip_.FirstPage()->Stop();
}

void PageModel::StopPageIfBusy(int n)
{
    if (IBrowserView *page = Page(n); page && page->IsBusy())
        page->Stop();
}

void PageModel::SetZoom(int level)
{
    IBrowserView *first = strip_.FirstPage();
    // For example, with 5 levels a request for 9 becomes 4 and a request for -1 becomes 0.
    first->SetZoomLevel(std::clamp(level, 0, first->ZoomLevels() - 1));
}

void PageModel::GoBack()
{
    StopIfBusy();
    strip_.FirstPage()->GoBack();
}

void PageModel::GoForward()
{
    StopIfBusy();
    strip_.FirstPage()->GoForward();
}

void PageModel::Refresh()
{
    StopIfBusy();
    strip_.FirstPage()->Reload();
}

void PageModel::Stop()
{
    StopIfBusy();
    strip_.FirstPage()->Stop();
}

void PageModel::StopAndPrint()
{
    StopIfBusy();
    Print();
}

void PageModel::Print() { strip_.FirstPage()->Print(); }

void PageModel::PrintPreview()
{
    StopIfBusy();
    strip_.FirstPage()->PrintPreview();
}

void PageModel::StopAndSaveAs()
{
    StopIfBusy();
    SaveAs();
}

void PageModel::SaveAs() { strip_.FirstPage()->SaveAs(); }
void PageModel::CopySelection() { strip_.FirstPage()->CopySelection(); }
void PageModel::SelectAll() { strip_.FirstPage()->SelectAll(); }
void PageModel::ShowFind() { strip_.ShowFindBar(); }

void PageModel::OpenInNewPage(const QString &url)
{
    // A blank active tab makes the url go to the newest run-time page instead of adding another
    // tab.
    if (ActivePageIsBlank())
        NavigateNewestPage(url);
    else
        NewPage(PageKind::ByUser, url);
}

void PageModel::Apply(IBrowserView *page, PageCommand command)
{
    switch (command) {
    case PageCommand::GoBack: page->GoBack(); break;
    case PageCommand::GoForward: page->GoForward(); break;
    case PageCommand::Reload: page->Reload(); break;
    case PageCommand::Stop: page->Stop(); break;
    case PageCommand::Print: page->Print(); break;
    case PageCommand::SaveAs: page->SaveAs(); break;
    }
}

void PageModel::RunOnActivePage(PageCommand command)
{
    // On the first page, the first-page methods run; most of them stop a busy load first.
    if (strip_.ActivePage() == strip_.FirstPage()) {
        switch (command) {
        case PageCommand::GoBack: GoBack(); break;
        case PageCommand::GoForward: GoForward(); break;
        case PageCommand::Reload: Refresh(); break;
        case PageCommand::Stop: Stop(); break;
        case PageCommand::Print: StopAndPrint(); break;
        case PageCommand::SaveAs: StopAndSaveAs(); break;
        }
    }
    // A separate test: only the newest page follows the toolbar; an older active page gets nothing.
    const int n = NewestOpenPage();
    if (n >= 1 && strip_.ActivePage() == Page(n)) {
        StopPageIfBusy(n);
        Apply(Page(n), command);
    }
}

void PageModel::CloseActivePage()
{
    const int n = NumberOf(strip_.ActivePage());
    if (n == 0)
        return;
    // The view is taken before the entry is erased. The entry is gone before ClosePage destroys
    // the browser and another tab is activated.
    IBrowserView *view = open_.at(n).view;
    open_.erase(n);
    strip_.ClosePage(view);
}

void PageModel::TabMouseDown(int tabIndex)
{
    // Tab index 0 gives 2, any other tab gives 1, and -1 gives 0. TabDoubleClick opens a blank
    // page on 0, closes the active page on 1, and does nothing on 2.
    iTabHit_ = tabIndex == 0 ? 2 : (tabIndex != -1 ? 1 : 0);
}

void PageModel::TabDoubleClick()
{
    if (iTabHit_ == 0)
        OpenBlankPage();
    else if (iTabHit_ == 1)
        CloseActivePage();
}

void PageModel::StatusTextChanged(const QString &text)
{
    // Kept for NewWindowRequested, which opens it when a new window names no address.
    sStatusURL_ = text;
}

void PageModel::ProgressChanged(IBrowserView *page, int p, int m)
{
    strip_.SetProgress(ProgressPosition(p, m));
    // The bar is there while some page loads, and only then: an empty bar looks like a field to type in.
    // A load that has begun shows it before the first progress arrives.
    bool loading = (p >= 1 && m >= 2) || (page && page->IsBusy()) || (strip_.FirstPage() && strip_.FirstPage()->IsBusy());
    // The loop stops at the first busy page it finds.
    for (auto open = open_.begin(); open != open_.end() && !loading; ++open)
        loading = open->second.view->IsBusy();
    strip_.SetProgressVisible(loading);
}

IBrowserView *PageModel::NewWindowRequested(const QString &requestedUrl)
{
    // With a requested address, the new page gets an empty url and navigates nowhere, because the
    // engine fills it.
    return NewPage(PageKind::FromBrowser, requestedUrl.isEmpty() ? sStatusURL_ : QString());
}

void PageModel::DocumentComplete(IBrowserView *page)
{
    if (page == strip_.FirstPage())
        return;
    const int n = NewestOpenPage();
    if (n == 0)
        return;
    // A completion on any run-time page retitles the newest open page, using that page's own
    // title; an empty title leaves its caption unchanged.
    const QString title = Page(n)->Title();
    if (title.isEmpty())
        return;
    RunTimePage &open = open_.at(n);
    open.caption = CutTitle(title);
    strip_.SetCaption(open.view, open.caption);
}

void PageModel::AddressChanged(IBrowserView *page)
{
    if (page && page == strip_.ActivePage())
        strip_.ShowAddress(page->Address());
}

void PageModel::ActivePageChanged()
{
    if (IBrowserView *active = strip_.ActivePage())
        strip_.ShowAddress(active->Address());
}

} // namespace ov
