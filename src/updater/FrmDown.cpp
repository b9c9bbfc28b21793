/*
 * Runs the updater window. One second after construction it checks the published record once. If
 * the record shows nothing new, it ends. Otherwise it asks for the package's length on a
 * background thread, and the answer is posted back to the main thread. That answer starts the
 * notes download and the package download through work_. End stops and waits for all work before
 * emitting Ended and closing. The ended_ and started_ flags make each of these steps happen at
 * most once, and closing the window also goes through End.
 */
#include "updater/FrmDown.h"

#include "platform/ErrorBoxApplication.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/TransferLimits.h"
#include "platform/WindowPlace.h"
#include "settings/Codec.h"
#include "updater/UpdateJob.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace ov::updater {

TFrmMain::TFrmMain(AppPaths paths, ServerConfig servers, QWidget *parent)
    : QWidget(parent), paths_(std::move(paths)), servers_(std::move(servers))
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QString::fromUtf16(u"Orvane更新程序-Tavrin"));
    setWindowIcon(QIcon(QStringLiteral(":/orvane/Orvane.png")));
    setFixedSize(383, 235);
    CentreOnAvailableArea(this);

    auto *tcBottom = new QWidget(this);
    tcBottom->setObjectName(QStringLiteral("tcBottom"));
    tcBottom->setFixedHeight(57);
    auto *cxLabel1 = new QLabel(QString::fromUtf16(u"进度"), tcBottom);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    cxLabel1->move(6, 8);
    pbMaster_ = new QProgressBar(tcBottom);
    pbMaster_->setObjectName(QStringLiteral("pbMaster"));
    pbMaster_->setGeometry(40, 6, 257, 20);
    // busy until the package's length is known: "0%" would say that nothing is happening
    pbMaster_->setRange(0, 0);
    btnUpdate_ = new QPushButton(QString::fromUtf16(u"更新"), tcBottom);
    btnUpdate_->setObjectName(QStringLiteral("btnUpdate"));
    btnUpdate_->setGeometry(303, 3, 75, 25);
    // The button runs the same routine as the automatic start, and started_ lets only the first
    // call act.
    connect(btnUpdate_, &QPushButton::clicked, this, &TFrmMain::btnUpdateClick);
    auto *link = new QLabel(tcBottom);
    link->setObjectName(QStringLiteral("RzURLLabel1"));
    link->setText(QStringLiteral("<a href=\"#\" style=\"color:red\">%1</a>")
                      .arg(QString::fromUtf16(u"注意:如果更新速度缓慢,请点击此处下载最新版本的Orvane")));
    link->move(59, 33);
    // The link's href is only a placeholder; activating it just calls RzURLLabel1Click.
    connect(link, &QLabel::linkActivated, this, &TFrmMain::RzURLLabel1Click);

    lblMessage_ = new QLabel(this);
    lblMessage_->setObjectName(QStringLiteral("lblMessage"));
    lblMessage_->setStyleSheet(QStringLiteral("color: #b00000;"));
    lblMessage_->setWordWrap(true);
    lblMessage_->hide();
    mmoUpdate_ = new QPlainTextEdit(this);
    mmoUpdate_->setObjectName(QStringLiteral("mmoUpdate"));
    mmoUpdate_->setReadOnly(true);
    mmoUpdate_->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmoUpdate_->setPlaceholderText(QString::fromUtf16(kFetchingNotes));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tcBottom);
    layout->addWidget(lblMessage_);
    layout->addWidget(mmoUpdate_, 1);

    tmrUpdate_ = new QTimer(this);
    tmrUpdate_->setSingleShot(true);
    tmrUpdate_->setInterval(1000);
    connect(tmrUpdate_, &QTimer::timeout, this, &TFrmMain::tmrUpdateTimer);
    // The check runs from the event loop one second after construction, not inside the
    // constructor.
    tmrUpdate_->start();
    tmrClose_ = new QTimer(this);
    tmrClose_->setSingleShot(true);
    tmrClose_->setInterval(3000);
    // tmrClose_ ends the window three seconds after the download link is used.
    connect(tmrClose_, &QTimer::timeout, this, &TFrmMain::End);
}

