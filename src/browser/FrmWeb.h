#pragma once
// The browser window that fills the main window's right-hand area: a strip of tabbed pages whose
// first page is permanent.

#include "browser/PageModel.h"

#include <QIcon>
#include <QWidget>

class QLabel;
class QProgressBar;
class QTabWidget;
class QWebEngineProfile;

namespace ov {

class FindBar;
class WebBrowser;

class TFrmWeb : public QWidget, public IPageStrip {
    Q_OBJECT
public:
    TFrmWeb(QWebEngineProfile *profile, QProgressBar *pbOpenWeb, QWidget *parent);

    PageModel &Model() { return model_; }
    QTabWidget *Tabs() const { return pcWeb_; }
    WebBrowser *FirstBrowser() const { return ewbWeb_; }
    FindBar *Finder() const { return findBar_; }

    // The engine's own settings: cookies, cache and history, images.
    void ShowInternetOptions();
    // Where the connection settings of Internet选项 are kept; unset, the dialog has none.
    void SetOptionsFile(const QString &optionsFile) { optionsFile_ = optionsFile; }
    // An open-file dialog for HTML files; the first page shows the chosen one.
    void OpenFile();

    // Releases the engine's resources of every page off screen; each keeps its address and history.
    // The engine wakes a page by itself when it comes on screen: the one looked at when the window is
    // shown, the others when their tab is chosen.
    void SleepPages();

    IBrowserView *FirstPage() override;
    IBrowserView *AppendPage() override;
    void SetCaption(IBrowserView *page, const QString &caption) override;
    void Activate(IBrowserView *page) override;
    IBrowserView *ActivePage() const override;
    void ClosePage(IBrowserView *page) override;
    void SetProgress(int position) override;
    void SetProgressVisible(bool visible) override;
    void ShowAddress(const QString &address) override { emit AddressShown(address); }
    void EditAddress() override { emit AddressEditWanted(); }
    void ShowFindBar() override;

signals:
    // For the address box, which lives outside this window.
    void AddressShown(const QString &address);
    void AddressEditWanted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WebBrowser *MakeBrowser();
    // The tab's busy mark, and the notice of the page looked at while its server keeps it waiting.
    void ShowLoadState(WebBrowser *view);

    QWebEngineProfile *profile_;
    QString optionsFile_;
    QProgressBar *pbOpenWeb_;
    QTabWidget *pcWeb_;
    WebBrowser *ewbWeb_;
    FindBar *findBar_;
    QWidget *waitBar_;
    QLabel *lblWaiting_;
    // Made once: Qt keeps a scaled copy of every icon a tab has shown, so one per load would pile up.
    const QIcon busyIcon_;
    PageModel model_;
};

} // namespace ov
