#pragma once

#include "core/FolderLayout.h"
#include "core/MySharedData.h"
#include "support/DesktopNotices.h"
#include "support/FakeSystemClock.h"
#include "support/LocalTestService.h"
#include "support/MessagePump.h"
#include "support/UserFolders.h"
#include "ui/support/PixelTesting.h"
#include "web/API_Adaptor.h"
#include "web/ServiceAddresses.h"

#include <gtest/gtest.h>

/** A scripted reply of the given JSON text. */
inline LocalTestService::Script jsonReply (const std::string& json)
{
    LocalTestService::Script s;
    s.body = json;
    s.contentType = "application/json";
    return s;
}

/** A scripted failure of the service. */
inline LocalTestService::Script failingWith (LocalTestService::Failure failure, int status = 200)
{
    LocalTestService::Script s;
    s.failure = failure;
    s.status = status;
    return s;
}

/** The account screens' world: the product's look, an empty HOME, the local test service as the
    web service, and the shared data object whose user data the web client reads, as a processor
    would set it up. The clock is long past the computer's start, so the user data may be saved.
*/
class ScreenTest : public StyleSheetTest
{
protected:
    void SetUp() override
    {
        StyleSheetTest::SetUp();
        wipeUserFolders();

        // The shared data object sets the addresses of its settings file; the service's come after.
        sharedData = std::make_unique<juce::SharedResourcePointer<MySharedData>>();
        API_Adaptor::userData = userData();
        service.activate();
    }

    void TearDown() override
    {
        closeNoticesOnDesktop();
        API_Adaptor::userData = juce::ValueTree ("userData");
        sharedData.reset();
        ServiceAddresses::setActive (ServiceAddresses());
        wipeUserFolders();
    }

    MySharedData& shared() { return **sharedData; }
    juce::ValueTree& userData() { return shared().userData; }

    /** Pumps until a notice with the text has been shown. */
    static bool showsNotice (const juce::String& text)
    {
        return pumpMessagesUntil ([&] { return noticesShownSinceMark().contains (text); });
    }

    /** The texts of the notices shown, after waiting up to the bound for the first one. */
    static juce::StringArray takeNotices (int boundMs = 1000)
    {
        if (pumpMessagesUntil ([] { return ! noticesShownSinceMark().isEmpty(); }, boundMs))
            pumpMessagesFor (2 * DisplayWindow::tickMilliseconds);

        const auto texts = noticesShownSinceMark();
        closeNoticesOnDesktop();
        return texts;
    }

    /** The same, as one text ("a | b"; empty when none was shown). */
    static juce::String noticesShown (int boundMs = 1000) { return takeNotices (boundMs).joinIntoString (" | "); }

    /** Clicks a button as the user does and waits until its click has been handled. */
    static void click (juce::Button& button)
    {
        bool clicked = false;
        button.onClick = [&clicked] { clicked = true; };
        button.triggerClick();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return clicked; })) << button.getButtonText();
        button.onClick = nullptr;
    }

    juce::String address (const juce::String& path) const { return service.getAddress() + path; }

    FakeSystemClock clock;
    LocalTestService service;
    std::unique_ptr<juce::SharedResourcePointer<MySharedData>> sharedData;
};

/** Counts a broadcaster's change messages. */
struct ChangeCounter : public juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : source (b) { source.addChangeListener (this); }
    ~ChangeCounter() override { source.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    juce::ChangeBroadcaster& source;
    int count = 0;
};
