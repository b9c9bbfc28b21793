// The owner of background threads: its stop reaches every thread it started, and its bounded wait
// says whether they all ended.

#include "platform/BackgroundWork.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace ov;

namespace {

// Runs until told to stop, as a transfer that stalls until it is halted.
class StallingThread : public QThread {
public:
    std::atomic<bool> halted{false};

private:
    void run() override
    {
        while (!halted)
            msleep(5);
    }
};

TEST(BackgroundWork, StopReachesEveryThreadAndTheWaitSaysWhetherTheyEnded)
{
    BackgroundWork work;
    EXPECT_TRUE(work.WaitAll(0)); // nothing started: nothing to wait for
    StallingThread first, second;
    work.Start(&first, [&first] { first.halted = true; });
    work.Start(&second, [&second] { second.halted = true; });
    EXPECT_TRUE(work.AnyRunning());
    EXPECT_FALSE(work.WaitAll(50)) << "a stalled thread that was not asked to stop is still running";
    work.StopAll();
    EXPECT_TRUE(work.WaitAll(30000));
    EXPECT_FALSE(work.AnyRunning());
    EXPECT_TRUE(first.isFinished() && second.isFinished());
}

TEST(BackgroundWork, AThreadGoneBeforeTheStopIsSkipped)
{
    BackgroundWork work;
    auto *gone = new StallingThread;
    work.Start(gone, [gone] { gone->halted = true; }); // must not be called once the thread is gone
    gone->halted = true;
    gone->wait();
    delete gone;
    StallingThread running;
    work.Start(&running, [&running] { running.halted = true; }); // starts as usual after an end
    work.StopAll();
    EXPECT_TRUE(work.WaitAll(30000));
    EXPECT_TRUE(running.isFinished());
}

} // namespace
