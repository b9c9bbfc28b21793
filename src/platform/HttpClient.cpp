#include "platform/HttpClient.h"

#include "platform/NetworkProfile.h"

#include <QScopeGuard>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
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

// The settings every request shares, made once for each handle: a handle used again keeps them.
void ConfigureHandle(CURL *h)
{
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnWrite);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
}

CURL *NewHandle()
{
    CURL *h = curl_easy_init();
    if (h)
        ConfigureHandle(h);
    return h;
}

// The settings of one request, each set every time so that none of an earlier request's stays; `t` and
// `error` must outlive the transfer.
void Configure(CURL *h, const QByteArray &address, Transfer &t, char *error, const HttpOptions &options)
{
    curl_easy_setopt(h, CURLOPT_URL, address.constData());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options.lowSpeedSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, options.deadlineMs);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_NOBODY, options.headOnly ? 1L : 0L);
}

// A handle kept for the next request holds no pointer into a request that has ended (its own clean-up
// could write to the error buffer) and no login: the next request sets its own.
void Forget(CURL *h)
{
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, nullptr);
    curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, nullptr);
}

// The end of a transfer: throws HttpError unless it succeeded; else the announced content length, or -1.
qint64 Outcome(CURL *h, CURLcode rc, const Transfer &t, const char *error, const QString &url)
{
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
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        throw HttpError(url.toStdString() + ": HTTP status " + std::to_string(status));
    curl_off_t length = -1;
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return static_cast<qint64>(length);
}

// The proxy a request to `url` goes through and the login it sends, as the profile says when it starts.
struct RequestProxy {
    std::optional<QByteArray> address; // none: libcurl reads the proxy variables; "": direct
    QByteArray noProxy;
    std::optional<ProxyLogin> login;
    int loginGeneration = 0;
};

RequestProxy ProxyFor(const QString &url)
{
    RequestProxy p;
    std::lock_guard lock(Proxies().mutex);
    if (const std::optional<ResolvedProxy> &proxy = Proxies().proxy) {
        p.address = proxy->For(QUrl(url)).toUtf8();
        p.noProxy = proxy->NoProxyList().toUtf8();
    }
    p.login = Proxies().login;
    p.loginGeneration = Proxies().loginGeneration;
    return p;
}

// libcurl copies every string it is given here. Each is set, or cleared, for every request: a handle used
// again keeps neither the proxy nor the login of the request before.
void ApplyProxy(CURL *h, const RequestProxy &p)
{
    curl_easy_setopt(h, CURLOPT_PROXY, p.address ? p.address->constData() : nullptr);
    curl_easy_setopt(h, CURLOPT_NOPROXY, p.address ? p.noProxy.constData() : nullptr);
    curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, p.login ? p.login->user.toUtf8().constData() : nullptr);
    curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, p.login ? p.login->password.toUtf8().constData() : nullptr);
    curl_easy_setopt(h, CURLOPT_PROXYAUTH, p.login ? CURLAUTH_ANY : CURLAUTH_BASIC);
}

// Whether the proxy turned the request down for want of a login. A 407 comes as the answer to CONNECT
// (https) or to the request itself (http through the proxy). Some proxies (tinyproxy) turn a wrong login
// down with 401; to CONNECT, only the proxy can have said it.
bool ProxyRefused(CURL *h, const RequestProxy &p)
{
    long proxyStatus = 0, status = 0;
    curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return proxyStatus == 407 || proxyStatus == 401 || (status == 407 && p.address && !p.address->isEmpty());
}

HttpError RefusedLogin(const QString &url)
{
    return HttpError(url.toStdString() + ": the proxy refused the login", HttpError::Reason::ProxyLogin);
}

} // namespace

HttpSession::HttpSession() : handle_(NewHandle()) {}

HttpSession::~HttpSession()
{
    curl_easy_cleanup(static_cast<CURL *>(handle_));
}

qint64 HttpGet(const QString &url, const std::function<bool(const char *, size_t)> &sink, const HttpOptions &options)
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> own(options.session ? nullptr : NewHandle(), &curl_easy_cleanup);
    CURL *h = options.session ? static_cast<CURL *>(options.session->Handle()) : own.get();
    if (!h)
        throw HttpError("cannot create an HTTP request");
    const QByteArray address = url.toUtf8();
    for (;;) {
        // a handle used again keeps its connections, but nothing of this frame's
        const auto forget = qScopeGuard([h] { Forget(h); });
        Transfer t{CappedSink(sink, options.maxBytes), &options};
        char error[CURL_ERROR_SIZE] = {};
        Configure(h, address, t, error, options);
        const RequestProxy proxy = ProxyFor(url);
        ApplyProxy(h, proxy);
        const CURLcode rc = curl_easy_perform(h);
        if (!ProxyRefused(h, proxy))
            return Outcome(h, rc, t, error, url);
        if (!NewLoginAfterRefusal(QString::fromUtf8(proxy.address.value_or(QByteArray())), proxy.loginGeneration, options.abort)
            || (options.abort && options.abort->load()))
            throw RefusedLogin(url);
    }
}

