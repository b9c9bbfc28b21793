#pragma once
// The question for the proxy's user name and password: asked when the proxy demands a login, for the
// transfers (from their threads, answered on the UI thread) and for the pages. What is typed stays in
// memory for the session (HttpClient); it is never written anywhere.

#include "platform/HttpClient.h"

#include <QString>

#include <optional>

class QAuthenticator;
class QWidget;

namespace ov {

// What the question says: that the proxy wants a login, or that it refused the one given.
QString ProxyLoginPrompt(const QString &proxy, bool refused);

// Asks on the UI thread; nothing when the user cancels.
std::optional<ProxyLogin> AskProxyLogin(QWidget *parent, const QString &proxy, bool refused);

// Makes every transfer of this process ask through AskProxyLogin.
void InstallProxyLoginQuestion();

// For a page whose proxy demands a login: the session's login the first time, the question when the
// proxy turned that down (`tried` remembers, per page). Cancelling leaves the page to fail.
void AnswerPageProxyLogin(QWidget *parent, QAuthenticator *authenticator, const QString &proxyHost, bool &tried);

} // namespace ov
