/*
 * Builds a fixed-size options window whose widgets are created in the constructor but filled only
 * on the first show. On that show the options are read from the data directory, together with the
 * loaded server configuration. The log-on entry's real state sets its checkbox. OK writes the
 * log-on entry first, then every option, and closes. Cancel only closes. btnOKClick dereferences
 * options_, so it relies on the window having been shown first. Any close emits Ended exactly
 * once.
 */
#include "config/FrmConfigMain.h"

#include "platform/Autostart.h"
#include "platform/WindowPlace.h"
#include "settings/AppDir.h"
#include "settings/Codec.h"
#include "settings/Servers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>

namespace ov {
namespace {

// Each checkbox gets an object name as well as its caption, so it can be looked up by name; the
// parent takes ownership.
QCheckBox *Check(const char16_t *caption, const char *name, QWidget *parent)
{
    auto *c = new QCheckBox(QString::fromUtf16(caption), parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

} // namespace

// Only widgets are built here; no option is read until showEvent, so a window that is never shown
// never touches the option file.
TFrmConfigMain::TFrmConfigMain(AppPaths paths, QString autostartFolder, QWidget *parent)
    : QWidget(parent), paths_(std::move(paths)), autostartFolder_(std::move(autostartFolder))
{
    setObjectName(QStringLiteral("FrmConfigMain"));
    setWindowTitle(QString::fromUtf16(u"Orvane软件配置"));
    setWindowIcon(QIcon(QStringLiteral(":/orvane/Orvane.png")));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(545, 354);

    auto *pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setFixedHeight(59);
    pnlTop->setStyleSheet(QStringLiteral("#pnlTop { background: white; }"));
    auto *picture = new QLabel(pnlTop);
    picture->setPixmap(QPixmap(QStringLiteral(":/orvane/Orvane.png")).scaled(44, 44, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    lblConfigHit_ = new QLabel(pnlTop);
    lblConfigHit_->setObjectName(QStringLiteral("lblConfigHit"));
    QFont hit = lblConfigHit_->font();
    hit.setPixelSize(16);
    lblConfigHit_->setFont(hit);
    auto *top = new QHBoxLayout(pnlTop);
    top->addWidget(picture);
    top->addWidget(lblConfigHit_, 1);

    // A single entry, selected up front; nothing is connected to its selection, so it only labels
    // the page.
    auto *lvList = new QListWidget(this);
    lvList->setObjectName(QStringLiteral("lvList"));
    lvList->setFixedWidth(137);
    lvList->setIconSize(QSize(32, 32));
    lvList->addItem(new QListWidgetItem(QIcon(QStringLiteral(":/orvane/Orvane.png")), QString::fromUtf16(u"常规")));
    lvList->setCurrentRow(0);

    auto *pnlRight = new QWidget(this);
    pnlRight->setObjectName(QStringLiteral("pnlRight"));
    chkAutoRun_ = Check(u"开机自动运行Orvane", "chkAutoRun", pnlRight);
    chkSaveFile_ = Check(u"是否保存浏览过的文件", "chkSaveFile", pnlRight);
    chkQuit_ = Check(u"退出时提示确认", "chkQuit", pnlRight);
    chkURL_ = Check(u"自定义主页", "chkURL", pnlRight);
    chkURL_->setEnabled(false); // shown, never changed here
    edtURL_ = new QLineEdit(pnlRight);
    edtURL_->setObjectName(QStringLiteral("edtURL"));
    chkSetMemory_ = Check(u"是否启用内存整理", "chkSetMemory", pnlRight);
    seSecond_ = new QSpinBox(pnlRight);
    seSecond_->setObjectName(QStringLiteral("seSecond"));
    // With the full int range, setValue never clamps: a stored value of -5 or 100000 is shown and
    // written back unchanged.
    seSecond_->setRange(INT_MIN, INT_MAX); // the stored number is shown and kept as it is
    // This keeps the interval box in step with later clicks; the first state is set directly in
    // showEvent.
    connect(chkSetMemory_, &QCheckBox::toggled, seSecond_, &QWidget::setEnabled);
    auto *right = new QGridLayout(pnlRight);
    right->addWidget(chkAutoRun_, 0, 0, 1, 3);
    right->addWidget(chkSaveFile_, 1, 0, 1, 3);
    right->addWidget(chkQuit_, 2, 0, 1, 3);
    right->addWidget(chkURL_, 3, 0, 1, 3);
    right->addWidget(edtURL_, 4, 0, 1, 3);
    right->addWidget(chkSetMemory_, 5, 0, 1, 3);
    right->addWidget(new QLabel(QString::fromUtf16(u"整理内存间隔时间"), pnlRight), 6, 0);
    right->addWidget(seSecond_, 6, 1);
    right->addWidget(new QLabel(QString::fromUtf16(u"秒"), pnlRight), 6, 2);
    right->setRowStretch(7, 1);

    auto *pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setFixedHeight(35);
    auto *btnOK = new QPushButton(QString::fromUtf16(u"确定"), pnlBottom);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    auto *btnCancel = new QPushButton(QString::fromUtf16(u"取消"), pnlBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &TFrmConfigMain::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmConfigMain::btnCancelClick);
    auto *bottom = new QHBoxLayout(pnlBottom);
    bottom->addStretch();
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);

    auto *middle = new QHBoxLayout;
    middle->addWidget(lvList);
    middle->addWidget(pnlRight, 1);
    // Zero margins let the white top panel and the bottom bar reach the window's edges.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlTop);
    layout->addLayout(middle, 1);
    layout->addWidget(pnlBottom);
    CentreOnAvailableArea(this);
}

TFrmConfigMain::~TFrmConfigMain() = default;

void TFrmConfigMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (options_)
        return; // shown once: the values read then are the ones written back
    // ReadOptions must run after construction and before any field is shown, since the fields
    // start at their defaults.
    options_ = std::make_unique<TGlobalOption>(paths_.dataDir, ServerConfig::Load(paths_));
    options_->ReadOptions();
    lblConfigHit_->setText(QString::fromUtf16(u"Orvane常规设置，设置Orvane中常用设置"));
    // Whether Orvane starts at log-on is the entry's to say; the stored option may be out of date.
    chkAutoRun_->setChecked(AutostartEntry(autostartFolder_).Exists());
    chkSaveFile_->setChecked(options_->SaveFile);
    chkQuit_->setChecked(options_->QuitOK);
    // The home-page option cannot be changed here and the browser does not use it: not shown as on.
    chkURL_->setChecked(false);
    // The address is stored with GBK conversion; btnOKClick converts the edited text back with
    // ToGbk, so an unchanged address round-trips.
    edtURL_->setText(FromGbk(options_->SetURL));
    chkSetMemory_->setChecked(options_->IsPutMemory);
    seSecond_->setValue(options_->PutMemoryTime);
    // chkURL is always unchecked by now, so the address box is always disabled: its text is shown
    // but cannot be edited.
    edtURL_->setEnabled(chkURL_->isChecked());
    // Set directly because setChecked emits toggled only on a change. With a stored false, the box
    // would otherwise stay enabled from construction.
    seSecond_->setEnabled(chkSetMemory_->isChecked());
}

void TFrmConfigMain::btnOKClick()
{
    const AutostartEntry entry(autostartFolder_);
    // Any std::exception from checking, writing or deleting the entry is swallowed, so the options
    // below are still written.
    try {
        const bool exists = entry.Exists();
        // The entry is touched only when the box and the entry disagree: checked and missing
        // writes a launcher chosen from the program directory, unchecked and present deletes it.
        // Otherwise nothing is done.
        if (chkAutoRun_->isChecked() && !exists)
            entry.Write(ChooseLauncher(paths_.programDir));
        else if (!chkAutoRun_->isChecked() && exists)
            entry.Delete();
    } catch (const std::exception &) {
        // the log-on entry stays as it was; the options are still saved
    }
    options_->AutoRun = entry.Exists(); // what is true, also when the entry could not be changed
    options_->SaveFile = chkSaveFile_->isChecked();
    options_->QuitOK = chkQuit_->isChecked();
    options_->SetURL = ToGbk(edtURL_->text());
    options_->IsPutMemory = chkSetMemory_->isChecked();
    options_->PutMemoryTime = seSecond_->value();
    // Written before close, so the file is complete before Ended reaches any listener.
    options_->WriteOptions();
    close();
}

// Nothing is written, and the log-on entry is left as it was.
void TFrmConfigMain::btnCancelClick()
{
    close();
}

// The close is always accepted; ended_ keeps Ended from being emitted a second time if the window
// is closed again.
void TFrmConfigMain::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (!ended_) {
        ended_ = true;
        emit Ended();
    }
}

} // namespace ov
