#include "SingleInstance.h"
#include "TempDir.h"

#include <QDir>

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

// Without a runtime folder the lock must still be the user's own: in a folder every user can write,
// another user could take the name first and keep Orvane from ever starting.
TEST(SingleInstanceFallback, NeverInTheSharedTemporaryFolder)
{
    ovtest::TempDir shared, home;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR"), oldTmp = qgetenv("TMPDIR"), oldHome = qgetenv("HOME"),
                     oldCache = qgetenv("XDG_CACHE_HOME");
    for (const char *runtime : {"", "/no/such/runtime/folder"}) {
        qputenv("XDG_RUNTIME_DIR", runtime);
        qputenv("TMPDIR", shared.Path().toUtf8());
        qputenv("HOME", home.Path().toUtf8());
        qunsetenv("XDG_CACHE_HOME");
        {
            SingleInstanceLock first("Orvane");
            EXPECT_TRUE(first.Acquired()) << runtime;
            EXPECT_FALSE(AcquiredInChild("Orvane")) << runtime;
            EXPECT_TRUE(QDir(shared.Path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty()) << runtime;
        }
        EXPECT_TRUE(AcquiredInChild("Orvane")) << runtime;
    }
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    qputenv("TMPDIR", oldTmp);
    qputenv("HOME", oldHome);
    qputenv("XDG_CACHE_HOME", oldCache);
}

} // namespace
