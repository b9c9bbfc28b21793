#pragma once
// OVConfig's window: the common options of "SysOption.orv" and Orvane's start at log-on.

#include "settings/AppDir.h"
#include "settings/GlobalOption.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace ov {

class TFrmConfigMain : public QWidget {
    Q_OBJECT
public:
    // `paths` locate the options and the program; `autostartFolder` receives the log-on entry.
    TFrmConfigMain(AppPaths paths, QString autostartFolder, QWidget *parent = nullptr);
    ~TFrmConfigMain() override;

    void btnOKClick();
    void btnCancelClick();

    QCheckBox *chkAutoRun() const { return chkAutoRun_; }
    QCheckBox *chkSaveFile() const { return chkSaveFile_; }
    QCheckBox *chkQuit() const { return chkQuit_; }
    QCheckBox *chkURL() const { return chkURL_; }
    QLineEdit *edtURL() const { return edtURL_; }
    QCheckBox *chkSetMemory() const { return chkSetMemory_; }
    QSpinBox *seSecond() const { return seSecond_; }

signals:
    void Ended();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    AppPaths paths_;
    QString autostartFolder_;
    std::unique_ptr<TGlobalOption> options_;
    QLabel *lblConfigHit_;
    QCheckBox *chkAutoRun_, *chkSaveFile_, *chkQuit_, *chkURL_, *chkSetMemory_;
    QLineEdit *edtURL_;
    QSpinBox *seSecond_;
    bool ended_ = false;
};

} // namespace ov
