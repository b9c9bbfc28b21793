/*
 * Dialog that asks for an address: the editable combo box starts with the history and the given
 * text, OK and Cancel end exec with accept or reject, and Url reads back whatever the box holds.
 * What the address opens is left to the caller.
 */
#include "browser/FrmNewURL.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace ov {

TFrmNewURL::TFrmNewURL(const QString &initialUrl, const QStringList &history, QWidget *parent)
    : QDialog(parent), edtURL_(new QComboBox(this))
{
    setObjectName(QStringLiteral("FrmNewURL"));
    setWindowTitle(QString::fromUtf16(u"打开URL"));
    // A title bar, a system menu and minimize and close buttons; MSWindowsFixedSizeDialogHint has
    // an effect on Windows only.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    auto *picture = new QLabel(this);
    picture->setPixmap(QPixmap(QStringLiteral(":/orvane/Orvane.png")).scaled(48, 48, Qt::KeepAspectRatio,
                                                                                Qt::SmoothTransformation));
    auto *hint = new QLabel(QString::fromUtf16(u"输入Internet、计算机或网络上的网页\nURL或路径"), this);
    QFont f = hint->font();
    f.setPixelSize(13);
    hint->setFont(f);

    edtURL_->setObjectName(QStringLiteral("edtURL"));
    edtURL_->setEditable(true);
    // The history goes in before setEditText, so initialUrl is what the box shows, even when it is
    // not one of the items, rather than the first item.
    edtURL_->addItems(history);
    edtURL_->setEditText(initialUrl);
    edtURL_->setMinimumWidth(260);

    auto *btnOK = new QPushButton(QString::fromUtf16(u"确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // As the default button it takes Enter pressed in the box, accepting the dialog.
    btnOK->setDefault(true);
    auto *btnCancel = new QPushButton(QString::fromUtf16(u"取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *grid = new QGridLayout(this);
    // The picture spans rows 0 and 1 of column 0, the hint fills row 0 beside it, the label and
    // box share row 1, and the buttons, pushed right by the stretch, fill row 2.
    grid->addWidget(picture, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(hint, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QString::fromUtf16(u"地址："), this), 1, 1);
    grid->addWidget(edtURL_, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 2, 0, 1, 3);
    setFixedSize(362, 145);
}

// The edit text, typed or chosen, rather than a selected item; it may be empty. It is meant to be
// read after exec returns.
QString TFrmNewURL::Url() const { return edtURL_->currentText(); }

} // namespace ov
