/*
 * Exercises the desktop launcher code on temporary folders. It checks writing the launcher file,
 * quoting the program for its Exec key, and logging rather than failing when the file cannot be
 * written. It also checks silence when the desktop folder is missing, the choice of program and
 * icon from the PATH, and finding the user's desktop folder from HOME and the user-dirs settings.
 */
#include "platform/DesktopShortcut.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

using namespace ov;
using ovtest::ReadAll;
using ovtest::TempDir;

namespace {

TEST(DesktopShortcut, WritesAnExecutableLauncherReplacingAnOldOne)
{
    TempDir desktop;
    ovtest::WriteAll(desktop.File("Orvane.desktop"), "[Desktop Entry]\nExec=/old/Orvane\n");
    // The program path holds a space, so Exec must quote it, while Path and Icon keep the text
    // unquoted and exactly as given, trailing slash included.
    MakeDesktopShortcut(desktop.Path(), Launcher{"/opt/my apps/Orvane", "/opt/my apps/Orvane.png"}, "/opt/my apps/");
    const QByteArray text = ReadAll(desktop.File("Orvane.desktop"));
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/opt/my apps/Orvane\"\n"));
    EXPECT_TRUE(text.contains("\nPath=/opt/my apps/\n"));
    EXPECT_TRUE(text.contains("\nIcon=/opt/my apps/Orvane.png\n"));
    EXPECT_FALSE(text.contains("/old/"));
    EXPECT_TRUE(QFile::permissions(desktop.File("Orvane.desktop")) & QFile::ExeOwner);
}

TEST(DesktopShortcut, ExecQuotingEscapesWhatTheLauncherWouldInterpret)
{
    EXPECT_EQ(DesktopExecQuote("/a b/Orvane"), "\"/a b/Orvane\"");
    // Each of the double quote, dollar, backquote and backslash gets a backslash in front, and the
    // whole is wrapped in double quotes.
    EXPECT_EQ(DesktopExecQuote("/a\"$`\\/x"), "\"/a\\\"\\$\\`\\\\/x\"");
    // what the Exec key holds, as the file has it: a percent sign would be read as a field code, and
    // the value's own escapes double every backslash once more
    const std::pair<const char *, const char *> execCases[] = {
        {"/opt/100% apps/Orvane", "\"/opt/100%% apps/Orvane\" -hide"},
        {"/opt/%f/Orvane", "\"/opt/%%f/Orvane\" -hide"},
        {"/opt/a\\b/Orvane", "\"/opt/a\\\\\\\\b/Orvane\" -hide"},
        {"/opt/$HOME/Orvane", "\"/opt/\\\\$HOME/Orvane\" -hide"},
    };
    // In the backslash case the source holds one backslash: Exec quoting doubles it to two, and
    // the value escaping doubles those to four. The dollar sign gets one backslash from quoting,
    // which the value escaping then doubles.
    for (const auto &[program, exec] : execCases)
        EXPECT_EQ(ExecValue(QString::fromLatin1(program), QStringLiteral("-hide")).toStdString(), exec) << program;
}

// Only a capture-free lambda converts to QtMessageHandler, so captured messages go through this
// global, cleared by each test that reads it.
QStringList g_messages;

TEST(DesktopShortcut, ALauncherThatCannotBeWrittenIsLoggedAndTheProgramGoesOn)
{
    TempDir desktop;
    // mkpath leaves a non-empty folder at the launcher's name, so it can be neither removed nor
    // written over as a file.
    QDir().mkpath(desktop.File("Orvane.desktop/inside")); // a folder in its place cannot be replaced
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { g_messages << message; });
    MakeDesktopShortcut(desktop.Path(), Launcher{"/x/Orvane", "/x/Orvane.png"}, "/x/");
    qInstallMessageHandler(previous);
    EXPECT_TRUE(QFileInfo(desktop.File("Orvane.desktop")).isDir());
    // Exactly one message is expected: the failure is reported once and the call still returns
    // normally.
    ASSERT_EQ(g_messages.size(), 1) << g_messages.join(u'\n').toStdString();
    EXPECT_TRUE(g_messages.front().startsWith(QStringLiteral("the desktop shortcut cannot be written:")))
        << g_messages.front().toStdString();
}

