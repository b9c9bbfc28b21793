#include "DesktopShortcut.h"

#include "SafeFile.h"

#include <QDir>
#include <QFile>

namespace ov {
namespace {

// Values of a desktop entry escape the backslash and line breaks.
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

} // namespace

QString DesktopExecQuote(const QString &path)
{
    QString q = QStringLiteral("\"");
    for (QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            q += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            q += QLatin1Char('%'); // a lone one would start a field code such as %f
        q += c;
    }
    return q + QLatin1Char('"');
}

QString ExecValue(const QString &program, const QString &arguments)
{
    const QString command = DesktopExecQuote(program) + (arguments.isEmpty() ? QString() : QLatin1Char(' ') + arguments);
    return EntryValue(command);
}

void MakeDesktopShortcut(const QString &desktopDir, const QString &program, const QString &workDir,
                         const QString &iconFile)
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
                             .arg(ExecValue(program), EntryValue(workDir), EntryValue(iconFile));
    try {
        ReplaceFile(file, text.toUtf8());
        QFile::setPermissions(file, QFile::permissions(file) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    } catch (const SafeFileError &) {
        // the shortcut is a convenience: without a writable desktop the program works as before
    }
}

} // namespace ov
