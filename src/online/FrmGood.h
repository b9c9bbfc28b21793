#pragma once
// "Orvane精品推荐": the popup of featured programs and articles that slides up from the screen's
// bottom right corner.

#include "online/HotFile.h"

#include <QWidget>

class QLabel;
class QTimer;

namespace ov {

class TFrmGood : public QWidget {
    Q_OBJECT
public:
    // `sitePrefix`: the publisher's site, scheme and host without a trailing slash.
    TFrmGood(QString appDir, QString sitePrefix, QWidget *parent = nullptr);

    // Reads the hot file and fills the links; false when the file cannot be read (the popup is then
    // skipped).
    bool Fill();
    // Fill, then slide in.
    bool ShowPopup();
    const Slide &SlideState() const { return slide_; }
    QLabel *SoftLink(int i) const { return soft_[static_cast<size_t>(i)]; }

signals:
    // A link was clicked: open it inside Orvane and bring the main window up.
    void OpenLink(const QString &url);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *MakeLink(QWidget *panel, int x, int y, int width, bool bold);
    void SetLink(QLabel *label, const QByteArray &title, const QByteArray &url);
    void RunTimer();

    QString appDir_, sitePrefix_;
    std::array<QLabel *, 8> soft_{}, articles_{};
    QTimer *timer_;
    Slide slide_;
};

} // namespace ov