TEST(DesktopShortcut, AMissingDesktopFolderIsSilent)
{
    TempDir dir;
    MakeDesktopShortcut(dir.File("no/such/Desktop"), Launcher{"/x/Orvane", "/x/Orvane.png"}, "/x/");
    EXPECT_FALSE(QFile::exists(dir.File("no/such/Desktop/Orvane.desktop")));
}

TEST(Launcher, TheInstalledLauncherAndThemedIconOnlyWhenOrvaneOnThePathIsThisProgram)
{
    TempDir root;
    for (const char *dir : {"lib/orvane", "bin", "other/bin", "portable"})
        QDir().mkpath(root.File(dir));
    for (const char *program : {"lib/orvane/Orvane", "portable/Orvane"})
        ovtest::WriteAll(root.File(program), "#!/bin/sh\n");
    for (const char *program : {"lib/orvane/Orvane", "portable/Orvane"})
        QFile::setPermissions(root.File(program), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Each link points at a different copy, so only a PATH entry whose link resolves into the
    // given program folder counts as this program's launcher.
    ASSERT_TRUE(QFile::link(root.File("lib/orvane/Orvane"), root.File("bin/orvane")));
    ASSERT_TRUE(QFile::link(root.File("portable/Orvane"), root.File("other/bin/orvane")));
    ovtest::WriteAll(root.File("portable/Orvane.png"), "png");

    struct Case {
        const char *what, *programDir;
        QStringList path;
        QString program, icon;
    };
    // The bare launcher name is expected only when some PATH entry links to this program;
    // otherwise the full program path. The installed folder keeps the themed icon name either way,
    // and the portable copy uses the png beside it.
    const Case cases[] = {
        {"installed, launcher on the PATH", "lib/orvane/", {root.File("bin")}, "orvane", "orvane"},
        {"installed, launcher later on the PATH", "lib/orvane/", {root.File("portable"), root.File("bin")}, "orvane", "orvane"},
        {"installed, no launcher on the PATH", "lib/orvane/", {root.File("portable")}, root.File("lib/orvane/Orvane"), "orvane"},
        {"another copy's launcher on the PATH", "lib/orvane/", {root.File("other/bin")}, root.File("lib/orvane/Orvane"), "orvane"},
        {"portable copy with its icon", "portable/", {root.File("bin")}, root.File("portable/Orvane"), root.File("portable/Orvane.png")},
    };
    for (const Case &c : cases) {
        const Launcher l = ChooseLauncher(root.File(c.programDir), c.path);
        EXPECT_EQ(l.program, c.program) << c.what;
        EXPECT_EQ(l.icon, c.icon) << c.what;
    }
}

// Where the desktop launcher goes: the folder xdg-user-dir names, and nowhere when the user has no
// desktop folder, so a home without one gets no launcher and no warning.
TEST(DesktopShortcut, TheDesktopFolderIsTheOneTheUserHas)
{
    TempDir home;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.Path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.File(".config").toLocal8Bit());
    QDir().mkpath(home.File(".config"));
    auto dirs = [&](const QByteArray &line) { ovtest::WriteAll(home.File(".config/user-dirs.dirs"), line + "\n"); };
    struct Case {
        const char *what;
        std::function<void()> prepare;
        QString expected;
    };
    // The cases run in order on one home, so their effects add up. The Desktop folder made by the
    // second case still exists in the fourth, where a named but missing folder gives an empty
    // result instead of Desktop.
    const Case cases[] = {
        {"no settings, no Desktop folder", [] {}, QString()},
        {"no settings, a Desktop folder", [&] { QDir().mkpath(home.File("Desktop")); }, home.File("Desktop")},
        {"a named folder", [&] { dirs("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\""); QDir().mkpath(home.File("Schreibtisch")); },
         home.File("Schreibtisch")},
        {"a named folder that is not there", [&] { dirs("XDG_DESKTOP_DIR=\"$HOME/Gone\""); }, QString()},
        {"the home folder itself", [&] { dirs("XDG_DESKTOP_DIR=\"$HOME/\""); }, QString()},
    };
    for (const Case &c : cases) {
        c.prepare();
        EXPECT_EQ(QDir::cleanPath(UserDesktopFolder()), QDir::cleanPath(c.expected)) << c.what;
    }
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

} // namespace
