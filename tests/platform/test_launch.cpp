/*
 * Tests starting a program by path and by an open descriptor. Each call reports false for a file
 * without execute permission, a missing file or a missing working folder, and a started script
 * proves it ran by appending to a log.
 */
#include "platform/Launch.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // The script runs in a process of its own, so the test polls up to 100 times 20 ms for its
    // line.
    for (int i = 0; i < 100 && ovtest::ReadAll(dir.File("log")).isEmpty(); ++i)
        QThread::msleep(20);
    EXPECT_EQ(ovtest::ReadAll(dir.File("log")), "started\n");
}

// The open file runs, even when its name is gone or names another file by now; a script too, and in the
// folder it is given. Nothing of ours but the file itself is passed on.
TEST(Launch, StartsTheOpenFileItselfWhateverItsNameHolds)
{
    ovtest::TempDir dir, work;
    const QString script = dir.File("package");
    ovtest::WriteAll(script, "#!/bin/sh\necho started $(ls -l /proc/$$/fd | grep -c secret) >> log\n");
    const int fd = ::open(QFile::encodeName(script).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(StartOpenProgram(fd, work.Path())) << "a file without execute permission must not count as started";
    ASSERT_EQ(::fchmod(fd, 0700), 0);
    ovtest::WriteAll(dir.File("other"), "#!/bin/sh\necho other >> log\n");
    ASSERT_TRUE(QFile::remove(script));
    // The name now holds another script, so a start that went by name would log "other" instead.
    ASSERT_TRUE(QFile::rename(dir.File("other"), script));
    // Left inheritable on purpose: the script counts descriptors that point at this file, and the
    // 0 in its log shows none reached it.
    const int secret = ::open(QFile::encodeName(dir.File("secret")).constData(), O_WRONLY | O_CREAT, 0600); // no O_CLOEXEC
    ASSERT_GE(secret, 0);
    EXPECT_TRUE(StartOpenProgram(fd, work.Path()));
    EXPECT_FALSE(StartOpenProgram(fd, dir.File("no such folder")));
    ::close(secret);
    ::close(fd);
    ASSERT_TRUE(ovtest::WaitUntil([&] { return !ovtest::ReadAll(work.File("log")).isEmpty(); }));
    EXPECT_EQ(ovtest::ReadAll(work.File("log")), "started 0\n") << "the program got a descriptor of ours";
    // The script appends to a relative log, so finding it in work and not beside the script shows
    // the given folder became its working folder.
    EXPECT_FALSE(QFile::exists(dir.File("log")));
}

} // namespace
