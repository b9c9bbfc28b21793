#pragma once
// Host names of the publisher's servers: compiled-in defaults, overridden by "Servers.ini" (section
// "Servers"), so the programs can be pointed at another server by a file. The file in the data folder
// comes first, key by key, then the one that ships in the share folder.
// Section "Memory" of the same files tunes what the program keeps resident.

#include "settings/AppDir.h"
#include "settings/Signature.h"
#include "settings/VersionRecord.h"

#include <QByteArray>
#include <QString>

namespace ov {

struct ServerConfig {
    ServerConfig();
    QString updateServer = QStringLiteral("http://update.orvane.example");
    QString webSite = QStringLiteral("http://www.orvane.example");
    QString forumSite = QStringLiteral("http://bbs.orvane.example");
    QString secondForumSite = QStringLiteral("http://forum.orvane.example");
    QString localSite = QStringLiteral("http://localhost");
    // How long the window stays hidden in the tray before its pages are put to sleep; 0 never.
    int pageSleepDelayMs = 30000;
    // Section "Refresh", key "PerHost": how many listing pages of one host a full refresh fetches at once.
    int refreshPerHost = 4;

    // Section "Update": the publisher's signing key (base64 of the raw Ed25519 key), and whether
    // unsigned version records are taken, for a publisher that cannot sign yet.
    QByteArray publicKey = kDefaultPublicKey;
    bool allowUnsigned = false;
    // Key "IssueTolerance": seconds a record's issue time may lie ahead of our clock.
    qint64 issueTolerance = kIssueToleranceSeconds;
    // This build's release time: records issued earlier are never taken. Set by the build only.
    qint64 minimumIssued;

    // The publisher's home page: the web site's root page.
    QString HomePage() const { return webSite + QLatin1Char('/'); }

    static ServerConfig Load(const AppPaths &paths);
};

// One value of "Servers.ini": the data folder's file, then the shipped one, then `defaultValue`.
QByteArray ReadServersValue(const AppPaths &paths, const char *section, const char *key, const QByteArray &defaultValue);

} // namespace ov
