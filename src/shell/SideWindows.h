#pragma once
// The loading window of the start-up, the about window and the rights notice.

#include "shell/ShellLogic.h"

#include <QDialog>
#include <QWidget>

class QLabel;
class QTimer;

namespace ov {

class TuFrmLoad : public QWidget {
    Q_OBJECT
public:
    TuFrmLoad();
    void SetCheckingText();
    QString StatusText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LoadingDots dots_;
    QLabel *lblLoadData_;
    QTimer *timer_;
};

class TFrmabout : public QDialog {
    Q_OBJECT
public:
    // `dataUpToDate`: when the data were last brought up to date; invalid when never.
    TFrmabout(const QString &homePage, const QDateTime &dataUpToDate, QWidget *parent);
    QString TotalText() const;
    QString AvailableText() const;
    QString DataText() const;

signals:
    void OpenHomePage();

private:
    QLabel *lblTotlMemory_;
    QLabel *lblUselMemory_;
    QLabel *lblDataTime_;
};

class TFrmCopyright : public QDialog {
    Q_OBJECT
public:
    explicit TFrmCopyright(QWidget *parent);
};

} // namespace ov