void TFrmMain::tmrUpdateTimer()
{
    tmrUpdate_->stop();
    record_ = CheckPublishedRecord(paths_.dataDir, servers_); // checked once; the job works from it
    btnUpdate_->setEnabled(false); // for the rest of the run
    // A Compare of 0 is taken as nothing new: the user is told, and the window ends without
    // downloading.
    if (StateOf(paths_.dataDir, *record_).Compare() == 0) {
        QMessageBox::information(this, windowTitle(), QString::fromUtf16(u"没有发现新版本"));
        End();
        return;
    }
    // The length request runs beside the window, which keeps answering meanwhile.
    const QString url = PackageUrl();
    // If the window is destroyed before the request returns, the QPointer is null and the posted
    // call does nothing.
    QPointer<TFrmMain> self(this);
    QThread *head = QThread::create([url, self] {
        qint64 length = -1;
        QString error;
        try {
            // The sink accepts and discards every byte, and HttpGet's return value is taken as the
            // length. If it throws, length stays -1.
            length = HttpGet(url, [](const char *, size_t) { return true; }, OptionsFor(TransferKind::LengthRequest));
        } catch (const std::exception &e) {
            error = CauseText(CauseOfFailure(e, UpdateCause::Unreachable)) + QLatin1Char('\n') + QString::fromUtf8(e.what());
        }
        // The lambda is posted to qApp, so it runs on the main thread, where touching widgets is
        // allowed.
        QMetaObject::invokeMethod(qApp, [self, length, error] {
            if (self)
                self->HeadArrived(length, error);
        });
    });
    // The thread deletes itself once it has finished.
    connect(head, &QThread::finished, head, &QObject::deleteLater);
    work_.Start(head, [] {}); // it ends by its own time limit
}

// On error, no download starts. On success, the bar's range is set and the download begins without
// a click.
void TFrmMain::HeadArrived(qint64 length, const QString &error)
{
    if (!error.isEmpty()) {
        ShowErrorBox(std::runtime_error(error.toStdString())); // the window stays: close it, or use the link
        return;
    }
    // an unknown length leaves the bar busy-looking rather than wrong
    pbMaster_->setMaximum(length > 0 ? static_cast<int>(std::min<qint64>(length, INT_MAX)) : 0);
    btnUpdateClick();
}

void TFrmMain::btnUpdateClick()
{
    // After the first call, including one from the button, this does nothing.
    if (started_)
        return;
    started_ = true;
    QPointer<QPlainTextEdit> memo(mmoUpdate_);
    auto *notes = new TDownUpdateFile(servers_.updateServer + QLatin1String(kNotesPath), [memo](const QByteArray &text) {
        // shown as received: plain text, never markup
        QMetaObject::invokeMethod(qApp, [memo, text] {
            if (memo)
                memo->appendPlainText(FromGbk(text));
        });
    });
    // posted after the notes themselves, so the memo holds them by then
    connect(notes, &QThread::finished, mmoUpdate_, [this] {
        if (mmoUpdate_->toPlainText().isEmpty())
            mmoUpdate_->setPlaceholderText(QString::fromUtf16(kNoNotes));
    });
    work_.Start(notes, &TDownUpdateFile::Cancel);
    // The package job works from record_, the one checked in tmrUpdateTimer.
    package_ = new TDownOrvane(paths_.dataDir, PackageUrl(), servers_, record_);
    if (paths_.Installed())
        package_->HandOverTo(AvailableInstallers(SystemInstallers(), [](const QString &name) { return QStandardPaths::findExecutable(name); }));
    connect(package_, &TDownOrvane::Progress, this, [this](qint64 bytes) {
        // Progress is shown only when the length is known, clamped to it; with a maximum of 1000,
        // 1200 bytes shows 1000.
        if (pbMaster_->maximum() > 0)
            pbMaster_->setValue(static_cast<int>(std::min<qint64>(bytes, pbMaster_->maximum())));
    });
    connect(package_, &TDownOrvane::Installed, this, &TFrmMain::End);
    const auto say = [this](const QString &why) {
        lblMessage_->setText(why);
        lblMessage_->show();
    };
    connect(package_, &TDownOrvane::Failed, this, [this, say](const QString &why) {
        pbMaster_->hide(); // full or busy, it would say something is still coming
        say(why + QString::fromUtf16(kStartOrvaneAgain));
    });
    // Trouble only shows its message, and the bar stays; Failed also hides the bar.
    connect(package_, &TDownOrvane::Trouble, this, say);
    work_.Start(package_.data(), &TDownOrvane::Cancel);
}

QString TFrmMain::PackageUrl() const
{
    // An installed copy fetches the path in kDebPath, and any other copy fetches the one in
    // kPackagePath.
    return servers_.updateServer + QLatin1String(paths_.Installed() ? kDebPath : kPackagePath);
}

void TFrmMain::RzURLLabel1Click()
{
    tmrClose_->start();
    QDesktopServices::openUrl(QUrl(servers_.webSite + QStringLiteral("/orvane/orvane.rar")));
}

// close() below calls closeEvent, which calls End again; ended_ makes that second call return at
// once.
void TFrmMain::End()
{
    if (ended_)
        return;
    ended_ = true;
    work_.StopAll();
    // a halted download changes no file; one that has not ended by then is left to end with the process
    if (!work_.WaitAll(3000))
        qCWarning(lcUpdater) << "a download did not end in time";
    emit Ended();
    close(); // the last window closing ends the program
}

void TFrmMain::closeEvent(QCloseEvent *event)
{
    // The close is always accepted; End does the stopping before the window goes.
    event->accept();
    End();
}

} // namespace ov::updater
