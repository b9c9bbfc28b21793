/*
 * Writes a desktop entry that starts the program. ChooseLauncher picks the Exec target and icon,
 * UserDesktopFolder finds where the entry goes, and MakeDesktopShortcut writes it. Each value
 * passes through EntryValue, and the program path is first quoted for Exec by DesktopExecQuote
 * through ExecValue.
 */
#include "platform/DesktopShortcut.h"

#include "platform/Log.h"
#include "settings/AppDir.h"
#include "settings/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace ov {

// Doubles each backslash and turns a line break into backslash-n, so the value stays on its one
// line; for example "a\b" becomes "a\\b".
QString EntryValue(const QString &v)
{
    QString out;
    for (QChar c : v) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

QString DesktopExecQuote(const QString &path)
{
    QString q = QStringLiteral("\"");
    for (QChar c : path) {
        // These four characters get a backslash in front, so /x/$y becomes "/x/\$y" inside the
        // quotes.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            q += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            q += QLatin1Char('%'); // a lone one would start a field code such as %f
        // The character itself follows its escape, so a % ends up doubled as %%.
        q += c;
    }
    return q + QLatin1Char('"');
}

QString ExecValue(const QString &program, const QString &arguments)
{
    // Arguments are appended as given, unquoted, after one blank.
    const QString command = DesktopExecQuote(program) + (arguments.isEmpty() ? QString() : QLatin1Char(' ') + arguments);
    // The quoting comes first and the entry escaping second, so a backslash in the path ends up as
    // four in the file.
    return EntryValue(command);
}

Launcher ChooseLauncher(const QString &programDir, const QStringList &searchPath)
{
    const QString name = QStringLiteral("orvane");
    const QString program = programDir + ProgramFile("Orvane");
    const QString onPath = QStandardPaths::findExecutable(name, searchPath);
    // Canonical paths resolve symlinks, so a PATH link to this very program counts as installed.
    if (!onPath.isEmpty() && QFileInfo(onPath).canonicalFilePath() == QFileInfo(program).canonicalFilePath())
        return Launcher{name, name};
    const QString iconFile = programDir + QStringLiteral("Orvane.png");
    return Launcher{program, QFileInfo::exists(iconFile) ? iconFile : name};
}

QString UserDesktopFolder()
{
    QProcess ask;
    ask.start(QStringLiteral("xdg-user-dir"), {QStringLiteral("DESKTOP")});
    QString folder;
    // A timeout after 5 seconds, a crash or a nonzero exit all fall back to Qt's location.
    if (ask.waitForFinished(5000) && ask.exitStatus() == QProcess::NormalExit && ask.exitCode() == 0)
        folder = QString::fromLocal8Bit(ask.readAllStandardOutput()).trimmed();
    else // without the tool, Qt reads the same settings
        folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QFileInfo info(folder);
    // A folder that is missing or is the home folder itself gives an empty result.
    if (folder.isEmpty() || !info.isDir() || info.canonicalFilePath() == QFileInfo(QDir::homePath()).canonicalFilePath())
        return QString();
    return info.absoluteFilePath();
}

void MakeDesktopShortcut(const QString &desktopDir, const Launcher &launcher, const QString &workDir)
{
    const QString file = QDir(desktopDir).filePath(QStringLiteral("Orvane.desktop"));
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Orvane\n"
                                        "Comment=Orvane\n"
                                        "Exec=%1\n"
                                        "Path=%2\n"
                                        "Icon=%3\n"
                                        "Terminal=false\n")
                             .arg(ExecValue(launcher.program), EntryValue(workDir), EntryValue(launcher.icon));
    try {
        ReplaceFile(file, text.toUtf8());
        // Adds execute bits for owner, group and others to whatever permissions the written file
        // has.
        QFile::setPermissions(file, QFile::permissions(file) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    } catch (const SafeFileError &e) {
        // the shortcut is a convenience: without a writable desktop the program works as before
        qCWarning(lcShell) << "the desktop shortcut cannot be written:" << e.what();
    }
}

} // namespace ov
