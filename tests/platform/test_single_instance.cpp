#include "platform/SingleInstance.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <future>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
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

int OpenDescriptors()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

// Another process of the user's opens 200 connections and never sends a line. Each is dropped within
// seconds, no more than a few are held meanwhile, and a later copy asking at the height of the flood
// is still heard.
TEST_F(SingleInstance, AFloodOfIdleConnectionsIsDroppedAndALaterCopyIsHeard)
{
    FirstCopyChannel channel(QStringLiteral("Orvane"));
    ASSERT_TRUE(channel.Listening());
    int shown = 0;
    QObject::connect(&channel, &FirstCopyChannel::ShowRequested, [&shown] { ++shown; });
    const int idle = OpenDescriptors();
    const QByteArray path = QFile::encodeName(runtime_.File("Orvane.sock"));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t flood = ::fork();
    ASSERT_GE(flood, 0);
    if (flood == 0) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), std::min<size_t>(path.size(), sizeof address.sun_path - 1));
        for (int i = 0; i < 200; ++i) {
            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            ::connect(s, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        }
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    ::fcntl(ready[0], F_SETFL, O_NONBLOCK);
    std::future<bool> asked = std::async(std::launch::async, [] { return AskFirstCopyToShow(QStringLiteral("Orvane"), 5000); });
    char byte = 0;
    const bool flooded = ovtest::WaitUntil([&] { return ::read(ready[0], &byte, 1) == 1; }, 30000);
    const bool heard = ovtest::WaitUntil([&] { return shown == 1; }, 10000);
    const bool dropped = ovtest::WaitUntil([&] { return OpenDescriptors() <= idle + 4; }, 10000);
    ::kill(flood, SIGKILL);
    ::waitpid(flood, nullptr, 0);
    ::close(ready[0]);
    EXPECT_TRUE(flooded) << "the flood could not connect 200 times";
    EXPECT_TRUE(asked.get()) << "the later copy could not send its line";
    EXPECT_TRUE(heard) << "the later copy was not heard";
    EXPECT_TRUE(dropped) << OpenDescriptors() - idle << " descriptors beyond the idle count";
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
