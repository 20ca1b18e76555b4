#pragma once

#include "support/DesktopNotices.h"
#include "support/LocalTestService.h"
#include "support/MessagePump.h"
#include "ui/StyleSheet.h"
#include "web/API_Adaptor.h"
#include "web/ServiceAddresses.h"

#include <gtest/gtest.h>

/** A scripted reply of the given JSON text. */
inline LocalTestService::Script replyWith (const std::string& json)
{
    LocalTestService::Script s;
    s.body = json;
    s.contentType = "application/json";
    return s;
}

/** A fresh local test service as the web client's service address, an empty user data tree, and
    the program's look for the notices that requests show. */
class WebTest : public ::testing::Test
{
protected:
    WebTest()
    {
        service.activate();
        API_Adaptor::userData = juce::ValueTree ("userData");
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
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

    ~WebTest() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        API_Adaptor::userData = juce::ValueTree ("userData");
    }

    void TearDown() override { takeNotices (2 * DisplayWindow::tickMilliseconds); }

    /** The texts of the notices that requests showed: waits until one reaches the desktop (or
        the bound passes, for checks that none is shown), then closes them all. */
    static juce::StringArray takeNotices (int boundMs = 1000)
    {
        if (pumpMessagesUntil ([] { return ! noticesShownSinceMark().isEmpty(); }, boundMs))
            pumpMessagesFor (2 * DisplayWindow::tickMilliseconds); // a second notice of the same request

        const auto texts = noticesShownSinceMark();
        closeNoticesOnDesktop();
        return texts;
    }

    /** The same, as one text ("a | b"; empty when none was shown). */
    static juce::String noticesShown (int boundMs = 1000) { return takeNotices (boundMs).joinIntoString (" | "); }

    static juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

    juce::URL serviceUrl (const juce::String& path) const { return juce::URL (service.getAddress() + path); }

    static juce::uint32 millisecondsSince (juce::uint32 start) { return juce::Time::getMillisecondCounter() - start; }

    StyleSheet look;
    LocalTestService service;
};
