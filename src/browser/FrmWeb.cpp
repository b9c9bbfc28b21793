/*
 * Hosts the pages as tabs. Each tab holds a WebBrowser made by MakeBrowser, whose signals are
 * passed on to model_, while this class carries out the model's requests through the IBrowserView
 * methods: adding, captioning, activating and closing pages. The first tab, ewbWeb_, is made in
 * the constructor; FirstPage returns it and OpenFile loads into it. Each view's load state sets
 * its tab icon and, for the current tab only, the waiting notice. The find bar always searches the
 * current tab, and presses on the tab strip reach the model through the event filter.
 */
#include "browser/FrmWeb.h"

#include "browser/FindBar.h"
#include "browser/InternetOptions.h"
#include "browser/WebBrowser.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWebEnginePage>

namespace ov {

// The find bar's target reads the current tab at every call, so it follows tab switches without
// being told.
TFrmWeb::TFrmWeb(QWebEngineProfile *profile, QProgressBar *pbOpenWeb, QWidget *parent)
    : QWidget(parent), profile_(profile), pbOpenWeb_(pbOpenWeb), pcWeb_(new QTabWidget(this)), ewbWeb_(nullptr),
      findBar_(new FindBar([this] { return static_cast<WebBrowser *>(pcWeb_->currentWidget()); }, this)),
      waitBar_(new QWidget(this)), lblWaiting_(new QLabel(waitBar_)),
      busyIcon_(style()->standardIcon(QStyle::SP_BrowserReload)), model_(*this)
{
    setObjectName(QStringLiteral("FrmWeb"));
    setWindowTitle(QString::fromUtf16(u"Web窗体"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pcWeb_, 1);
    layout->addWidget(waitBar_);
    layout->addWidget(findBar_);
    waitBar_->setObjectName(QStringLiteral("waitBar"));
    waitBar_->setAttribute(Qt::WA_StyledBackground);
    waitBar_->setStyleSheet(QStringLiteral("#waitBar { background: #FFF8D8; border-top: 1px solid #E0C860; }"));
    lblWaiting_->setObjectName(QStringLiteral("lblWaiting"));
    auto *stop = new QPushButton(QString::fromUtf16(u"停止"), waitBar_);
    stop->setObjectName(QStringLiteral("btnStopWaiting"));
    // the page looked at, whichever it is: the notice is that page's
    connect(stop, &QPushButton::clicked, this, [this] { static_cast<WebBrowser *>(pcWeb_->currentWidget())->Stop(); });
    auto *waitRow = new QHBoxLayout(waitBar_);
    waitRow->setContentsMargins(8, 3, 8, 3);
    waitRow->addWidget(lblWaiting_, 1);
    waitRow->addWidget(stop);
    waitBar_->hide();
    pcWeb_->setObjectName(QStringLiteral("pcWeb"));
    pcWeb_->setDocumentMode(true);
    // Filtering both the tab bar and the tab widget lets presses on the tabs and on the empty
    // strip beside them reach eventFilter.
    pcWeb_->tabBar()->installEventFilter(this);
    pcWeb_->installEventFilter(this);

    ewbWeb_ = MakeBrowser();
    ewbWeb_->setObjectName(QStringLiteral("ewbWeb"));
    pcWeb_->addTab(ewbWeb_, QString());
    // On a tab switch the model hears first, then the icon and notice follow the new page, and an
    // open find bar searches it again.
    connect(pcWeb_, &QTabWidget::currentChanged, this, [this] {
        model_.ActivePageChanged();
        ShowLoadState(static_cast<WebBrowser *>(pcWeb_->currentWidget()));
        if (findBar_->isVisible())
            findBar_->Search();
    });
}

WebBrowser *TFrmWeb::MakeBrowser()
{
    auto *view = new WebBrowser(profile_, this);
    connect(view, &WebBrowser::StatusText, this, [this](const QString &t) { model_.StatusTextChanged(t); });
    connect(view, &WebBrowser::Progress, this, [this, view](int p, int m) { model_.ProgressChanged(view, p, m); });
    connect(view, &WebBrowser::DocumentComplete, this, [this, view] { model_.DocumentComplete(view); });
    connect(view, &QWebEngineView::urlChanged, this, [this, view] { model_.AddressChanged(view); });
    connect(&view->Watch(), &LoadWatch::Changed, this, [this, view] { ShowLoadState(view); });
    // The model picks or makes the view for a new window; only when that is a WebBrowser is its
    // page handed back through receiver, otherwise receiver is left as it was.
    connect(view, &WebBrowser::NewWindow, this, [this](const QString &url, QWebEnginePage **receiver) {
        if (auto *page = dynamic_cast<WebBrowser *>(model_.NewWindowRequested(url)))
            *receiver = page->page();
    });
    return view;
}

void TFrmWeb::ShowLoadState(WebBrowser *view)
{
    const int index = pcWeb_->indexOf(view);
    // A view that is in no tab, for example one already closed, is ignored.
    if (index < 0)
        return;
    pcWeb_->setTabIcon(index, view->Watch().Loading() ? busyIcon_ : QIcon());
    // The notice shows the current tab only; for any other tab only the icon changes.
    if (index != pcWeb_->currentIndex())
        return;
    lblWaiting_->setText(view->Watch().WaitingText());
    waitBar_->setVisible(view->Watch().Waiting());
}

IBrowserView *TFrmWeb::FirstPage() { return ewbWeb_; }

IBrowserView *TFrmWeb::AppendPage()
{
    WebBrowser *view = MakeBrowser();
    pcWeb_->addTab(view, QString());
    return view;
}

void TFrmWeb::SetCaption(IBrowserView *page, const QString &caption)
{
    const int index = pcWeb_->indexOf(static_cast<WebBrowser *>(page));
    if (index >= 0) {
        QString shown = caption;
        // In tab text an ampersand marks a shortcut, so each one is doubled: "A&B" shows as "A&B"
        // rather than underlining B.
        pcWeb_->setTabText(index, shown.replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
}

void TFrmWeb::Activate(IBrowserView *page)
{
    pcWeb_->setCurrentWidget(static_cast<WebBrowser *>(page));
}

IBrowserView *TFrmWeb::ActivePage() const
{
    return static_cast<WebBrowser *>(pcWeb_->currentWidget());
}

void TFrmWeb::ClosePage(IBrowserView *page)
{
    auto *view = static_cast<WebBrowser *>(page);
    // The page must be a WebBrowser held by one of these tabs; its tab goes at once, the object
    // only later.
    pcWeb_->removeTab(pcWeb_->indexOf(view));
    view->deleteLater(); // it may be the sender of the event being handled
}

void TFrmWeb::ShowFindBar() { findBar_->Open(); }

// Position 0 or 1 sets maximum 0, the busy indicator; 40 sets maximum 100 and fills 40 percent.
void TFrmWeb::SetProgress(int position)
{
    // Before the first progress the bar runs as busy: nearly empty, it would look like a field to type in.
    pbOpenWeb_->setMaximum(position <= 1 ? 0 : 100);
    pbOpenWeb_->setValue(position);
}
void TFrmWeb::SetProgressVisible(bool visible) { pbOpenWeb_->setVisible(visible); }

void TFrmWeb::SleepPages()
{
    for (int i = 0; i < pcWeb_->count(); ++i) {
        // Every tab's view is taken to be a WebBrowser, as MakeBrowser makes them.
        QWebEnginePage *page = static_cast<WebBrowser *>(pcWeb_->widget(i))->page();
        // the engine discards only pages that are not on screen
        if (!page->isVisible())
            page->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
    }
}

bool TFrmWeb::eventFilter(QObject *watched, QEvent *event)
{
    // The strip's own area beside the tabs belongs to the tab widget, the tabs to its tab bar.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        QTabBar *bar = pcWeb_->tabBar();
        const QPoint local = bar->mapFromGlobal(global);
        // On the tab widget a press counts only inside the tab bar's band of rows; presses on the
        // pages below are ignored.
        const bool inStrip = watched == bar || (watched == pcWeb_ && local.y() >= 0 && local.y() < bar->height());
        if (inStrip) {
            // A press beside the tabs reports -1, as tabAt also does between tabs.
            if (event->type() == QEvent::MouseButtonPress)
                model_.TabMouseDown(bar->rect().contains(local) ? bar->tabAt(local) : -1);
            else
                model_.TabDoubleClick();
        }
    }
    // Nothing is consumed here, so the tab bar still handles its clicks as usual.
    return QWidget::eventFilter(watched, event);
}

void TFrmWeb::ShowInternetOptions()
{
    // Modal and on the stack, working on the same profile and optionsFile_.
    InternetOptionsDialog dialog(profile_, optionsFile_, this);
    dialog.exec();
}

void TFrmWeb::OpenFile()
{
    const QString file = QFileDialog::getOpenFileName(this, QString::fromUtf16(u"打开"), QString(),
                                                      QStringLiteral("HTML (*.htm *.html)"));
    if (!file.isEmpty()) {
        // The file goes into the first tab whichever tab is current, and the model is then asked
        // to show that tab.
        ewbWeb_->setUrl(QUrl::fromLocalFile(file));
        model_.ShowFirstPage();
    }
}

} // namespace ov
