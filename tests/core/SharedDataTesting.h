#pragma once

#include "core/MySharedData.h"
#include "support/FakeSystemClock.h"
#include "support/UserFolders.h"

#include <gtest/gtest.h>

using SharedData = juce::SharedResourcePointer<MySharedData>;

/** Every test starts with no shared data object alive and an empty HOME, and a clock that is
    long past the computer's start.
*/
class SharedDataTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ (MySharedData::countLiveObjects(), 0) << "a previous test leaked a holder";
        wipeUserFolders();
    }

    void TearDown() override
    {
        EXPECT_EQ (MySharedData::countLiveObjects(), 0);
        wipeUserFolders();
    }

    FakeSystemClock clock;
};

/** Runs work on its own thread and waits for it with a bound. A thread that does not finish is
    a deadlock: the program reports it and ends, because the stuck thread cannot be joined.
*/
template <typename Work>
void finishesWithin (int milliseconds, Work&& work, const char* what)
{
    juce::WaitableEvent done;
    std::thread worker ([&] {
        work();
        done.signal();
    });

    if (! done.wait (milliseconds))
    {
        std::fprintf (stderr, "Deadlock: %s did not finish within %d ms\n", what, milliseconds);
        std::fflush (stderr);
        std::_Exit (1);
    }

    worker.join();
}
