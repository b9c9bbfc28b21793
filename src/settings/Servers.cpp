/*
 * Reads Servers.ini key by key, preferring the user's data folder over the shipped copy, and
 * builds a ServerConfig that keeps its compiled-in defaults for any key that is missing, empty or
 * out of range.
 */
#include "settings/Servers.h"

#include "settings/Codec.h"
#include "settings/ProfileFile.h"

namespace ov {

// minimumIssued has no in-class default, so it is set here from the build's release-time constant.
ServerConfig::ServerConfig() : minimumIssued(ORVANE_RELEASE_TIME) {}

QByteArray ReadServersValue(const AppPaths &paths, const char *section, const char *key, const QByteArray &defaultValue)
{
    const QString name = QStringLiteral("Servers.ini");
    const QByteArray shipped = ProfileFile(paths.shareDir + name).ReadString(section, key, defaultValue);
    // When both folders are the same, the file would only be read twice.
    if (paths.dataDir == paths.shareDir)
        return shipped;
    // an empty value in the user's file names nothing, so the shipped one still holds
    const QByteArray own = ProfileFile(paths.dataDir + name).ReadString(section, key, QByteArray());
    return own.isEmpty() ? shipped : own;
}

ServerConfig ServerConfig::Load(const AppPaths &paths)
{
    ServerConfig c;
    auto read = [&paths](const char *key, QString &field) {
        QByteArray v = ReadServersValue(paths, "Servers", key, QByteArray());
        while (v.endsWith('/'))
            v.chop(1);
        if (!v.isEmpty())
            field = FromGbk(v);
    };
    read("UpdateServer", c.updateServer);
    read("WebSite", c.webSite);
    read("ForumSite", c.forumSite);
    read("SecondForumSite", c.secondForumSite);
    read("LocalSite", c.localSite);
    const QByteArray key = ReadServersValue(paths, "Update", "PublicKey", QByteArray()).trimmed();
    if (!key.isEmpty())
        c.publicKey = key;
    // toInt gives 0 for anything non-numeric, so only a nonzero number enables unsigned records.
    c.allowUnsigned = ReadServersValue(paths, "Update", "AllowUnsigned", "0").trimmed().toInt() != 0;
    bool ok = false;
    // Each toLongLong or toInt rewrites ok, so every check sees only its own parse.
    const qint64 tolerance = ReadServersValue(paths, "Update", "IssueTolerance", QByteArray()).trimmed().toLongLong(&ok);
    if (ok && tolerance >= 0)
        c.issueTolerance = tolerance;
    const int delay = ReadServersValue(paths, "Memory", "PageSleepDelay", QByteArray()).trimmed().toInt(&ok);
    if (ok)
        c.pageSleepDelayMs = delay;
    const int perHost = ReadServersValue(paths, "Refresh", "PerHost", QByteArray()).trimmed().toInt(&ok);
    // Values below 1 keep the default.
    if (ok && perHost >= 1)
        c.refreshPerHost = perHost;
    return c;
}

} // namespace ov
