#pragma once

#include "core/FolderLayout.h"
#include "core/MySharedData.h"
#include "support/DesktopNotices.h"
#include "support/FakeSystemClock.h"
#include "support/LocalTestService.h"
#include "support/MessagePump.h"
#include "ui/VW_FileBrowserDialog.h"
#include "ui/support/PixelTesting.h"
#include "web/API_Adaptor.h"

// After the product's headers: it uses the JUCE modules they bring in.
#include "support/UserFolders.h"

#include <string>

/** The account screens' world: the shared data with its user data as the web client's, the
    local test service as the service and marketplace, an empty HOME and a clock long past the
    computer's start (so the user data is saved). Nobody is signed in until signIn. */
class ProfileTest : public StyleSheetTest
{
protected:
    void SetUp() override
    {
        StyleSheetTest::SetUp();
        wipeUserFolders();
        sharedData->clearUserData();
        service.activate();
        API_Adaptor::userData = sharedData->userData;
    }

    void TearDown() override
    {
        closeDialogs();
        closeNoticesOnDesktop();
        sharedData->clearUserData();
        API_Adaptor::userData = juce::ValueTree ("userData");
        wipeUserFolders();
    }

    /** A signed-in user as a login leaves the user data: "id" and "userId" alike. */
    void signIn (int id = 7, const juce::String& email = "ann@example.com", const juce::String& name = "Ann")
    {
        auto userData = sharedData->userData;
        userData.setProperty ("email", email, nullptr);
        userData.setProperty ("name", name, nullptr);
        userData.setProperty ("userId", id, nullptr);
        userData.setProperty ("id", id, nullptr);
    }

    /** Waits until a choice in the file dialog has been taken: the dialog closed, or a notice
        says why not. */
    static bool choiceTaken (VW_FileBrowserDialog& dialog)
    {
        const juce::Component::SafePointer<VW_FileBrowserDialog> safe (&dialog);
        return pumpMessagesUntil ([&] { return safe == nullptr || ! safe->isVisible() || ! noticesShownSinceMark().isEmpty(); });
    }

    /** Waits until count requests to path arrived, pumping the message loop meanwhile. */
    bool requestsArrive (const std::string& path, size_t count)
    {
        return pumpMessagesUntil ([&] { return service.requestsTo (path).size() >= count; });
    }

    /** The notices shown so far (waiting for one up to the bound), then closes them. */
    static juce::StringArray takeNotices (int boundMs = 1000)
    {
        pumpMessagesUntil ([] { return ! noticesShownSinceMark().isEmpty(); }, boundMs);
        const auto texts = noticesShownSinceMark();
        closeNoticesOnDesktop();
        return texts;
    }

    static juce::Array<VW_FileBrowserDialog*> dialogsOnDesktop()
    {
        juce::Array<VW_FileBrowserDialog*> found;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* dialog = dynamic_cast<VW_FileBrowserDialog*> (desktop.getComponent (i)))
                found.add (dialog);

        return found;
    }

    static void closeDialogs()
    {
        for (auto* dialog : dialogsOnDesktop())
            delete dialog;
    }

    /** Leaves a text field as losing the keyboard focus does; its listeners hear it from the
        message loop. */
    static void leaveField (juce::TextEditor& field)
    {
        static_cast<juce::Component&> (field).focusLost (juce::Component::focusChangedDirectly);
        pumpMessagesFor (50);
    }

    static juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

    FakeSystemClock clock;
    juce::SharedResourcePointer<MySharedData> sharedData;
    LocalTestService service;
};

/** Where the service takes a profile's edits. */
inline constexpr const char* setUserInfoPath = "/registration/set_user_info/";

/** Encoded picture bytes. */
inline std::string encoded (const juce::Image& image, juce::ImageFileFormat&& format)
{
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return { static_cast<const char*> (out.getData()), out.getDataSize() };
}

inline void writeFileBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    file.create();
    file.appendData (bytes.data(), bytes.size());
}
