// The built OVConfig, started while no Orvane runs.

#include "platform/ProcessList.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>

namespace {

TEST(OVConfigProgram, WithoutOrvaneItEndsAtOnceAndWritesNothing)
{
    // The test needs no Orvane running, so it skips rather than fails when one is found.
    if (ov::IsMainProgramRunning(QStringLiteral("Orvane")))
        GTEST_SKIP() << "an Orvane outside this test runs on this machine, so the case cannot be set up";
    ovtest::TempDir app, sandbox;
    // Runs the built binary with the temporary folder as its application folder, the sandbox as
    // its environment, and no arguments.
    ovtest::ProgramRun run(QStringLiteral(OVCONFIG_BIN), app.Path(), sandbox.Path(), {});
    ASSERT_TRUE(run.WaitForExit(10000));
    EXPECT_EQ(run.ExitCode(), 0);
    // The only entry left is OVConfig itself, and no autostart folder appears under the sandbox
    // home.
    EXPECT_EQ(QDir(app.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("OVConfig")});
    EXPECT_FALSE(QDir(sandbox.File("home/.config/autostart")).exists());
}

} // namespace
