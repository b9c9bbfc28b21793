/*
 * Keeps the data's last up-to-date time as ISO 8601 text under Data/UpToDate in data/DataState.ini
 * inside the data folder.
 */
#include "online/DataFreshness.h"

#include "settings/ProfileFile.h"

namespace ov {
namespace {

ProfileFile StateFile(const QString &dataDir) { return ProfileFile(dataDir + QStringLiteral("data/DataState.ini")); }

} // namespace

QDateTime DataUpToDateAt(const QString &dataDir)
{
    // A missing or unparsable value reads as empty text and gives an invalid QDateTime.
    return QDateTime::fromString(QString::fromLatin1(StateFile(dataDir).ReadString("Data", "UpToDate", "")), Qt::ISODate);
}

void RecordDataUpToDate(const QString &dataDir, const QDateTime &when)
{
    StateFile(dataDir).WriteString("Data", "UpToDate", when.toString(Qt::ISODate).toLatin1());
}

} // namespace ov
