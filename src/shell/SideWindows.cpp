/*
 * Builds three small windows: the frameless, always-on-top loading window, the fixed-size about
 * dialog and the rights notice dialog. The loading window places its children at fixed pixel
 * positions, paints its own gradient background and animates its status label with a 500 ms timer
 * driving LoadingDots. The about dialog reads the memory figures and the data line once, when it
 * is constructed. All three centre themselves on the available screen area as their last
 * construction step.
 */
#include "shell/SideWindows.h"

#include "platform/Memory.h"
#include "platform/WindowPlace.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>


namespace ov {
namespace {

// The base ends in one dot, so the animated text never shows fewer than one.
const char16_t *kLoadingText = u"正在加载列表数据.";

} // namespace

TuFrmLoad::TuFrmLoad()
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), dots_(QString::fromUtf16(kLoadingText)),
      lblLoadData_(new QLabel(this)), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("uFrmLoad"));
    setWindowTitle(QString::fromUtf16(u"登录窗口"));
    // Every child is placed by absolute coordinates inside this 369×190 area, so changing the size
    // means moving them too.
    setFixedSize(369, 190);
    auto *artwork = new QLabel(this);
    artwork->setPixmap(QPixmap(QStringLiteral(":/orvane/Orvane.png")).scaled(150, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // At x −20 the 150-pixel artwork hangs partly off the left edge.
    artwork->move(-20, 25);
    auto *logo = new QLabel(this);
    logo->setPixmap(QPixmap(QStringLiteral(":/orvane/logo.png")));
    logo->setGeometry(290, 6, 73, 33);
    auto *title = new QLabel(QStringLiteral("Orvane - ") + QString::fromUtf16(u"IT聚合专家"), this);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    f.setBold(true);
    title->setFont(f);
    title->move(150, 40);
    auto *version = new QLabel(QString::fromUtf16(u"版本:V1.5 beta1版"), this);
    QFont k(QStringLiteral("KaiTi"));
    k.setPixelSize(11);
    version->setFont(k);
    version->move(270, 168);
    auto *notice = new QLabel(QString::fromUtf16(u"Orvane 由其发行者版权所有"), this);
    QFont small = notice->font();
    small.setPixelSize(9);
    notice->setFont(small);
    notice->move(150, 150);
    lblLoadData_->setObjectName(QStringLiteral("lblLoadData"));
    // With a fixed width, the growing dots cannot resize the label. It spans x 150 to 296.
    lblLoadData_->setFixedWidth(146);
    lblLoadData_->move(150, 120);
    // Shows the base text at once, so the label is filled before the first 500 ms tick.
    lblLoadData_->setText(dots_.Text());
    timer_->setInterval(500);
    // The lambda is connected with this as its context and the timer is a child, so ticks stop
    // when the window is destroyed.
    connect(timer_, &QTimer::timeout, this, [this] {
        dots_.Tick();
        lblLoadData_->setText(dots_.Text());
    });
    timer_->start();
    CentreOnAvailableArea(this);
}

void TuFrmLoad::SetCheckingText()
{
    // The new base appears only at the next reset of the dot cycle, at most six ticks (3 s) later.
    // Until then the old text keeps growing.
    dots_.SetBase(QString::fromUtf16(u"正在检查更新."));
}

QString TuFrmLoad::StatusText() const
{
    // Returns the label as currently shown, which can still carry the old base after
    // SetCheckingText.
    return lblLoadData_->text();
}

void TuFrmLoad::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A vertical gradient over the full height, top colour to bottom colour.
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(0xA6, 0xCA, 0xF0)); // sky blue
    sky.setColorAt(1, QColor(0xC0, 0xDC, 0xC0)); // money green
    p.fillRect(rect(), sky);
    // A horizontal gradient from x 150 to 350, fading to transparent. It draws the 2-pixel rule
    // under the title at y 62.
    QLinearGradient line(150, 0, 350, 0);
    line.setColorAt(0, QColor(0x31, 0x6A, 0xC5));
    line.setColorAt(1, Qt::transparent);
    p.fillRect(QRect(150, 62, 200, 2), line);
}

