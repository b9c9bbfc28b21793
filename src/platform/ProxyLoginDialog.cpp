/*
 * Builds the proxy login dialog and offers it in two ways. The asker installed for HttpClient runs
 * on transfer threads: it posts the question to the UI thread and polls for the answer, giving up
 * when the transfer aborts. Pages answer a QAuthenticator, first with the session login, and store
 * what is typed as the session login for the transfers.
 */
#include "platform/ProxyLoginDialog.h"

#include <QApplication>
#include <QAuthenticator>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>

#include <future>
#include <memory>

namespace ov {

QString ProxyLoginPrompt(const QString &proxy, bool refused)
{
    if (refused)
        return QString::fromUtf16(u"代理服务器 %1 拒绝了用户名或密码，请重新输入。").arg(proxy);
    return QString::fromUtf16(u"代理服务器 %1 要求登录，请输入用户名和密码（只在本次运行中使用，不会保存）。").arg(proxy);
}

std::optional<ProxyLogin> AskProxyLogin(QWidget *parent, const QString &proxy, bool refused)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ProxyLogin"));
    dialog.setWindowTitle(QString::fromUtf16(u"代理服务器登录"));
    dialog.setMinimumWidth(380); // the prompt names the proxy: room for it on two lines
    auto *layout = new QVBoxLayout(&dialog);
    auto *prompt = new QLabel(ProxyLoginPrompt(proxy, refused), &dialog);
    prompt->setObjectName(QStringLiteral("lblPrompt"));
    prompt->setWordWrap(true);
    if (refused)
        prompt->setStyleSheet(QStringLiteral("color: #b00000;"));
    auto *form = new QFormLayout;
    auto *user = new QLineEdit(&dialog);
    user->setObjectName(QStringLiteral("edtUser"));
    auto *password = new QLineEdit(&dialog);
    password->setObjectName(QStringLiteral("edtPassword"));
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QString::fromUtf16(u"用户名"), user);
    form->addRow(QString::fromUtf16(u"密码"), password);
    // Only the user name of the session login is filled in; the password always has to be typed
    // again.
    if (const auto last = CurrentProxyLogin())
        user->setText(last->user);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(prompt);
    layout->addLayout(form);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return ProxyLogin{user->text(), password->text()};
}

void InstallProxyLoginQuestion()
{
    SetProxyLoginAsker([](const QString &proxy, bool refused, const std::atomic<bool> *abort) -> std::optional<ProxyLogin> {
        // Shared ownership keeps the promise alive for the posted call even after the asking
        // thread has stopped waiting and returned.
        auto answer = std::make_shared<std::promise<std::optional<ProxyLogin>>>();
        std::future<std::optional<ProxyLogin>> future = answer->get_future();
        // Posting to qApp makes the dialog open on the application's thread, while the transfer
        // thread blocks below.
        QMetaObject::invokeMethod(qApp, [answer, proxy, refused] {
            answer->set_value(AskProxyLogin(QApplication::activeWindow(), proxy, refused));
        });
        // a cancelled transfer stops waiting; the question, if still open, is answered into nothing
        while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            if (abort && abort->load())
                return std::nullopt;
        }
        return future.get();
    });
}

void AnswerPageProxyLogin(QWidget *parent, QAuthenticator *authenticator, const QString &proxyHost, bool &tried)
{
    // On the first challenge (`tried` false) the session login is sent without a dialog; if the
    // proxy challenges again, the dialog opens with the refusal text.
    std::optional<ProxyLogin> login = tried ? std::nullopt : CurrentProxyLogin();
    if (!login)
        login = AskProxyLogin(parent, proxyHost, tried);
    if (!login) {
        *authenticator = QAuthenticator(); // a null authenticator ends the request
        return;
    }
    tried = true;
    SetProxyLogin(login); // the transfers use what a page was given
    authenticator->setUser(login->user);
    authenticator->setPassword(login->password);
}

} // namespace ov
