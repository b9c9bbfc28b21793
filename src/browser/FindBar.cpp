/*
 * Drives the engine's text search on whatever page the target callback returns at the moment of
 * each call. Typing restarts the search from the top through Search, and stepping goes through
 * Step or Find. Each search reports "active/total" into the count label once the engine answers.
 * An event filter on the field claims Esc and Enter before window shortcuts see them. The bar
 * starts hidden, and Close clears the highlights and gives the focus back to the page.
 */
#include "browser/FindBar.h"

#include "browser/WebBrowser.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

namespace ov {

FindBar::FindBar(std::function<WebBrowser *()> target, QWidget *parent)
    : QWidget(parent), target_(std::move(target)), edtFind_(new QLineEdit(this)), lblFindCount_(new QLabel(this))
{
    setObjectName(QStringLiteral("FindBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(4);
    edtFind_->setObjectName(QStringLiteral("edtFind"));
    edtFind_->setFixedWidth(220);
    edtFind_->setClearButtonEnabled(true);
    // The filter routes the field's Enter and Esc keys through eventFilter.
    edtFind_->installEventFilter(this);
    lblFindCount_->setObjectName(QStringLiteral("lblFindCount"));
    lblFindCount_->setMinimumWidth(50);
    // Each button is a child of the bar, raised only under the mouse, and its clicks run the given
    // callable.
    auto button = [this](const QString &text, const QString &tip, auto slot) {
        auto *b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, slot);
        return b;
    };
    row->addWidget(new QLabel(QString::fromUtf16(u"查找："), this));
    row->addWidget(edtFind_);
    row->addWidget(button(QString::fromUtf16(u"上一个"), QStringLiteral("Shift+F3"), [this] { Find(true); }));
    row->addWidget(button(QString::fromUtf16(u"下一个"), QStringLiteral("F3"), [this] { Find(false); }));
    row->addWidget(lblFindCount_);
    row->addStretch(1);
    row->addWidget(button(QStringLiteral("\u00D7"), QString::fromUtf16(u"关闭 (Esc)"), [this] { Close(); }));
    connect(edtFind_, &QLineEdit::textEdited, this, [this] { Search(); });
    // The bar stays hidden until Open.
    hide();
}

void FindBar::Open()
{
    show();
    edtFind_->setFocus();
    edtFind_->selectAll();
    // With an empty field this only clears the matches and the count.
    Search();
}

void FindBar::Step(bool backward)
{
    // With the bar hidden or nothing typed there is nothing to step through, so the bar is opened,
    // focused and searched instead.
    if (isHidden() || edtFind_->text().isEmpty())
        Open();
    else
        Find(backward);
}

void FindBar::Close()
{
    hide();
    lblFindCount_->clear();
    // The target may give no page; then only the bar is hidden and cleared.
    if (WebBrowser *page = target_()) {
        page->findText(QString()); // the highlighted matches go with the bar
        page->setFocus();
    }
}

void FindBar::Search()
{
    if (WebBrowser *page = target_())
        page->findText(QString()); // a new text starts from the top, not from the last match
    Find(false);
}

void FindBar::Find(bool backward)
{
    WebBrowser *page = target_();
    const QString text = edtFind_->text();
    // With no page or no text the count is cleared and nothing is searched.
    if (!page || text.isEmpty()) {
        lblFindCount_->clear();
        return;
    }
    // The answer comes later; by then the bar may be gone or searching for something else.
    QPointer<FindBar> self(this);
    // The answer fills the label as "active/total", for example 2/7 for the second of seven
    // matches.
    page->findText(text, backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags(),
                   [self, text](const QWebEngineFindTextResult &r) {
                       // An answer to an older text is dropped: when "ab" is typed quickly, the
                       // answer for "a" arrives while the field holds "ab" and is ignored.
                       if (self && self->edtFind_->text() == text)
                           self->lblFindCount_->setText(
                               QStringLiteral("%1/%2").arg(r.activeMatch()).arg(r.numberOfMatches()));
                   });
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtFind_) {
        const auto type = event->type();
        if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Esc here closes the bar, not the window's stop command.
            if (key->key() == Qt::Key_Escape || enter) {
                // Accepting ShortcutOverride makes Qt deliver the key to the field as a KeyPress
                // instead of firing a window shortcut; the action runs on that KeyPress.
                if (type == QEvent::ShortcutOverride) {
                    event->accept();
                    return true;
                }
                if (enter)
                    Find(key->modifiers() & Qt::ShiftModifier);
                else
                    Close();
                return true;
            }
        }
    }
    // Every other event and key passes on unchanged.
    return QWidget::eventFilter(watched, event);
}

} // namespace ov
