#pragma once
// HTTP GET through libcurl, one easy handle per request unless a session is given: http and https only (also after redirects),
// at most five redirects, a connect time-out and a low-speed limit so that no request hangs for ever,
// the network profile's proxy (until one is set, the user's proxy variables), any status outside 2xx a
// failure, and cancellation from another thread through an atomic flag. TransferLimits gives every kind
// of download its cap and deadline.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace ov {

class HttpError : public std::runtime_error {
public:
    enum class Reason {
        Unreachable, // no answer, a refused request, or the transfer broke off
        TooLarge,    // the body passed its cap
        TooSlow,     // the deadline or the low-speed rule ended it
        ProxyLogin,  // the proxy wants a user name and password and was given none it took
    };
    explicit HttpError(const std::string &what, Reason reason = Reason::Unreachable)
        : std::runtime_error(what), reason_(reason)
    {
    }
    Reason WhyFailed() const { return reason_; }

private:
    Reason reason_;
};

// A handle that keeps its connections open between requests made one after another, so that a
// series of pages from one server pays for one connection. Used by one thread at a time.
class HttpSession {
public:
    HttpSession();
    ~HttpSession();
    HttpSession(const HttpSession &) = delete;
    HttpSession &operator=(const HttpSession &) = delete;
    void *Handle() const { return handle_; }

private:
    void *handle_;
};

struct HttpOptions {
    long connectTimeoutSeconds = 15;
    long lowSpeedSeconds = 30;      // a transfer slower than one byte a second this long fails
    qint64 maxBytes = -1;           // larger bodies fail; -1: no cap
    long deadlineMs = 0;            // the whole transfer, connection included; 0: none
    const std::atomic<bool> *abort = nullptr; // set from anywhere to end the transfer at once
    bool headOnly = false;
    HttpSession *session = nullptr; // reuse its connections; none: a handle of the request's own
};

// What a transfer hands on as its body arrives: each piece goes to `sink` while the body stays within
// `maxBytes` (-1: no cap). The piece that passes the cap is refused whole, so the sink never holds more
// than the cap; a refused piece ends the transfer.
class CappedSink {
public:
    using Sink = std::function<bool(const char *, size_t)>;
    CappedSink(const Sink &sink, qint64 maxBytes) : sink_(sink), maxBytes_(maxBytes) {}
    bool Accept(const char *data, size_t n);
    bool TooLarge() const { return tooLarge_; }

private:
    const Sink &sink_;
    qint64 maxBytes_;
    qint64 received_ = 0;
    bool tooLarge_ = false;
};

// Calls curl_global_init; main calls it once before any thread starts.
void HttpGlobalInit();

struct ResolvedProxy;
// The proxy every later request of this process uses (NetworkProfile works it out).
void SetHttpProxy(const ResolvedProxy &proxy);

// A user name and password for the proxy: kept in this process's memory only, for the session.
struct ProxyLogin {
    QString user, password;
};
// Asked, from the transfer's thread, when the proxy at `proxy` answers 407; `refused` when it was
// given a login already and turned it down. Returns the login to try, or nothing to give up. It
// returns nothing as well once `abort` is set, so a cancelled transfer does not wait for an answer.
using ProxyLoginAsker = std::function<std::optional<ProxyLogin>(const QString &proxy, bool refused, const std::atomic<bool> *abort)>;
// None set: a 407 fails the transfer (HttpError::Reason::ProxyLogin).
void SetProxyLoginAsker(ProxyLoginAsker asker);
// The login every request sends from now on (a page's question fills it as well); none forgets it.
void SetProxyLogin(const std::optional<ProxyLogin> &login);
std::optional<ProxyLogin> CurrentProxyLogin();

// Streams the body of a successful response into `sink` (which returns false to stop); throws
// HttpError on any failure. Returns the announced content length, or -1.
qint64 HttpGet(const QString &url, const std::function<bool(const char *, size_t)> &sink, const HttpOptions &options);

// The whole body in memory.
QByteArray HttpGetBytes(const QString &url, const HttpOptions &options);

// Several GETs at once on one thread, each as HttpGet makes it (the proxy and its login included),
// through one multi handle: at most `perHost` connections to a host, kept from one request to the
// next; requests beyond wait their turn. Used by one thread at a time.
class HttpMulti {
public:
    // How a request ended: null, or what HttpGet would have thrown.
    using Done = std::function<void(std::exception_ptr error)>;

    explicit HttpMulti(long perHost);
    ~HttpMulti();
    HttpMulti(const HttpMulti &) = delete;
    HttpMulti &operator=(const HttpMulti &) = delete;

    // Never throws: a request that cannot even be made ends at once.
    void Get(const QString &url, std::function<bool(const char *, size_t)> sink, const HttpOptions &options, Done done);
    // Runs the requests until every one has ended, each `done` called on this thread as it ends (and
    // free to add requests); once `cancelled` answers true, those left are dropped, their `done` uncalled.
    void Run(const std::function<bool()> &cancelled = {});

private:
    struct Request;
    void Release(Request *request);
    void Drop();

    void *multi_;
    std::vector<std::unique_ptr<Request>> requests_;
    std::vector<void *> idle_; // easy handles to use again
};

} // namespace ov
