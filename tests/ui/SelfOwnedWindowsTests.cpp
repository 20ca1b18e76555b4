#include "platform/MessageThread.h"
#include "support/DesktopNotices.h"
#include "support/MessagePump.h"
#include "ui/ColorShifter.h"
#include "ui/Screen.h"
#include "ui/SelfOwnedWindows.h"
#include "ui/VW_FileBrowserDialog.h"
#include "ui/support/PixelTesting.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <thread>

namespace
{
    /** One window of each kind that owns itself, as a plug-in leaves them when its last instance
        goes: a notice fading on the desktop, a page overlay, a colour page whose editor has gone
        and a file dialog. Their own timers are stopped, so none goes by itself here, however slow
        the machine: the notice is put on the desktop by hand, where its fade runs on. */
    struct OpenWindows
    {
        OpenWindows()
        {
            notice = new DisplayWindow ("A notice of the plug-in");
            notice->stopTimer();
            notice->timerCallback();

            overlay = new Screen (new juce::Component());
            colourPage = new ColorShifter (juce::Colours::teal);
            colourPage->stopTimer();

            auto* browser = new juce::FileBrowserComponent (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, {}, nullptr, nullptr);
            dialog = new VW_FileBrowserDialog ("Picture", "Choose a picture", browser);
            dialog->setSize (400, 300);
            dialog->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        }

        std::vector<std::pair<const char*, juce::Component*>> windows() const
        {
            return { { "notice", notice.getComponent() },
                     { "page overlay", overlay.getComponent() },
                     { "colour page", colourPage.getComponent() },
                     { "file dialog", dialog.getComponent() } };
        }

        juce::StringArray stillThere() const
        {
            juce::StringArray names;

            for (const auto& [name, window] : windows())
                if (window != nullptr)
                    names.add (name);

            return names;
        }

        void deleteAll()
        {
            for (const auto& named : windows())
                delete named.second;
        }

        juce::Component::SafePointer<DisplayWindow> notice;
        juce::Component::SafePointer<Screen> overlay;
        juce::Component::SafePointer<ColorShifter> colourPage;
        juce::Component::SafePointer<VW_FileBrowserDialog> dialog;
    };

    const juce::StringArray allWindows { "notice", "page overlay", "colour page", "file dialog" };
} // namespace

// The module is a plug-in's, as its client sets it up, for each test; a user begun outside one
// afterwards lets later tests show their windows again.
class SelfOwnedWindowsTest : public StyleSheetTest
{
protected:
    void SetUp() override
    {
        StyleSheetTest::SetUp();
        loadedAs (juce::AudioProcessor::wrapperType_VST3);
    }

    void TearDown() override
    {
        loadedAs (juce::AudioProcessor::wrapperType_Undefined);
        const SelfOwnedWindows::User reopening;
        closeNoticesOnDesktop();
    }

    static void loadedAs (juce::AudioProcessor::WrapperType type)
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = type;
    }
};

// A plug-in's windows that own themselves go with the last of its instances and editors, on the
// message thread or on a thread that holds it; one that could not hold it (the message thread
// waits for it) touches none of them, and the message thread deletes them once it goes on.
// While another instance or editor is there, they stay.
TEST_F (SelfOwnedWindowsTest, APlugInsWindowsGoWithItsLastInstanceOrEditorOnItsMessageThread)
{
    enum class Ending
    {
        onTheMessageThread,
        holdingIt,
        withoutHoldingIt
    };

    for (const auto& [name, ending] : { std::pair { "on the message thread", Ending::onTheMessageThread },
                                        std::pair { "on a thread that holds the message thread", Ending::holdingIt },
                                        std::pair { "on a thread that could not hold it", Ending::withoutHoldingIt } })
    {
        SCOPED_TRACE (name);
        auto instance = std::make_unique<SelfOwnedWindows::User>();
        auto editor = std::make_unique<SelfOwnedWindows::User>();
        OpenWindows windows;
        ASSERT_EQ (windows.stillThere(), allWindows);
        ASSERT_TRUE (windows.notice->isOnDesktop());

        instance = nullptr;
        pumpMessagesFor (50);
        EXPECT_EQ (windows.stillThere(), allWindows) << "an editor is still there";

        switch (ending)
        {
            case Ending::onTheMessageThread:
                editor = nullptr;
                break;
            case Ending::holdingIt:
                finishesWithin (
                    10000, [&] { editor = nullptr; }, "ending the last user on a thread that holds the message thread");
                break;
            case Ending::withoutHoldingIt:
                std::thread ([&] { editor->end (false); }).join();
                EXPECT_EQ (windows.stillThere(), allWindows) << "touched off the message thread";
                break;
        }

        EXPECT_TRUE (pumpMessagesUntil ([&] { return windows.stillThere().isEmpty(); })) << windows.stillThere().joinIntoString (", ");
        windows.deleteAll();
    }
}

// Once a plug-in's last instance has gone, a notice asked for (a file its shared data could not
// write, told as it goes) has nothing to be shown for: it is not shown, and the framework's
// shut-down finds it hidden and idle. The next instance shows its notices again.
TEST_F (SelfOwnedWindowsTest, ANoticeAfterThePlugInsLastInstanceIsNotShownUntilAnotherBegins)
{
    {
        const SelfOwnedWindows::User instance;
    }

    const auto shownBefore = DisplayWindow::getNumShown();
    auto* late = new DisplayWindow ("After the last instance");
    const juce::Component::SafePointer<DisplayWindow> watch (late);
    pumpMessagesFor (200);
    EXPECT_FALSE (late->isVisible());
    EXPECT_FALSE (late->isOnDesktop());
    EXPECT_FALSE (late->isTimerRunning());
    EXPECT_EQ (DisplayWindow::getNumShown(), shownBefore);
    delete watch.getComponent();

    const SelfOwnedWindows::User next;
    showMessage ("For the next instance");
    EXPECT_TRUE (pumpMessagesUntil ([] { return noticesShownSinceMark().contains ("For the next instance"); }));
}

// The standalone program, and a program that is no plug-in, keep the framework's order: their
// windows that own themselves stay after the last instance and editor, until the message thread
// shuts the framework down.
TEST_F (SelfOwnedWindowsTest, OutsideAPlugInTheWindowsWaitForTheFrameworksShutDown)
{
    for (const auto type : { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_Undefined })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (type));
        loadedAs (type);
        auto instance = std::make_unique<SelfOwnedWindows::User>();
        OpenWindows windows;

        instance = nullptr;
        pumpMessagesFor (100);
        EXPECT_EQ (windows.stillThere(), allWindows);

        markNotices();
        showMessage ("After the last one");
        EXPECT_TRUE (pumpMessagesUntil ([] { return noticesShownSinceMark().contains ("After the last one"); }));
        windows.deleteAll();
        closeNoticesOnDesktop();
    }
}
