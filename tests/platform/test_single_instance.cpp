#include "SingleInstance.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace ov;

namespace {

class SingleInstance : public testing::Test {
protected:
    void SetUp() override { qputenv("XDG_RUNTIME_DIR", runtime_.Path().toUtf8()); }
    ovtest::TempDir runtime_;
};

// The lock must hold against another process, not only another object of the same one.
bool AcquiredInChild(const QString &name)
{
    pid_t pid = fork();
    if (pid == 0) {
        SingleInstanceLock lock(name);
        _exit(lock.Acquired() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(SingleInstance, SecondHolderIsRefusedUntilTheFirstLetsGo)
{
    {
        SingleInstanceLock first("Orvane");
        ASSERT_TRUE(first.Acquired());
        EXPECT_FALSE(AcquiredInChild("Orvane"));
        EXPECT_TRUE(AcquiredInChild("OtherName"));
    }
    EXPECT_TRUE(AcquiredInChild("Orvane"));
}

} // namespace
