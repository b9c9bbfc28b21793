#include "Launch.h"
#include "TempDir.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

using namespace ov;

namespace {

TEST(Launch, StartsAnExecutableAndReportsFailureOtherwise)
{
    ovtest::TempDir dir;
    const QString script = dir.File("prog");
    ovtest::WriteAll(script, "#!/bin/sh\necho started >> \"$(dirname \"$0\")/log\"\n");
    EXPECT_FALSE(StartProgram(script)) << "a file without execute permission must not count as started";
    QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
    EXPECT_TRUE(StartProgram(script));
    EXPECT_FALSE(StartProgram(dir.File("missing")));
    for (int i = 0; i < 100 && ovtest::ReadAll(dir.File("log")).isEmpty(); ++i)
        QThread::msleep(20);
    EXPECT_EQ(ovtest::ReadAll(dir.File("log")), "started\n");
}

} // namespace
