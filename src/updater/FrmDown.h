#pragma once
// OrvaneUpdate's window: compares the editions, shows the update notes and the package's progress.

#include "platform/BackgroundWork.h"
#include "settings/Servers.h"
#include "settings/VersionRecord.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace ov {

class TDownOrvane;

namespace updater {

// What the notes area says before the notes arrive, and when the new edition brought none.
inline constexpr const char16_t *kFetchingNotes = u"正在取得新版本的更新说明…";
inline constexpr const char16_t *kNoNotes = u"新版本没有附带更新说明。";
// After an update that installed nothing: Orvane handed over to this window and is not running.
inline constexpr const char16_t *kStartOrvaneAgain = u"Orvane 已经关闭，请重新启动它。";

class TFrmMain : public QWidget {
    Q_OBJECT
public:
    TFrmMain(AppPaths paths, ServerConfig servers, QWidget *parent = nullptr);

    // The 1-second start, also for tests.
    void tmrUpdateTimer();
    // The button: starts the notes and the package downloads, once per run.
    void btnUpdateClick();
    void RzURLLabel1Click();

    QPushButton *btnUpdate() const { return btnUpdate_; }
    QProgressBar *pbMaster() const { return pbMaster_; }
    QPlainTextEdit *mmoUpdate() const { return mmoUpdate_; }
    QLabel *lblMessage() const { return lblMessage_; }
    bool DownloadsStarted() const { return started_; }

signals:
    // The updater's work is over and the program ends.
    void Ended();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void End();
    void HeadArrived(qint64 length, const QString &error);
    QString PackageUrl() const; // the .deb for an installed Orvane, else the self-installing package

    AppPaths paths_;
    ServerConfig servers_;
    QProgressBar *pbMaster_;
    QPushButton *btnUpdate_;
    QPlainTextEdit *mmoUpdate_;
    QLabel *lblMessage_;
    QTimer *tmrUpdate_;
    QTimer *tmrClose_;
    QPointer<TDownOrvane> package_;
    std::optional<CheckedRecord> record_; // as checked when the window decided there was a new edition
    BackgroundWork work_;                 // the length request, the notes and the package
    bool started_ = false;
    bool ended_ = false;
};

} // namespace updater
} // namespace ov
