#pragma once

#include "core/MySharedData.h"
#include "support/FakeSystemClock.h"
#include "support/MessagePump.h"
#include "support/UserFolders.h"
#include "web/ServiceAddresses.h"

#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>

using SharedData = juce::SharedResourcePointer<MySharedData>;

/** Every test starts with no shared data object alive and an empty HOME, and a clock that is
    long past the computer's start; a shared data object that read address overrides from its
    settings leaves the build settings behind.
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
        ServiceAddresses::setActive (ServiceAddresses());
        wipeUserFolders();
    }

    FakeSystemClock clock;
};

/** The bytes as text, for comparing: juce::MemoryBlock's own comparison hands memcmp a null
    pointer when both blocks are empty.
*/
inline std::string asString (const juce::MemoryBlock& bytes)
{
    return bytes.isEmpty() ? std::string() : std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

