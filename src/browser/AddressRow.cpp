/*
 * Builds the address strip and turns its two inputs into OpenAddress requests. Go keeps the typed
 * text in the combo box's own item list, which serves as the history, and then emits it. Search
 * builds an address from three things: the engine caption on the chooser button, the search text
 * converted to GBK and encoded, and the local site. A choice in the chooser menu only rewrites
 * that button's caption, so the caption is the state Search reads. FollowPage lets the owner show
 * the page's address without disturbing typing, and EditAddress hands the box the focus.
 */
#include "browser/AddressRow.h"

#include "browser/Search.h"
#include "settings/Codec.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace ov {
namespace {

// The history holds at most this many addresses; Go drops the oldest, at the bottom, beyond it.
constexpr int kHistoryMax = 30;

} // namespace

TAddressRow::TAddressRow(const QString &localSite, QWidget *parent)
    : QWidget(parent), localSite_(localSite), ieAddress_(new QComboBox(this)), btnMainSearch_(new QToolButton(this)),
      beSreach_(new QLineEdit(this)), pmDirList_(new QMenu(this))
{
    setObjectName(QStringLiteral("cxTabControl2"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(4);

    auto *label1 = new QLabel(QString::fromUtf16(u"地址"), this);
    label1->setObjectName(QStringLiteral("Label1"));

    ieAddress_->setObjectName(QStringLiteral("ieAddress"));
    ieAddress_->setEditable(true);
    // With no completer and NoInsert the combo box adds nothing itself on Enter, so Go alone
    // decides the list and its order.
    ieAddress_->setCompleter(nullptr);
    ieAddress_->setInsertPolicy(QComboBox::NoInsert);
    ieAddress_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(ieAddress_->lineEdit(), &QLineEdit::returnPressed, this, &TAddressRow::Go);

    auto *btnGo = new QPushButton(QString::fromUtf16(u"转到"), this);
    btnGo->setObjectName(QStringLiteral("btnGo"));
    connect(btnGo, &QPushButton::clicked, this, &TAddressRow::Go);

    btnMainSearch_->setObjectName(QStringLiteral("btnMainSearch"));
    btnMainSearch_->setText(QString::fromUtf16(u"百度搜索"));
    btnMainSearch_->setPopupMode(QToolButton::InstantPopup);
    btnMainSearch_->setMenu(pmDirList_);
    pmDirList_->setObjectName(QStringLiteral("pmDirList"));
    // A null pair stands for a separator; each named entry, when chosen, puts the caption
    // EngineFromCaption derives from its text on the button.
    const std::pair<const char *, const char16_t *> items[] = {
        {"mniNVistaArticle", u"Vista文章(&A)"}, {"mniNVistaSoft", u"Vista软件(&V)"}, {nullptr, nullptr},
        {"mniNITInfo", u"IT信息聚合(&I)"},      {"mniNSoftDown", u"软件聚合(&S)"},  {nullptr, nullptr},
        {"mniNbaidu", u"百度搜索(&B)"},         {"mniGoogle", u"Google搜索(&G)"},   {"mniYahoo", u"雅虎搜索(&Y)"},
        {"mniMSN", u"Live 搜索(&L)"},           {"mniSogou", u"搜狗搜索(&U)"},      {"mniSOSO", u"SOSO搜索(&O)"},
        {"mnizhongsou", u"中国搜索(&Z)"},       {"mniiAsk", u"爱问搜索(&K)"},       {"mniYodao", u"有道搜索(&D)"},
    };
    for (const auto &[name, caption] : items) {
        if (!name) {
            pmDirList_->addSeparator();
            continue;
        }
        QAction *a = pmDirList_->addAction(QString::fromUtf16(caption));
        a->setObjectName(QLatin1String(name));
        // The action's own text is read when it fires, and the caption it leaves on the button
        // selects the engine Search uses later.
        connect(a, &QAction::triggered, this, [this, a] { btnMainSearch_->setText(EngineFromCaption(a->text())); });
    }

    beSreach_->setObjectName(QStringLiteral("beSreach"));
    beSreach_->setFixedWidth(195);
    connect(beSreach_, &QLineEdit::returnPressed, this, &TAddressRow::Search);
    auto *ellipsis = new QToolButton(this);
    ellipsis->setObjectName(QStringLiteral("beSreachEllipsis"));
    ellipsis->setText(QStringLiteral("..."));
    connect(ellipsis, &QToolButton::clicked, this, &TAddressRow::Search);

    row->addWidget(label1);
    row->addWidget(ieAddress_, 1);
    row->addWidget(btnGo);
    row->addWidget(btnMainSearch_);
    row->addWidget(beSreach_);
    row->addWidget(ellipsis);
    // The height is fixed at the layout's preferred height, but never below 23 pixels.
    setFixedHeight(qMax(23, sizeHint().height()));
}

void TAddressRow::Go()
{
    const QString text = ieAddress_->currentText(); // taken as typed: no trimming, no scheme added
    if (!text.isEmpty()) {
        // An address already in the list is removed before it is inserted again, so it appears
        // once, at the top: one held at index 5 moves to index 0.
        const int old = ieAddress_->findText(text);
        if (old >= 0)
            ieAddress_->removeItem(old);
        ieAddress_->insertItem(0, text);
        while (ieAddress_->count() > kHistoryMax)
            ieAddress_->removeItem(ieAddress_->count() - 1);
        // Inserting and removing items can change the edit text, so the typed text is put back.
        ieAddress_->setEditText(text);
    }
    // Emitted for empty text as well; only the history is left untouched then.
    emit OpenAddress(text);
}

void TAddressRow::Search()
{
    // The result depends on the caption currently on the button, and the keyword is converted to
    // GBK bytes before it is encoded.
    emit OpenAddress(SearchAddress(btnMainSearch_->text(), EncodeKeyword(ToGbk(beSreach_->text())), localSite_));
}

void TAddressRow::FollowPage(const QString &address)
{
    // The focus is the window's own, so a user who switched to another program meanwhile still counts.
    const bool focused = window()->focusWidget() == ieAddress_;
    QLineEdit *edit = ieAddress_->lineEdit();
    // Focus with edits means the user is typing, so the page's address is not written over it.
    if (focused && edit->isModified())
        return;
    ieAddress_->setEditText(address);
    if (focused)
        edit->selectAll(); // a new tab's box stays ready to be typed over
}

void TAddressRow::EditAddress()
{
    // Focus comes first, then the whole text is selected, so the first key typed replaces the
    // address.
    ieAddress_->setFocus();
    ieAddress_->lineEdit()->selectAll();
}

} // namespace ov
