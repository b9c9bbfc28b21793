#pragma once
// Host names of the publisher's servers: compiled-in defaults, overridden by "Servers.ini" in the
// application folder (section "Servers"), so the programs can be pointed at another server by a file.

#include <QString>

namespace ov {

struct ServerConfig {
    QString updateServer = QStringLiteral("http://update.orvane.example");
    QString webSite = QStringLiteral("http://www.orvane.example");
    QString forumSite = QStringLiteral("http://bbs.orvane.example");
    QString secondForumSite = QStringLiteral("http://forum.orvane.example");
    QString localSite = QStringLiteral("http://localhost");

    // The publisher's home page: the web site's root page.
    QString HomePage() const { return webSite + QLatin1Char('/'); }

    static ServerConfig Load(const QString &appDir);
};

} // namespace ov
