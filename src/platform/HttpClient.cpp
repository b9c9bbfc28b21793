#include "platform/HttpClient.h"

#include "platform/NetworkProfile.h"

#include <QScopeGuard>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace ov {
namespace {

// What every request reads at its start; set from the UI thread at any time.
struct ProxyState {
    std::mutex mutex;
    std::optional<ResolvedProxy> proxy; // none: libcurl reads the proxy variables itself
    std::optional<ProxyLogin> login;
    int loginGeneration = 0;            // counts the logins set, so that one 407 asks once
    std::mutex askMutex;                // one question at a time, whichever threads meet a 407
    ProxyLoginAsker asker;
};

ProxyState &Proxies()
{
    static ProxyState state;
    return state;
}

// Decides, after a 407, whether to try again: another thread may have been given a login
// meanwhile, else the user is asked.
bool NewLoginAfterRefusal(const QString &proxy, int triedGeneration, const std::atomic<bool> *abort)
{
    ProxyState &s = Proxies();
    std::lock_guard ask(s.askMutex);
    ProxyLoginAsker asker;
    bool refused = false;
    {
        std::lock_guard lock(s.mutex);
        if (s.loginGeneration != triedGeneration)
            return true;
        asker = s.asker;
        refused = s.login.has_value();
    }
    if (!asker)
        return false;
    const std::optional<ProxyLogin> login = asker(proxy, refused, abort);
    if (!login)
        return false;
    SetProxyLogin(login);
    return true;
}

struct Transfer {
    CappedSink body;
    const HttpOptions *options;
};

size_t OnWrite(char *data, size_t size, size_t count, void *user)
{
    const size_t n = size * count;
    return static_cast<Transfer *>(user)->body.Accept(data, n) ? n : 0;
}

int OnProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *t = static_cast<Transfer *>(user);
    return (t->options->abort && t->options->abort->load()) ? 1 : 0;
}

} // namespace

bool CappedSink::Accept(const char *data, size_t n)
{
    if (maxBytes_ >= 0) {
        // Compared before adding, so no run of pieces can make the count overflow.
        if (n > static_cast<quint64>(maxBytes_ - received_)) {
            tooLarge_ = true;
            return false;
        }
        received_ += static_cast<qint64>(n);
    }
    return sink_(data, n);
}

HttpSession::HttpSession() : handle_(curl_easy_init()) {}

HttpSession::~HttpSession()
{
    curl_easy_cleanup(static_cast<CURL *>(handle_));
}

void HttpGlobalInit()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

void SetHttpProxy(const ResolvedProxy &proxy)
{
    std::lock_guard lock(Proxies().mutex);
    Proxies().proxy = proxy;
}

void SetProxyLoginAsker(ProxyLoginAsker asker)
{
    std::lock_guard lock(Proxies().mutex);
    Proxies().asker = std::move(asker);
}

void SetProxyLogin(const std::optional<ProxyLogin> &login)
{
    std::lock_guard lock(Proxies().mutex);
    Proxies().login = login;
    ++Proxies().loginGeneration;
}

std::optional<ProxyLogin> CurrentProxyLogin()
{
    std::lock_guard lock(Proxies().mutex);
    return Proxies().login;
}

namespace {

struct Attempt {
    std::optional<qint64> length; // set once the request succeeded
    QString proxy;
    int loginGeneration = 0;
};

// One request on `h`: its length, or (on a 407) the proxy that refused and the login generation sent.
Attempt Perform(CURL *h, const QString &url, const std::function<bool(const char *, size_t)> &sink, const HttpOptions &options)
{
    Transfer t{CappedSink(sink, options.maxBytes), &options};
    char error[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, address.constData());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options.lowSpeedSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, options.deadlineMs);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    if (options.headOnly)
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    Attempt attempt;
    std::optional<ResolvedProxy> proxy;
    std::optional<ProxyLogin> login;
    {
        std::lock_guard lock(Proxies().mutex);
        proxy = Proxies().proxy;
        login = Proxies().login;
        attempt.loginGeneration = Proxies().loginGeneration;
    }
    // "" switches the proxy variables off: the profile said direct
    const QByteArray proxyAddress = proxy ? proxy->For(QUrl(url)).toUtf8() : QByteArray();
    const QByteArray noProxy = proxy ? proxy->NoProxyList().toUtf8() : QByteArray();
    if (proxy) {
        curl_easy_setopt(h, CURLOPT_PROXY, proxyAddress.constData());
        curl_easy_setopt(h, CURLOPT_NOPROXY, noProxy.constData());
    }
    const QByteArray user = login ? login->user.toUtf8() : QByteArray(), password = login ? login->password.toUtf8() : QByteArray();
    if (login) {
        curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, password.constData());
        curl_easy_setopt(h, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    }
    // the login must not outlive this request in a session's handle
    const auto forgetLogin = qScopeGuard([h, &login] {
        if (login) {
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, nullptr);
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, nullptr);
        }
    });
    const CURLcode rc = curl_easy_perform(h);
    long proxyStatus = 0, status = 0;
    curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // A 407 comes as the answer to CONNECT (https) or to the request itself (http through the proxy).
    // Some proxies (tinyproxy) turn a wrong login down with 401; to CONNECT, only the proxy can have said it.
    if (proxyStatus == 407 || proxyStatus == 401 || (status == 407 && !proxyAddress.isEmpty())) {
        attempt.proxy = QString::fromUtf8(proxyAddress);
        return attempt;
    }
    if (rc != CURLE_OK) {
        std::string why = error[0] ? error : curl_easy_strerror(rc);
        auto reason = HttpError::Reason::Unreachable;
        if (t.body.TooLarge()) {
            why = "the response is larger than allowed";
            reason = HttpError::Reason::TooLarge;
        } else if (rc == CURLE_OPERATION_TIMEDOUT) {
            // a connection that never came up is an unreachable server, not a slow one
            curl_off_t connected = 0;
            curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected);
            if (connected > 0)
                reason = HttpError::Reason::TooSlow;
        }
        throw HttpError(url.toStdString() + ": " + why, reason);
    }
    if (status < 200 || status > 299)
        throw HttpError(url.toStdString() + ": HTTP status " + std::to_string(status));
    curl_off_t length = -1;
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    attempt.length = static_cast<qint64>(length);
    return attempt;
}

} // namespace

qint64 HttpGet(const QString &url, const std::function<bool(const char *, size_t)> &sink, const HttpOptions &options)
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> own(options.session ? nullptr : curl_easy_init(),
                                                           &curl_easy_cleanup);
    CURL *h = options.session ? static_cast<CURL *>(options.session->Handle()) : own.get();
    if (!h)
        throw HttpError("cannot create an HTTP request");
    // A session's handle outlives this call: it keeps its connections, but neither this request's
    // settings nor its pointers into this frame, which its own clean-up could otherwise write to.
    const auto forget = qScopeGuard([&] {
        if (options.session)
            curl_easy_reset(h);
    });
    for (;;) {
        const Attempt attempt = Perform(h, url, sink, options);
        if (attempt.length)
            return *attempt.length;
        if (!NewLoginAfterRefusal(attempt.proxy, attempt.loginGeneration, options.abort)
            || (options.abort && options.abort->load()))
            throw HttpError(url.toStdString() + ": the proxy refused the login", HttpError::Reason::ProxyLogin);
    }
}

QByteArray HttpGetBytes(const QString &url, const HttpOptions &options)
{
    QByteArray body;
    HttpGet(url, [&body](const char *data, size_t n) {
        body.append(data, static_cast<qsizetype>(n));
        return true;
    }, options);
    return body;
}

} // namespace ov
