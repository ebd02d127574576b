// The window thread's one life, on steps that stand in for a driver's.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/graphics/window_thread.h"

namespace {

// What the stand-in driver's thread did, and a wake-up like a driver's pipe.
std::mutex lock;
std::condition_variable woken;
bool wakeSent = false;
std::atomic<bool> served{false};
std::atomic<bool> endSeen{false};
std::thread::id windowThreadId;

bool RefuseWindow(Reason& whyNot)
{
    whyNot = Text("the display said no");
    return false;
}

bool MakeAndShow(Reason&)
{
    windowThreadId = std::this_thread::get_id();
    ReportWindowShown();
    return true;
}

void ServeUntilAsked()
{
    served = true;
    std::unique_lock<std::mutex> held(lock);
    woken.wait(held, [] { return wakeSent; });
    endSeen = WindowThreadAskedToEnd();
}

void Wake()
{
    std::lock_guard<std::mutex> held(lock);
    wakeSent = true;
    woken.notify_all();
}

void ServeNothing() {}

TEST(WindowThread, AWindowThatCannotBeMadeFailsWithItsReasonAndTheThreadIsGone)
{
    Reason whyNot;
    EXPECT_FALSE(StartWindowThread({RefuseWindow, ServeNothing, Wake}, whyNot));
    EXPECT_EQ(whyNot, Reason("the display said no"));
    StopWindowThread();  // nothing left to stop
}

TEST(WindowThread, AShownWindowIsServedOnItsOwnThreadUntilTheProgramAsksItToEnd)
{
    wakeSent = false;
    served = false;
    endSeen = false;
    Reason whyNot;
    ASSERT_TRUE(StartWindowThread({MakeAndShow, ServeUntilAsked, Wake}, whyNot));
    EXPECT_EQ(whyNot.Length(), 0);
    EXPECT_NE(windowThreadId, std::this_thread::get_id());
    EXPECT_FALSE(WindowThreadAskedToEnd());
    StopWindowThread();
    EXPECT_TRUE(served);
    EXPECT_TRUE(endSeen) << "the thread was woken before the request to end was set";
    StopWindowThread();  // a second stop finds nothing to join
}

}  // namespace
