// Offers bodies far beyond what a download may take, at every path Orvane fetches from the publisher,
// without ever holding one in memory: the hostile server of record_memory.sh.
// Usage: big_body_server <port> <megabytes>

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <port> <megabytes>\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const size_t total = static_cast<size_t>(std::atol(argv[2])) * 1024 * 1024;
    const std::string chunk(64 * 1024, '#');
    httplib::Server server;
    server.Get(R"(/.*)", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(total, "application/octet-stream", [&](size_t offset, size_t, httplib::DataSink &sink) {
            return sink.write(chunk.data(), std::min(chunk.size(), total - offset));
        });
    });
    if (!server.bind_to_port("127.0.0.1", port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    server.listen_after_bind();
    return 0;
}
