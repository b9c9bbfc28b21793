#pragma once
// The loopback servers of the demo, the tests and the benchmarks answer a kept-alive connection as
// common web servers do: without holding back small packets, and for up to 100 requests.

#include <httplib.h>

namespace ov::tools {

inline void ServeLikeAWebServer(httplib::Server &server)
{
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(100);
}

} // namespace ov::tools
