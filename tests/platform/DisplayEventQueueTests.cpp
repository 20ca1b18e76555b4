#include "platform/DisplayEventQueue.h"
#include "standalone/VW_PluginStandaloneApp.h"
#include "support/MessagePump.h"
#include "support/RealPointer.h"

#include <gtest/gtest.h>

namespace
{
    juce::AlertWindow* shownWarning()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i));
                alert != nullptr && alert->getName() == VW_PluginStandaloneApp::anotherInstanceTitle && alert->isShowing())
                return alert;

        return nullptr;
    }
}

/** The program's warning alone on a display without a window manager, where nothing else moves:
    the click's events reach the program while it waits for the display's answer to a call of
    its own (here a focus check, as the framework makes many times a second), and are read
    along with that answer, so that the connection has nothing more to be read.
*/
TEST (DisplayEventQueue, AClickReadAlongWithAnotherAnswerClosesTheWarningAtOnce)
{
    ASSERT_TRUE (RealPointer::isAvailable());
    const DisplayEventQueue queue;

    // Makes this process a standalone program in the framework's eyes, as the program is.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    auto app = std::make_unique<VW_PluginStandaloneApp>();
    app->anotherInstanceStarted ({});
    juce::Component::SafePointer<juce::AlertWindow> alert;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (alert = shownWarning()) != nullptr; }));

    juce::TextButton* ok = nullptr;

    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            ok = button;

    ASSERT_NE (ok, nullptr);

    RealPointer::clickEmbedded (*ok, ok->getLocalBounds().getCentre());
    alert->getPeer()->isFocused();

    // A person's hand rests after the click: nothing else reaches the program.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return alert == nullptr; })) << "the warning needed a second click";

    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpMessagesUntil ([&] { return alert == nullptr; });
    app.reset();
    juce::JUCEApplicationBase::createInstance = nullptr;
}
