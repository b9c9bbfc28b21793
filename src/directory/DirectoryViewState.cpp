/*
 * Reads and writes the directory's width and its open entries as an INI file through QSettings,
 * and UserFile names the per-user file that both take. Each value that is absent or unusable falls
 * back on its own to the struct's defaults.
 */
#include "directory/DirectoryViewState.h"

#include "platform/Log.h"

#include <QSettings>
#include <QStandardPaths>

namespace ov {

DirectoryViewState DirectoryViewState::Read(const QString &file)
{
    DirectoryViewState state;
    if (file.isEmpty())
        return state;
    const QSettings s(file, QSettings::IniFormat);
    bool ok = false;
    const int width = s.value(QStringLiteral("Directory/Width")).toInt(&ok);
    // The width is kept only when it parses as an integer from 60 to 4000; otherwise the default
    // of 209 stays.
    if (ok && width >= 60 && width <= 4000)
        state.width = width;
    if (s.contains(QStringLiteral("Directory/Open"))) {
        // A present key replaces the default open list even when nothing in it parses, so an empty
        // value opens no entry.
        state.open.clear();
        // a list as the file has it, however it was quoted
        const QString open = s.value(QStringLiteral("Directory/Open")).toStringList().join(QLatin1Char(','));
        // Empty pieces and pieces that are not numbers are skipped: "12,,x,7" gives 12 and 7.
        for (const QStringView key : QStringView(open).split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (const int k = key.toInt(&ok); ok)
                state.open.append(k);
    }
    return state;
}

void DirectoryViewState::Write(const QString &file) const
{
    if (file.isEmpty())
        return;
    QSettings s(file, QSettings::IniFormat);
    s.setValue(QStringLiteral("Directory/Width"), width);
    QStringList keys;
    for (const EntryKey key : open)
        keys << QString::number(key);
    s.setValue(QStringLiteral("Directory/Open"), keys.join(QLatin1Char(',')));
    s.sync();
    if (s.status() != QSettings::NoError)
        qCWarning(lcDirectory) << "the look of the directory could not be kept in" << file;
}

QString DirectoryViewState::UserFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
         + QStringLiteral("/Orvane/DirectoryView.ini");
}

} // namespace ov
