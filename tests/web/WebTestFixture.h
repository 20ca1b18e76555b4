#pragma once

#include "support/LocalTestService.h"
#include "support/MessagePump.h"
#include "web/API_Adaptor.h"
#include "web/ServiceAddresses.h"

#include <gtest/gtest.h>

/** A fresh local test service as the web client's service address, and an empty user data tree. */
class WebTest : public ::testing::Test
{
protected:
    WebTest()
    {
        service.activate();
        API_Adaptor::userData = juce::ValueTree ("userData");
    }

    void SetUp() override
    {
        // Every test of the program shares one HOME, so each starts by emptying it; never a
        // real one (tests/support/run-test makes a fresh temporary HOME).
        ASSERT_TRUE (home().getFileName().startsWith ("padmira-home.")) << "run the tests through tests/support/run-test";

        for (const auto& f : home().findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
            f.deleteRecursively();

        home().getChildFile (".config").deleteRecursively();
    }

    ~WebTest() override { API_Adaptor::userData = juce::ValueTree ("userData"); }

    static juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

    juce::URL serviceUrl (const juce::String& path) const { return juce::URL (service.getAddress() + path); }

    static juce::uint32 millisecondsSince (juce::uint32 start) { return juce::Time::getMillisecondCounter() - start; }

    LocalTestService service;
};
