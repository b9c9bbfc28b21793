/*
 * Runs a cpp-httplib server on a loopback port in a thread of its own, and gives each path a GET
 * handler that serves a body, fails, or misbehaves in a timed way. Hooks run on the server's
 * threads and feed counters that the test thread reads: atomics, or a mutex-guarded map and set.
 * Requests and connections are counted before routing; hits are counted after the answer is
 * logged. Handlers that loop or stream check stopping_, which the destructor sets before it stops
 * the server and joins the thread.
 */
#include "support/TestServer.h"

#include "tools/web_server/WebServer.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace ovtest {

TestServer::TestServer() : server_(std::make_unique<httplib::Server>())
{
    // The logger runs once a response has been written, so hits_ counts only answered requests.
    server_->set_logger([this](const httplib::Request &, const httplib::Response &) { ++hits_; });
    // before the answer goes out, so that a client holding it can count on the counts
    server_->set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &) {
        {
            std::lock_guard lock(pathHitsMutex_);
            // Keyed by req.path, which does not include the query string.
            ++pathHits_[req.path];
            // On the loopback each connection has its own client port, so a kept-alive connection
            // that carries many requests adds one entry.
            clientPorts_.insert(req.remote_port);
        }
        ++requests_;
        // Unhandled passes the request on to the handler registered for its path.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    ov::tools::ServeLikeAWebServer(*server_);
    // A non-positive port means the bind failed.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("cannot bind the test server");
    // listen_after_bind blocks until stop(), so it gets its own thread.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Waits without a time limit until the server listens, so Url can be used as soon as the
    // constructor returns.
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer()
{
    // Set before stop() so that looping handlers and content providers end and join() does not
    // hang on them.
    stopping_ = true;
    server_->stop();
    thread_.join();
}

QString TestServer::Url(const QString &path) const
{
    // The path is appended as given, so it should start with "/". Url(QString()) gives just the
    // origin.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

int TestServer::Hits(const std::string &path) const
{
    std::lock_guard lock(pathHitsMutex_);
    const auto found = pathHits_.find(path);
    return found == pathHits_.end() ? 0 : found->second;
}

int TestServer::Connections() const
{
    std::lock_guard lock(pathHitsMutex_);
    return static_cast<int>(clientPorts_.size());
}

void TestServer::Serve(const std::string &path, const QByteArray &body, const std::string &type)
{
    const std::string content = body.toStdString();
    // Request handlers are matched in the order they were registered, so serving a path a second
    // time leaves the first body in effect.
    server_->Get(path, [content, type](const httplib::Request &, httplib::Response &res) {
        res.set_content(content, type);
    });
}

void TestServer::Fail(const std::string &path, int status)
{
    server_->Get(path, [status](const httplib::Request &, httplib::Response &res) {
        res.status = status;
        res.set_content("failure", "text/plain");
    });
}

void TestServer::DropHalfway(const std::string &path, const QByteArray &body)
{
    const std::string content = body.toStdString();
    server_->Get(path, [content](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(content.size(), "application/octet-stream",
                                 [content](size_t offset, size_t, httplib::DataSink &sink) {
                                     // The first call comes at offset 0 and sends half the body.
                                     // The next call comes at that half and fails, which cuts the
                                     // connection: a 10-byte body is announced as 10 and only 5
                                     // bytes are sent.
                                     if (offset > 0)
                                         return false; // the connection breaks here
                                     sink.write(content.data(), content.size() / 2);
                                     return true;
                                 });
    });
}

void TestServer::DropThenServe(const std::string &path, const QByteArray &body, int drops)
{
    const std::string content = body.toStdString();
    // One counter is shared by every copy of the handler. fetch_sub returns the old value, so with
    // drops=2 the requests see 2 and 1 and are dropped, then see 0 and -1 and are served whole.
    auto left = std::make_shared<std::atomic<int>>(drops);
    server_->Get(path, [content, left](const httplib::Request &, httplib::Response &res) {
        const bool drop = left->fetch_sub(1) > 0;
        res.set_content_provider(content.size(), "application/octet-stream",
                                 [content, drop](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (drop && offset > 0)
                                         return false;
                                     // A whole answer sends everything from the offset to the end
                                     // in one write.
                                     sink.write(content.data() + offset, drop ? content.size() / 2 : content.size() - offset);
                                     return true;
                                 });
    });
}

void TestServer::Stall(const std::string &path)
{
    server_->Get(path, [this](const httplib::Request &, httplib::Response &res) {
        // Announces 1000 bytes and sends none. It polls every 20 ms until the server stops or the
        // client goes away, then returns false to end the connection.
        res.set_content_provider(1000, "text/html", [this](size_t, size_t, httplib::DataSink &sink) {
            while (!stopping_ && sink.is_writable())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return false;
        });
    });
}

void TestServer::Hold(const std::string &path, const QByteArray &body)
{
    const std::string content = body.toStdString();
    server_->Get(path, [this, content](const httplib::Request &, httplib::Response &res) {
        // Holds a server worker before any header goes out. released_ is never reset, so after
        // Release every held request, and every later one, is answered at once.
        while (!released_ && !stopping_)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        res.set_content(content, "text/html");
    });
}

void TestServer::Trickle(const std::string &path, int intervalMs)
{
    server_->Get(path, [this, intervalMs](const httplib::Request &, httplib::Response &res) {
        // Raised when the handler runs and lowered by the release callback whenever the stream
        // ends, whether it finished or was aborted.
        ++openStreams_;
        res.set_chunked_content_provider(
            "application/octet-stream",
            [this, intervalMs](size_t, httplib::DataSink &sink) {
                // Sleeps in 10 ms steps so that stopping_ is noticed within about 10 ms. An
                // intervalMs of 25 takes 3 steps, about 30 ms.
                for (int waited = 0; waited < intervalMs && !stopping_; waited += 10)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                // A failed write, meaning the client has gone, ends the stream.
                return !stopping_ && sink.write("x", 1);
            },
            [this](bool) { --openStreams_; });
    });
}

void TestServer::Endless(const std::string &path)
{
    const std::string chunk(64 * 1024, 'x');
    server_->Get(path, [this, chunk](const httplib::Request &, httplib::Response &res) {
        ++openStreams_;
        res.set_chunked_content_provider(
            "application/octet-stream",
            [this, chunk](size_t, httplib::DataSink &sink) { return !stopping_ && sink.write(chunk.data(), chunk.size()); },
            [this](bool) { --openStreams_; });
    });
}

void TestServer::Sized(const std::string &path, const QByteArray &head, qint64 length)
{
    const std::string prefix = head.toStdString(), filler(64 * 1024, ' ');
    server_->Get(path, [this, prefix, filler, length](const httplib::Request &, httplib::Response &res) {
        ++openStreams_;
        res.set_content_provider(
            static_cast<size_t>(length), "application/octet-stream",
            [this, prefix, filler](size_t offset, size_t length, httplib::DataSink &sink) {
                if (stopping_)
                    return false;
                if (offset < prefix.size())
                    return sink.write(prefix.data() + offset, std::min(length, prefix.size() - offset));
                return sink.write(filler.data(), std::min(length, filler.size()));
            },
            [this](bool) { --openStreams_; });
    });
}

} // namespace ovtest
