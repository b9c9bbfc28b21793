/*
 * Checks that an exception thrown by an event handler during dispatch is caught, shown in a modal
 * dialog, logged exactly once, and that sendEvent then returns.
 */
#include "platform/ErrorBoxApplication.h"

#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QStringList g_messages;

// An object whose handler fails the way a handler of the windows can.
class Failing : public QObject {
protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("Unable to write to /x/SysOption.orv");
        return QObject::event(e);
    }
};

TEST(ErrorBox, AnErrorThatReachesTheEventLoopIsShownAndLogged)
{
    Failing target;
    bool shown = false;
    QTimer closer; // the box is modal: answer it as a user would
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            shown = true;
            box->accept();
        }
    });
    // Every 20 ms the timer looks for the active modal dialog. It can fire while sendEvent is
    // still dispatching because the modal dialog runs its own event loop until it is answered.
    closer.start(20);
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { g_messages << message; });
    QEvent event(QEvent::User);
    QApplication::sendEvent(&target, &event);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(g_messages.filter(QStringLiteral("Unable to write to /x/SysOption.orv")).size() == 1)
        << g_messages.join(u'\n').toStdString();
}

} // namespace
