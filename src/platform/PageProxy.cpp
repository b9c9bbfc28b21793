/*
 * Turns the proxy choice into Qt's application proxy for the pages, and ApplyNetworkProfile hands
 * the same choice to the transfers through SetHttpProxy as well.
 */
#include "platform/PageProxy.h"

#include "platform/HttpClient.h"

#include <QNetworkProxyFactory>

namespace ov {

PageProxy PageProxyFor(const ProxyChoice &choice)
{
    PageProxy pages;
    if (choice.mode == ProxyMode::System) {
        pages.useSystem = true;
        pages.proxy = QNetworkProxy(QNetworkProxy::DefaultProxy);
    } else if (choice.mode == ProxyMode::Manual && !choice.host.isEmpty() && choice.port > 0 && choice.port <= 65535) {
        if (choice.kind == ProxyKind::Https)
            pages.supported = false;
        else
            pages.proxy = QNetworkProxy(choice.kind == ProxyKind::Socks5 ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy,
                                        choice.host, static_cast<quint16>(choice.port));
    }
    return pages;
}

void ApplyPageProxy(const PageProxy &pages)
{
    QNetworkProxyFactory::setUseSystemConfiguration(pages.useSystem);
    QNetworkProxy::setApplicationProxy(pages.proxy);
}

void ApplyNetworkProfile(const QString &optionsFile)
{
    const ProxyChoice choice = ReadProxyChoice(optionsFile);
    // The system's settings are read only in System mode; in the other modes Resolve does not use
    // them.
    SetHttpProxy(Resolve(choice, choice.mode == ProxyMode::System ? ReadSystemProxy() : SystemProxy{}));
    ApplyPageProxy(PageProxyFor(choice));
}

} // namespace ov
