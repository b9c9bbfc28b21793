// The built OVConfig, started while no Orvane runs.

#include "ProgramRun.h"
#include "TempDir.h"

#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>

namespace {

TEST(OVConfigProgram, WithoutOrvaneItEndsAtOnceAndWritesNothing)
{
    ovtest::TempDir app, sandbox;
    ovtest::ProgramRun run(QStringLiteral(OVCONFIG_BIN), app.Path(), sandbox.Path(), {});
    ASSERT_TRUE(run.WaitForExit(10000));
    EXPECT_EQ(run.ExitCode(), 0);
    EXPECT_EQ(QDir(app.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("OVConfig")});
    EXPECT_FALSE(QDir(sandbox.File("home/.config/autostart")).exists());
}

} // namespace
