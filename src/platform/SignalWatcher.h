#pragma once

#include <QObject>

class QSocketNotifier;

namespace ov {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the thread that created the watcher, so an
// end requested from outside runs the same orderly shutdown as the Exit command. One per process.
class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

signals:
    void TerminationRequested();

private:
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace ov
