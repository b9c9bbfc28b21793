#include "platform/HttpClient.h"

#include <QScopeGuard>

#include <curl/curl.h>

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
    const CURLcode rc = curl_easy_perform(h);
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