TFrmabout::TFrmabout(const QString &homePage, const QDateTime &dataUpToDate, QWidget *parent)
    : QDialog(parent), lblTotlMemory_(new QLabel(this)), lblUselMemory_(new QLabel(this)),
      lblDataTime_(new QLabel(DataUpToDateText(dataUpToDate), this))
{
    setObjectName(QStringLiteral("Frmabout"));
    setWindowTitle(QString::fromUtf16(u"关于Orvane"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    auto *icon = new QLabel(this);
    icon->setPixmap(QPixmap(QStringLiteral(":/orvane/Orvane.png")).scaled(33, 33, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The home page is HTML-escaped before going into the rich-text label. The link target is "#",
    // so activating it only emits OpenHomePage and passes no address.
    auto *maker = new QLabel(QString::fromUtf16(u"Orvane 发行者，主页：") + QStringLiteral("<a href=\"#\">%1</a>").arg(homePage.toHtmlEscaped()), this);
    connect(maker, &QLabel::linkActivated, this, &TFrmabout::OpenHomePage);
    auto *notice = new QPlainTextEdit(QString::fromUtf16(u"本软件的版权归其发行者所有。欢迎到发行者的论坛提出您的意见和建议。"), this);
    notice->setReadOnly(true);
    notice->setFixedSize(373, 89);
    // taken once: the figures of the moment the window opened
    const MemoryFigures m = ReadMemoryFigures();
    lblTotlMemory_->setObjectName(QStringLiteral("lblTotlMemory"));
    lblTotlMemory_->setText(MemoryText(m.total));
    lblUselMemory_->setObjectName(QStringLiteral("lblUselMemory"));
    lblUselMemory_->setText(MemoryText(m.available));
    auto *ok = new QPushButton(QString::fromUtf16(u"确定"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // A three-column grid: the icon spans the first two rows, and the texts take columns 1 to 2
    // beside it.
    auto *grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(new QLabel(QString::fromUtf16(u"Orvane软件 V1.5 Beate1"), this), 0, 1, 1, 2);
    grid->addWidget(maker, 1, 1, 1, 2);
    grid->addWidget(notice, 2, 0, 1, 3);
    grid->addWidget(new QLabel(QString::fromUtf16(u"总物理内存："), this), 3, 0, 1, 2);
    grid->addWidget(lblTotlMemory_, 3, 2);
    grid->addWidget(new QLabel(QString::fromUtf16(u"可用物理内存："), this), 4, 0, 1, 2);
    grid->addWidget(lblUselMemory_, 4, 2);
    lblDataTime_->setObjectName(QStringLiteral("lblDataTime"));
    grid->addWidget(lblDataTime_, 5, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("V1.5 Beta1(2008-04-18 23:24:08)"), this), 6, 0, 1, 2);
    grid->addWidget(ok, 6, 2, Qt::AlignRight);
    CentreOnAvailableArea(this);
}

QString TFrmabout::TotalText() const { return lblTotlMemory_->text(); }
QString TFrmabout::AvailableText() const { return lblUselMemory_->text(); }
QString TFrmabout::DataText() const { return lblDataTime_->text(); }

TFrmCopyright::TFrmCopyright(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmCopyright"));
    setWindowTitle(QString::fromUtf16(u"版权声明"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The text area's fixed height of 201 leaves 38 pixels of the 239 for the button and the
    // bottom margin.
    setFixedSize(449, 239);
    auto *text = new QPlainTextEdit(this);
    text->setReadOnly(true);
    text->setFrameShape(QFrame::NoFrame);
    text->setFixedHeight(201);
    text->setPlainText(QString::fromUtf16(u"1. Orvane 列出的软件和资料的版权归其各自的作者和权利人所有，Orvane 只提供其所在网页的链接。\n"
                          u"2. 通过 Orvane 下载和使用任何软件，请遵守该软件的许可协议。\n"
                          u"3. Orvane 本身的程序、界面和文字的版权归其发行者所有，未经许可不得复制或修改后发布。\n"
                          u"4. 若您认为 Orvane 列出的内容侵犯了您的权利，请与发行者联系，我们将及时处理。"));
    auto *ok = new QPushButton(QString::fromUtf16(u"确定"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    // No left or top margin, so the borderless text meets the dialog edges. A 6-pixel margin keeps
    // the button off the right and bottom edges.
    layout->setContentsMargins(0, 0, 6, 6);
    layout->addWidget(text);
    layout->addWidget(ok, 0, Qt::AlignRight);
    // Centring comes after the fixed size and children are set, so the position uses the final
    // size.
    CentreOnAvailableArea(this);
}

} // namespace ov
