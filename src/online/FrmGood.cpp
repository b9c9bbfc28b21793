/*
 * Builds a fixed-size, always-on-top window with two columns of eight clickable labels (programs
 * on the left, articles on the right) and a bold "more" link under each column. Each label keeps
 * its target address in a property and emits OpenLink when clicked, rather than opening a browser.
 * ShowPopup calls Fill, which reads HotFile.tbk from appDir_, scans it and sets the sixteen
 * labels. A 40 ms timer then steps the shared Slide and moves the window up. closeEvent turns the
 * same Slide downward, so RunTimer slides the window away and hides it.
 */
#include "online/FrmGood.h"

#include "platform/PlainToolTip.h"
#include "settings/Codec.h"
#include "settings/GlobalUnit.h"

#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace ov {
namespace {

const char *const kUrlProperty = "orvaneUrl";

} // namespace

TFrmGood::TFrmGood(QString appDir, QString sitePrefix, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::CustomizeWindowHint),
      appDir_(std::move(appDir)), sitePrefix_(std::move(sitePrefix)), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("FrmGood"));
    setWindowTitle(QString::fromUtf16(u"Orvane精品推荐"));
    setFixedSize(306, 186);
    timer_->setInterval(40);
    connect(timer_, &QTimer::timeout, this, &TFrmGood::RunTimer);

    // Rows are 19 pixels apart from 5, so the eighth sits at 138 and the "more" link at 157 still
    // fits inside the 186-pixel height.
    const int rows[] = {5, 24, 43, 62, 81, 100, 119, 138};
    for (int side = 0; side < 2; ++side) {
        auto *panel = new QWidget(this);
        panel->setGeometry(side * 153, 0, 153, 186);
        for (int i = 0; i < 8; ++i) {
            auto *number = new QLabel(QString::number(i + 1) + QString::fromUtf16(u"、"), panel);
            number->move(7, rows[i]);
            QLabel *link = MakeLink(panel, 24, rows[i], 129, false);
            link->setObjectName((side == 0 ? QStringLiteral("urlSoft") : QStringLiteral("urlArticle")) + QString::number(i + 1));
            (side == 0 ? soft_ : articles_)[static_cast<size_t>(i)] = link;
        }
        QLabel *more = MakeLink(panel, 7, 157, 146, true);
        more->setObjectName(side == 0 ? QStringLiteral("urlMoreSoft") : QStringLiteral("urlMoreArticle"));
        // These two links are set once here, and Fill never touches them; text and address go
        // through GBK because SetLink takes GBK bytes, like the scanned page.
        SetLink(more, ToGbk(QString::fromUtf16(side == 0 ? u"更多精彩软件......" : u"更多精彩文章......")),
                ToGbk(sitePrefix_ + (side == 0 ? QStringLiteral("/soft/") : QStringLiteral("/article/"))));
    }
}

QLabel *TFrmGood::MakeLink(QWidget *panel, int x, int y, int width, bool bold)
{
    auto *label = new QLabel(panel);
    label->setGeometry(x, y, width, 15);
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(false); // links open inside Orvane, never in the system browser
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    // The slot reads the property at click time, so a later SetLink changes the address without
    // reconnecting; the "#" href that linkActivated passes is ignored.
    connect(label, &QLabel::linkActivated, this,
            [this, label] { emit OpenLink(label->property(kUrlProperty).toString()); });
    return label;
}

void TFrmGood::SetLink(QLabel *label, const QByteArray &title, const QByteArray &url)
{
    // Page text is shown as text: the title is escaped, never interpreted.
    const QString text = FromGbk(title);
    label->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()));
    label->setToolTip(PlainToolTip(text));
    label->setProperty(kUrlProperty, FromGbk(url));
}

bool TFrmGood::Fill()
{
    QFile file(appDir_ + QStringLiteral("HotFile.tbk"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray page = HotFileText(file.readAll());
    const QByteArray prefix = ToGbk(sitePrefix_);
    const auto programs = ScanSoftware(page, prefix);
    const auto news = ScanArticles(page, prefix);
    // Scan always returns its full count (nine programs, eight articles), so indices up to
    // programs[8] stay in range even when the page lacks a section.
    for (size_t i = 0; i < 8; ++i) {
        SetLink(articles_[i], news[i].Title, news[i].URL);
        SetLink(soft_[i], programs[i + 1].Title, programs[i + 1].URL); // the first program is never shown
    }
    return true;
}

bool TFrmGood::ShowPopup()
{
    if (!Fill())
        return false;
    const QRect area = screen()->availableGeometry();
    // Example: an area at y 0 with height 1040 and a frame height of 186, not Vista: top starts at
    // 1025 and the target is 842; x lands at area.x + area.width - 309.
    slide_ = Slide::In(area.y() + area.height(), frameGeometry().height(), IsWinVista());
    move(area.x() + area.width() - width() - 3, slide_.top);
    show();
    timer_->start();
    return true;
}

void TFrmGood::RunTimer()
{
    slide_.Tick();
    // Only a slide-out sets hidden; after sliding in, the timer keeps running.
    if (slide_.hidden) {
        timer_->stop();
        hide();
        return;
    }
    move(x(), slide_.top);
}

void TFrmGood::closeEvent(QCloseEvent *event)
{
    event->ignore(); // the popup slides away instead
    const QRect area = screen()->availableGeometry();
    slide_.Out(area.y() + area.height());
    // start() restarts the timer whether or not it is still running from the slide-in.
    timer_->start();
}

} // namespace ov
