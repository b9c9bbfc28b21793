#pragma once
// Whether a page is loading, and whether its server has answered yet: a load with no answer after a
// while says whom it waits for, so a silent server never looks like an empty page.

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

namespace ov {

class LoadWatch : public QObject {
    Q_OBJECT
public:
    explicit LoadWatch(int patienceMs = 3000, QObject *parent = nullptr);

    void Started(const QUrl &url);
    // The engine's progress in percent. It reports a tenth as soon as a load starts, before any answer.
    void Progress(int percent);
    void Finished();
    // The patience is over: a load still without an answer is now waiting.
    void PatienceOver();

    bool Loading() const { return loading_; }
    bool Waiting() const { return loading_ && !answered_ && patienceOver_; }
    // "正在等待 host 响应…" while waiting, else empty.
    QString WaitingText() const;

signals:
    void Changed();

private:
    QTimer patience_;
    QString host_;
    bool loading_ = false;
    bool answered_ = false;
    bool patienceOver_ = false;
};

} // namespace ov
