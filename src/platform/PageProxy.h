#pragma once
// The network profile as the pages follow it: Qt's application proxy, which the browser engine uses. The
// one part of the profile that needs Qt Network.

#include "platform/NetworkProfile.h"

#include <QNetworkProxy>

namespace ov {

// What the pages follow. The engine's application proxy knows HTTP and SOCKS5 proxies only, and no
// exceptions besides the loopback: an HTTPS-kind proxy leaves the pages direct (`supported` false).
struct PageProxy {
    bool useSystem = false; // the engine reads the system's settings itself
    QNetworkProxy proxy{QNetworkProxy::NoProxy};
    bool supported = true;
};
PageProxy PageProxyFor(const ProxyChoice &choice);
// Makes it Qt's application proxy, which the engine follows from its next request on.
void ApplyPageProxy(const PageProxy &pages);

// Reads the choice in `optionsFile` and makes it what every transfer and page of this process follows.
void ApplyNetworkProfile(const QString &optionsFile);

} // namespace ov