struct HttpMulti::Request {
    QString url;
    QByteArray address;
    std::function<bool(const char *, size_t)> sink;
    HttpOptions options;
    Transfer transfer;
    char error[CURL_ERROR_SIZE] = {};
    Done done;
    RequestProxy proxy;
    CURL *handle = nullptr;

    Request(const QString &u, std::function<bool(const char *, size_t)> s, const HttpOptions &o, Done d)
        : url(u), address(u.toUtf8()), sink(std::move(s)), options(o), transfer{CappedSink(sink, o.maxBytes), &options},
          done(std::move(d))
    {
    }
};

HttpMulti::HttpMulti(long perHost) : multi_(curl_multi_init())
{
    if (!multi_)
        throw HttpError("cannot create an HTTP request");
    curl_multi_setopt(static_cast<CURLM *>(multi_), CURLMOPT_MAX_HOST_CONNECTIONS, std::max(perHost, 1L));
    // connections stay open between batches of requests, when no request holds the handle
    curl_multi_setopt(static_cast<CURLM *>(multi_), CURLMOPT_MAXCONNECTS, 32L);
}

HttpMulti::~HttpMulti()
{
    Drop();
    for (void *h : idle_)
        curl_easy_cleanup(static_cast<CURL *>(h));
    curl_multi_cleanup(static_cast<CURLM *>(multi_));
}

void HttpMulti::Get(const QString &url, std::function<bool(const char *, size_t)> sink, const HttpOptions &options, Done done)
{
    CURL *h = nullptr;
    if (!idle_.empty()) {
        h = static_cast<CURL *>(idle_.back());
        idle_.pop_back();
    } else if (!(h = NewHandle())) {
        done(std::make_exception_ptr(HttpError("cannot create an HTTP request")));
        return;
    }
    auto request = std::make_unique<Request>(url, std::move(sink), options, std::move(done));
    request->handle = h;
    Configure(h, request->address, request->transfer, request->error, request->options);
    request->proxy = ProxyFor(url);
    ApplyProxy(h, request->proxy);
    curl_easy_setopt(h, CURLOPT_PRIVATE, request.get());
    curl_multi_add_handle(static_cast<CURLM *>(multi_), h);
    requests_.push_back(std::move(request));
}

void HttpMulti::Release(Request *request)
{
    CURL *h = request->handle;
    curl_multi_remove_handle(static_cast<CURLM *>(multi_), h);
    Forget(h); // its connection stays with the multi handle for the next request
    idle_.push_back(h);
    requests_.erase(std::find_if(requests_.begin(), requests_.end(), [request](const auto &r) { return r.get() == request; }));
}

void HttpMulti::Drop()
{
    while (!requests_.empty())
        Release(requests_.back().get());
}

void HttpMulti::Run(const std::function<bool()> &cancelled)
{
    auto *multi = static_cast<CURLM *>(multi_);
    while (!requests_.empty()) {
        if (cancelled && cancelled()) {
            Drop();
            return;
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg *m = curl_multi_info_read(multi, &left)) {
            if (m->msg != CURLMSG_DONE)
                continue;
            Request *request = nullptr;
            curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &request);
            if (ProxyRefused(request->handle, request->proxy)) {
                // asked on this thread, as HttpGet asks; given a login, the request goes again
                const QString url = request->url;
                auto sink = std::move(request->sink);
                const HttpOptions options = request->options;
                Done done = std::move(request->done);
                const RequestProxy refused = request->proxy;
                Release(request);
                if (NewLoginAfterRefusal(QString::fromUtf8(refused.address.value_or(QByteArray())), refused.loginGeneration,
                                         options.abort)
                    && !(options.abort && options.abort->load()))
                    Get(url, std::move(sink), options, std::move(done));
                else
                    done(std::make_exception_ptr(RefusedLogin(url)));
                continue;
            }
            std::exception_ptr error;
            try {
                Outcome(request->handle, m->data.result, request->transfer, request->error, request->url);
            } catch (...) {
                error = std::current_exception();
            }
            const Done done = std::move(request->done);
            Release(request);
            done(error); // may add requests
        }
        if (!requests_.empty())
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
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
