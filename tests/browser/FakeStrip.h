/*
 * Stands in for the page strip in the browser tests. `tabs` and `captions` are parallel vectors
 * kept in step by index; they start with the built-in `first` page and one empty caption, while
 * `pages` owns each page AppendPage makes. Tests drive page rules against it and then read the
 * recorded fields, such as `calls`, `shownAddresses` and `active`.
 */
#pragma once
// A tab strip and browsers that only record what the page rules ask of them.

#include "browser/PageModel.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace ovtest {

struct FakeBrowser : ov::IBrowserView {
    QStringList calls; // every action, in order
    bool busy = false;
    QString title;
    QString address;
    // -1 means SetZoomLevel was never called.
    int zoom = -1;

    void Navigate(const QString &url) override { calls << QStringLiteral("navigate ") + url; }
    bool IsBusy() const override { return busy; }
    void Stop() override { calls << QStringLiteral("stop"); }
    void GoBack() override { calls << QStringLiteral("back"); }
    void GoForward() override { calls << QStringLiteral("forward"); }
    void Reload() override { calls << QStringLiteral("reload"); }
    QString Title() const override { return title; }
    QString Address() const override { return address; }
    void Print() override { calls << QStringLiteral("print"); }
    void PrintPreview() override { calls << QStringLiteral("preview"); }
    void SaveAs() override { calls << QStringLiteral("saveas"); }
    void CopySelection() override { calls << QStringLiteral("copy"); }
    void SelectAll() override { calls << QStringLiteral("selectall"); }
    int ZoomLevels() const override { return 5; }
    void SetZoomLevel(int level) override { zoom = level; }
};

struct FakeStrip : ov::IPageStrip {
    FakeBrowser first;
    // ClosePage never removes pages from here, so a test's pointer to a closed page stays valid.
    std::vector<std::unique_ptr<FakeBrowser>> pages; // every page ever made
    std::vector<ov::IBrowserView *> tabs{&first};     // the strip, in order
    std::vector<QString> captions{QString()};
    ov::IBrowserView *active = &first;
    int progress = 0;
    bool progressVisible = true;
    QStringList shownAddresses; // what the address box was told, in order
    int addressEdits = 0;
    int findBarShown = 0;

    ov::IBrowserView *FirstPage() override { return &first; }
    ov::IBrowserView *AppendPage() override
    {
        pages.push_back(std::make_unique<FakeBrowser>());
        tabs.push_back(pages.back().get());
        captions.emplace_back();
        return pages.back().get();
    }
    void SetCaption(ov::IBrowserView *page, const QString &caption) override { captions[IndexOf(page)] = caption; }
    void Activate(ov::IBrowserView *page) override { active = page; }
    ov::IBrowserView *ActivePage() const override { return active; }
    void ClosePage(ov::IBrowserView *page) override
    {
        const size_t i = IndexOf(page);
        tabs.erase(tabs.begin() + static_cast<long>(i));
        captions.erase(captions.begin() + static_cast<long>(i));
        // The tab that moved into the closed one's place becomes active, or else the new last tab.
        // With A, B, C, closing B activates C, and closing C activates B.
        active = tabs[std::min(i, tabs.size() - 1)];
    }
    void SetProgress(int position) override { progress = position; }
    void SetProgressVisible(bool visible) override { progressVisible = visible; }
    void ShowAddress(const QString &address) override { shownAddresses << address; }
    void EditAddress() override { ++addressEdits; }
    void ShowFindBar() override { ++findBarShown; }

    size_t IndexOf(ov::IBrowserView *page) const
    {
        for (size_t i = 0; i < tabs.size(); ++i)
            if (tabs[i] == page)
                return i;
        // So SetCaption, ClosePage and ActiveCaption on a page not in the strip throw instead of
        // touching the wrong slot.
        throw std::logic_error("page not in the strip");
    }
    // The cast is unchecked; it holds because every page this strip hands out is a FakeBrowser.
    FakeBrowser *Fake(ov::IBrowserView *page) const { return static_cast<FakeBrowser *>(page); }
    QString ActiveCaption() const { return captions[IndexOf(active)]; }
};

} // namespace ovtest
