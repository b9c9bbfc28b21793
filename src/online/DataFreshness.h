#pragma once
// When the data files were last brought up to date: kept in a small file of our own beside them,
// because the publisher's files are replaced whole by the downloads.

#include <QDateTime>
#include <QString>

namespace ov {

// Invalid when the data were never brought up to date on this machine.
QDateTime DataUpToDateAt(const QString &dataDir);
void RecordDataUpToDate(const QString &dataDir, const QDateTime &when);

} // namespace ov
