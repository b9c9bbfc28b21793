#pragma once
// The process's network profile for one test's scope: the transfers follow `choice` until the scope
// ends, then go direct again, with no login and nobody to ask for one.

#include "platform/HttpClient.h"
#include "platform/NetworkProfile.h"
#include "support/TinyProxy.h"

namespace ovtest {

class ProxyScope {
public:
    explicit ProxyScope(const ov::ProxyChoice &choice) { ov::SetHttpProxy(ov::Resolve(choice, {})); }
    ~ProxyScope()
    {
        ov::SetHttpProxy(ov::ResolvedProxy{});
        ov::SetProxyLogin(std::nullopt);
        ov::SetProxyLoginAsker(nullptr);
    }
    ProxyScope(const ProxyScope &) = delete;
    ProxyScope &operator=(const ProxyScope &) = delete;

    static ov::ProxyChoice Through(const TinyProxy &proxy)
    {
        return {ov::ProxyMode::Manual, ov::ProxyKind::Http, proxy.Host(), proxy.Port(), {}};
    }
    static ov::ProxyChoice Direct()
    {
        ov::ProxyChoice none;
        none.mode = ov::ProxyMode::None;
        return none;
    }
};

} // namespace ovtest
