#include "platform/HttpClient.h"

#include <QScopeGuard>

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace ov {
namespace {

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

namespace {

// Every setting of one request; `t` and `error` must outlive the transfer.
void Configure(CURL *h, const QByteArray &address, Transfer &t, char *error, const HttpOptions &options)
{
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
    Transfer t{CappedSink(sink, options.maxBytes), &options};
    char error[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();
    Configure(h, address, t, error, options);
    return Outcome(h, curl_easy_perform(h), t, error, url);
}

struct HttpMulti::Request {
    QString url;
    QByteArray address;
    std::function<bool(const char *, size_t)> sink;
    HttpOptions options;
    Transfer transfer;
    char error[CURL_ERROR_SIZE] = {};
    Done done;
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
    } else if (!(h = curl_easy_init())) {
        done(std::make_exception_ptr(HttpError("cannot create an HTTP request")));
        return;
    }
    auto request = std::make_unique<Request>(url, std::move(sink), options, std::move(done));
    request->handle = h;
    Configure(h, request->address, request->transfer, request->error, request->options);
    curl_easy_setopt(h, CURLOPT_PRIVATE, request.get());
    curl_multi_add_handle(static_cast<CURLM *>(multi_), h);
    requests_.push_back(std::move(request));
}

void HttpMulti::Release(Request *request)
{
    CURL *h = request->handle;
    curl_multi_remove_handle(static_cast<CURLM *>(multi_), h);
    curl_easy_reset(h); // its connection stays with the multi handle for the next request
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
