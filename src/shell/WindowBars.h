#pragma once
// The main window's bars, each built by a class of its own: the menu bar with the address bar, the tool
// bar, the tray icon's menu, and the status line.

#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QDateTime;
class QMenu;
class QProgressBar;
class QSystemTrayIcon;
class QToolBar;
class QToolButton;

namespace ov {

class TFrmMain;

// A command of the window: an action named for its place, with its caption, in `where`.
QAction *AddCommand(QWidget *where, const char16_t *caption, const char *name, const std::function<void()> &action);

class MainMenuBar {
public:
    // Fills the window's menu bar and its address bar (`addressBar`).
    MainMenuBar(TFrmMain &window, QToolBar *addressBar);

private:
    void BuildZoomMenu(QMenu *menu);
    TFrmMain &w_;
    QList<QAction *> zoomItems_;
};

class MainToolBar {
public:
    explicit MainToolBar(TFrmMain &window, QToolBar *bar);
};

class TrayMenu {
public:
    explicit TrayMenu(TFrmMain &window);
    QSystemTrayIcon *Icon() const { return icon_; }

private:
    QSystemTrayIcon *icon_;
};

// A line of text that takes the room it is given and no more: too long, it is cut with an ellipsis and
// its tool tip (unless one was set) shows it whole.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool Cut() const;
};

// The status line. Each part has a place of its own that nothing else takes, whether a page loads, a
// refresh runs or a message is shown: the directory's toggle, the page's progress and words, the message
// (the update chain's, the program's), the refresh's words, the free memory and the clock. A text too
// long for its place is cut with an ellipsis and shown whole as its tool tip.
class StatusLine : public QWidget {
    Q_OBJECT
public:
    explicit StatusLine(QWidget *parent);

    QToolButton *DirectoryToggle() const { return toggle_; }
    QProgressBar *PageProgress() const { return progress_; }
    QLabel *PageInfo() const { return pageInfo_; }
    QLabel *RefreshInfo() const { return refreshInfo_; }

    void ShowMessage(const QString &text);
    QString Message() const;
    // Takes `text` back: the message goes only while it is still the one shown.
    void Withdraw(const QString &text);
    // The clock and the memory figure.
    void Tick(const QDateTime &now);

signals:
    void MessageChanged(const QString &text);

private:
    QToolButton *toggle_;
    QProgressBar *progress_;
    ElidedLabel *pageInfo_;
    ElidedLabel *message_;
    ElidedLabel *refreshInfo_;
    QLabel *memory_;
    QLabel *clock_;
};

} // namespace ov
