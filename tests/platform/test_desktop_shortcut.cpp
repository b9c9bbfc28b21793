#include "DesktopShortcut.h"
#include "TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace ov;
using ovtest::ReadAll;
using ovtest::TempDir;

namespace {

TEST(DesktopShortcut, WritesAnExecutableLauncherReplacingAnOldOne)
{
    TempDir desktop;
    ovtest::WriteAll(desktop.File("Orvane.desktop"), "[Desktop Entry]\nExec=/old/Orvane\n");
    MakeDesktopShortcut(desktop.Path(), "/opt/my apps/Orvane", "/opt/my apps/", "/opt/my apps/Orvane.png");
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
    EXPECT_EQ(DesktopExecQuote("/a\"$`\\/x"), "\"/a\\\"\\$\\`\\\\/x\"");
    // what the Exec key holds, as the file has it: a percent sign would be read as a field code, and
    // the value's own escapes double every backslash once more
    const std::pair<const char *, const char *> execCases[] = {
        {"/opt/100% apps/Orvane", "\"/opt/100%% apps/Orvane\" -hide"},
        {"/opt/%f/Orvane", "\"/opt/%%f/Orvane\" -hide"},
        {"/opt/a\\b/Orvane", "\"/opt/a\\\\\\\\b/Orvane\" -hide"},
        {"/opt/$HOME/Orvane", "\"/opt/\\\\$HOME/Orvane\" -hide"},
    };
    for (const auto &[program, exec] : execCases)
        EXPECT_EQ(ExecValue(QString::fromLatin1(program), QStringLiteral("-hide")).toStdString(), exec) << program;
}

TEST(DesktopShortcut, AMissingDesktopFolderIsSilent)
{
    TempDir dir;
    MakeDesktopShortcut(dir.File("no/such/Desktop"), "/x/Orvane", "/x/", "/x/Orvane.png");
    EXPECT_FALSE(QFile::exists(dir.File("no/such/Desktop/Orvane.desktop")));
}

} // namespace
