#include "browser/WebAddress.h"

#include <QUrl>

namespace ov {

// The pages navigate to QUrl::fromUserInput of what they are given, so that is what is judged: a
// bare host becomes http, a bare path becomes file.
bool IsWebAddress(const QString &address)
{
    const QUrl url = QUrl::fromUserInput(address);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty();
}

bool IsScriptAddress(const QString &typed)
{
    return QUrl::fromUserInput(typed).scheme() == QLatin1String("javascript");
}

} // namespace ov
