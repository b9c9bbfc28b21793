#pragma once
// One page's browser: Qt WebEngine behind the page rules' interface.

#include "browser/LoadWatch.h"
#include "browser/PageModel.h"

#include <QWebEngineView>

#include <memory>

class QPrinter;
class QWebEngineProfile;

namespace ov {

class WebBrowser : public QWebEngineView, public IBrowserView {
    Q_OBJECT
public:
    WebBrowser(QWebEngineProfile *profile, QWidget *parent);
    ~WebBrowser() override;

    void Navigate(const QString &url) override;
    bool IsBusy() const override { return busy_; }
    void Stop() override;
    void GoBack() override;
    void GoForward() override;
    void Reload() override;
    QString Title() const override;
    QString Address() const override;
    void Print() override;
    void PrintPreview() override;
    void SaveAs() override;
    void CopySelection() override;
    void SelectAll() override;
    int ZoomLevels() const override;
    void SetZoomLevel(int level) override;

    // Whether this page loads, and whether its server has answered yet.
    LoadWatch &Watch() { return watch_; }

signals:
    // The engine's events in the form the page rules take them.
    void StatusText(const QString &text);
    void Progress(int p, int m);
    void DocumentComplete();
    void NewWindow(const QString &requestedUrl, QWebEnginePage **receiver);

private:
    void Began(const QUrl &url);
    void Ended();

    bool busy_ = false;
    bool stopping_ = false; // the user stopped the load under way: its end is this page's
    LoadWatch watch_;
    QUrl lastStarted_; // the load a failure must belong to, to replace what is shown
    bool printing_ = false;
    std::unique_ptr<QPrinter> printer_;
};

} // namespace ov
