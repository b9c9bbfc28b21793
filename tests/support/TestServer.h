#pragma once
// An HTTP server on 127.0.0.1 inside the test process, that serves what a test gives it and produces
// the network faults the programs must survive.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace ovtest {

class TestServer {
public:
    TestServer();
    ~TestServer();

    QString Url(const QString &path) const;
    int Port() const { return port_; }

    void Serve(const std::string &path, const QByteArray &body, const std::string &type = "text/html");
    void Fail(const std::string &path, int status);
    // Announces the whole length, sends half of the body, then closes the connection.
    void DropHalfway(const std::string &path, const QByteArray &body);
    // Drops the first `drops` requests half-way, then serves `body` whole.
    void DropThenServe(const std::string &path, const QByteArray &body, int drops);
    // Sends the headers, then nothing more until the server stops.
    void Stall(const std::string &path);
    // Answers with `body` once Release is called (or the server stops), not before.
    void Hold(const std::string &path, const QByteArray &body);
    void Release() { released_ = true; }
    // Sends one byte every `intervalMs`, without end: fast enough for any low-speed rule.
    void Trickle(const std::string &path, int intervalMs);
    // Sends its body as fast as the client takes it, without end.
    void Endless(const std::string &path);
    // Announces and sends `length` bytes: `head`, then filler made as it goes, so that a body the size
    // of a real cap costs the test no memory.
    void Sized(const std::string &path, const QByteArray &head, qint64 length);
    // Requests answered so far, for any path.
    int Hits() const { return hits_; }
    // Requests received so far for `path`.
    int Hits(const std::string &path) const;
    // Connections that carried a request so far.
    int Connections() const;
    // Requests received so far, answered or not.
    int Requests() const { return requests_; }
    // Trickling or endless answers still being sent: the client has not given up on them yet.
    int OpenStreams() const { return openStreams_; }

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<int> hits_{0};
    mutable std::mutex pathHitsMutex_;
    std::map<std::string, int> pathHits_;
    std::set<int> clientPorts_; // one per connection on the loopback
    std::atomic<int> openStreams_{0};
    std::atomic<int> requests_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> released_{false};
};

} // namespace ovtest
