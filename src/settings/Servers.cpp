#include "Servers.h"

#include "Codec.h"
#include "ProfileFile.h"

namespace ov {

ServerConfig ServerConfig::Load(const QString &appDir)
{
    ServerConfig c;
    const ProfileFile ini(appDir + QStringLiteral("Servers.ini"));
    auto read = [&ini](const char *key, QString &field) {
        QByteArray v = ini.ReadString("Servers", key, QByteArray());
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
    return c;
}

} // namespace ov
