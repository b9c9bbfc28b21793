#include "browser/WebBrowser.h"

#include "browser/FailurePage.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <array>

namespace ov {
namespace {

// Text-size levels smallest .. largest as zoom factors.
constexpr std::array<qreal, 5> kZoom = {0.7, 0.85, 1.0, 1.2, 1.45};

// The engine's code for a load that was stopped or replaced: that is no failure to report.
constexpr int kAborted = -3;
// The engine files a host name it cannot resolve under its connection errors.
constexpr int kNameNotResolved = -105;

// Script errors never reach the user.
class QuietPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}
};

} // namespace

WebBrowser::WebBrowser(QWebEngineProfile *profile, QWidget *parent) : QWebEngineView(parent)
{
    setPage(new QuietPage(profile, this));
    // a page may open windows only from a user's click, or one page could flood the strip with tabs
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    connect(this, &QWebEngineView::loadProgress, this, [this](int p) {
        watch_.Progress(p);
        emit Progress(p, 100);
    });
    // Some documents name themselves only after they finished loading.
    connect(this, &QWebEngineView::titleChanged, this, [this] {
        if (!busy_)
            emit DocumentComplete();
    });
    connect(this, &QWebEngineView::printFinished, this, [this] {
        printing_ = false;
        printer_.reset();
    });
    connect(page(), &QWebEnginePage::linkHovered, this, &WebBrowser::StatusText);
    // A page that cannot be loaded gets our own page in place of the engine's English one. A server's
    // own error page (an HTTP status) is still shown as the server sent it.
    page()->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // Loads are followed by their own reports, not by the engine's overall loading state: a load that
    // begins while another is under way gets no start of its own there, and the stopped one's end
    // arrives after it has begun.
    connect(page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus: Began(info.url()); return;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            if (stopping_ || info.url() == lastStarted_)
                Ended();
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus: Ended(); return;
        case QWebEngineLoadingInfo::LoadFailedStatus: Ended(); break;
        }
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain || info.errorCode() == kAborted)
            return;
        LoadFailure failure = LoadFailure::Other;
        switch (info.errorDomain()) {
        case QWebEngineLoadingInfo::DnsErrorDomain: failure = LoadFailure::NoServer; break;
        case QWebEngineLoadingInfo::ConnectionErrorDomain: failure = LoadFailure::NoConnection; break;
        case QWebEngineLoadingInfo::CertificateErrorDomain: failure = LoadFailure::Certificate; break;
        default: break;
        }
        if (info.errorCode() == kNameNotResolved)
            failure = LoadFailure::NoServer;
        const QUrl failed = info.url();
        // Later, so the engine has finished with the failed load before the page is replaced. A load
        // that never got an answer leaves the previous document in place: it is replaced all the same,
        // unless a newer load has begun meanwhile.
        QMetaObject::invokeMethod(this, [this, failed, failure, detail = info.errorString()] {
            if (lastStarted_ == failed)
                setHtml(LoadFailurePage(failed.toString(), failure, detail), failed);
        }, Qt::QueuedConnection);
    });
    connect(page(), &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        QWebEnginePage *receiver = nullptr;
        emit NewWindow(request.requestedUrl().toString(), &receiver);
        if (receiver && !request.requestedUrl().isEmpty())
            request.openIn(receiver);
    });
}

WebBrowser::~WebBrowser() = default;

void WebBrowser::Navigate(const QString &url)
{
    // Like the address box of any browser engine, a bare host name means a web address.
    const QUrl target = QUrl::fromUserInput(url);
    // A page already loading reports no new start for this load: it begins here.
    Began(target);
    setUrl(target);
}

void WebBrowser::Began(const QUrl &url)
{
    busy_ = true;
    stopping_ = false;
    lastStarted_ = url;
    watch_.Started(url);
    emit Progress(0, 100);
}

void WebBrowser::Ended()
{
    if (!busy_)
        return;
    busy_ = false;
    watch_.Finished();
    emit Progress(-1, 100); // the end of a load, as the progress rule expects it
    emit DocumentComplete();
}

void WebBrowser::Stop()
{
    stopping_ = busy_;
    triggerPageAction(QWebEnginePage::Stop);
}
void WebBrowser::GoBack() { back(); }
void WebBrowser::GoForward() { forward(); }
void WebBrowser::Reload() { reload(); }

QString WebBrowser::Title() const
{
    // The engine names an untitled document after its address; such a document has no title.
    const QString t = title();
    return t == url().toString() || t == url().toString(QUrl::RemoveScheme).mid(2) ? QString() : t;
}

QString WebBrowser::Address() const
{
    return url().toString();
}

void WebBrowser::Print()
{
    if (printing_)
        return;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPageMargins(QMarginsF(19.05, 19.05, 19.05, 19.05), QPageLayout::Millimeter);
    printer->setPageOrientation(QPageLayout::Portrait);
    QPrintDialog dialog(printer.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printing_ = true;
    printer_ = std::move(printer); // the engine prints asynchronously: keep the printer until it is done
    print(printer_.get());
}

void WebBrowser::PrintPreview()
{
    if (printing_)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageMargins(QMarginsF(19.05, 19.05, 19.05, 19.05), QPageLayout::Millimeter);
    QPrintPreviewDialog preview(&printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *p) {
        // The preview paints synchronously while the engine prints asynchronously, so wait for it
        // here; the guard keeps a closing window from being used afterwards.
        QEventLoop wait;
        connect(this, &QWebEngineView::printFinished, &wait, &QEventLoop::quit);
        connect(this, &QObject::destroyed, &wait, &QEventLoop::quit);
        printing_ = true;
        print(p);
        wait.exec();
    });
    preview.exec();
}

void WebBrowser::SaveAs()
{
    const QString suggested = title().isEmpty() ? QStringLiteral("page.html") : title() + QStringLiteral(".html");
    const QString path = QFileDialog::getSaveFileName(this, QString::fromUtf16(u"另存为"), suggested,
                                                      QStringLiteral("HTML (*.htm *.html)"));
    if (!path.isEmpty())
        page()->save(path, QWebEngineDownloadRequest::CompleteHtmlSaveFormat);
}

void WebBrowser::CopySelection() { triggerPageAction(QWebEnginePage::Copy); }
void WebBrowser::SelectAll() { triggerPageAction(QWebEnginePage::SelectAll); }

int WebBrowser::ZoomLevels() const { return static_cast<int>(kZoom.size()); }

void WebBrowser::SetZoomLevel(int level)
{
    setZoomFactor(kZoom[static_cast<size_t>(level)]);
}

} // namespace ov
