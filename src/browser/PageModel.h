#pragma once
// The browser pages' registry and rules: which pages exist, which is the newest, their captions, and
// what each command does to which page. It talks to the engine only through the two interfaces below,
// so it runs without a display against a fake.

#include <QString>

#include <map>

namespace ov {

// One page's browser, as the rules need it.
class IBrowserView {
public:
    virtual ~IBrowserView() = default;
    virtual void Navigate(const QString &url) = 0;
    virtual bool IsBusy() const = 0;
    virtual void Stop() = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Reload() = 0;
    virtual QString Title() const = 0; // empty when there is no document
    virtual QString Address() const = 0; // what the address box shows for this page
    virtual void Print() = 0;           // with the print dialog
    virtual void PrintPreview() = 0;
    virtual void SaveAs() = 0; // with the save dialog
    virtual void CopySelection() = 0;
    virtual void SelectAll() = 0;
    virtual int ZoomLevels() const = 0; // levels run 0 .. ZoomLevels() - 1
    virtual void SetZoomLevel(int level) = 0;
};

// The tab strip that holds the pages, and the progress item of the status bar.
class IPageStrip {
public:
    virtual ~IPageStrip() = default;
    virtual IBrowserView *FirstPage() = 0;
    // Adds a tab with a browser at the end of the strip, without activating it; null on failure.
    virtual IBrowserView *AppendPage() = 0;
    virtual void SetCaption(IBrowserView *page, const QString &caption) = 0;
    virtual void Activate(IBrowserView *page) = 0;
    virtual IBrowserView *ActivePage() const = 0;
    // Destroys the tab and its browser; the strip activates another tab.
    virtual void ClosePage(IBrowserView *page) = 0;
    virtual void SetProgress(int position) = 0;
    virtual void SetProgressVisible(bool visible) = 0;
    // The address box: show this address (unless the user is typing there), or take the focus with the
    // text selected, ready for a new address.
    virtual void ShowAddress(const QString &address) = 0;
    virtual void EditAddress() = 0;
    // The find bar under the pages, ready for typing.
    virtual void ShowFindBar() = 0;
};

enum class PageKind { FromBrowser, ByUser };
enum class PageCommand { GoBack, GoForward, Reload, Stop, Print, SaveAs };

inline constexpr const char16_t *kLoadingCaption = u"网页正在加载...";
inline constexpr const char *kBlank = "about:blank";

// The title cut to 20 GBK bytes, never splitting a double-byte character.
QString CutTitle(const QString &title);

// The status-bar progress position for progress p of maximum m.
int ProgressPosition(int p, int m);

class PageModel {
public:
    explicit PageModel(IPageStrip &strip);

    int iPageCount() const { return iPageCount_; }
    int iTabHit() const { return iTabHit_; }
    const QString &sStatusURL() const { return sStatusURL_; }
    // Caption of run-time page n, empty when it does not exist or was closed.
    QString Caption(int n) const;
    // Browser of run-time page n, null when it does not exist or was closed.
    IBrowserView *Page(int n) const;

    IBrowserView *NewPage(PageKind kind, const QString &url);
    // A blank page of the user's, with the address box ready for typing.
    void OpenBlankPage();
    // Both show the first page: what is opened there is what the user is shown.
    void OpenInFirstPage(const QString &url);
    void OpenListEntry(const QString &url, const QString &entryCaption);
    void ShowFirstPage();
    void NavigateNewestPage(const QString &url);
    bool ActivePageIsBlank() const;
    bool IsBusy() const;
    void StopIfBusy();
    void StopPageIfBusy(int n);
    void SetZoom(int level);

    // Commands on the first page, whichever tab is active.
    void GoBack();
    void GoForward();
    void Refresh();
    void Stop();
    void StopAndPrint();
    void Print();
    void PrintPreview();
    void StopAndSaveAs();
    void SaveAs();
    void CopySelection();
    void SelectAll();
    void ShowFind(); // on the page being looked at

    void OpenInNewPage(const QString &url);
    void RunOnActivePage(PageCommand command);
    // Closes the active tab when it is a run-time page; the first page is never closed.
    void CloseActivePage();

    // Events of the tab strip and of the pages.
    void TabMouseDown(int tabIndex);
    void TabDoubleClick();
    void StatusTextChanged(const QString &text);
    void ProgressChanged(IBrowserView *page, int p, int m);
    // A page asks for a new window. The new page is returned for the engine to deliver the requested
    // document into; with no requested address, the new page opens the last status-bar address.
    IBrowserView *NewWindowRequested(const QString &requestedUrl);
    void DocumentComplete(IBrowserView *page);
    void AddressChanged(IBrowserView *page);
    void ActivePageChanged();

private:
    int NewestOpenPage() const;
    int NumberOf(IBrowserView *page) const;
    void Apply(IBrowserView *page, PageCommand command);
    void OpenFirst(const QString &url, const QString &caption);

    struct RunTimePage {
        IBrowserView *view = nullptr;
        QString caption;
    };

    IPageStrip &strip_;
    // The run-time pages still open, by number (from 1); a closed page's number is not used again, and
    // nothing of it is kept: a user opens thousands of pages in a long run.
    std::map<int, RunTimePage> open_;
    int iPageCount_ = 0;
    int iTabHit_ = 0;
    QString sStatusURL_;
    QString firstCaption_;
};

} // namespace ov
