#include "ui/SelfOwnedWindows.h"
#include "platform/MessageThread.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>
#include <utility>

namespace
{
    using Windows = juce::Array<juce::Component::SafePointer<juce::Component>>;

    struct Registry
    {
        std::mutex lock;
        int users = 0;

        // The last user of a plug-in has ended, and no other has begun since.
        bool ended = false;
        Windows windows;
    };

    Registry& registry()
    {
        static Registry shared;
        return shared;
    }

    /** The module is a plug-in's: its framework shuts down as the host lets go of it. */
    bool isPlugIn()
    {
        const auto type = juce::PluginHostType::getPluginLoadedAs();
        return type != juce::AudioProcessor::wrapperType_Undefined && type != juce::AudioProcessor::wrapperType_Standalone;
    }

    // The newest first, as the framework's shut-down deletes them; one that faded or closed by
    // itself, or went with another, is null.
    void deleteWindows (const Windows& windows)
    {
        for (int i = windows.size(); --i >= 0;)
            delete windows.getReference (i).getComponent();
    }
} // namespace

bool SelfOwnedWindows::add (juce::Component& window)
{
    auto& shared = registry();
    const std::lock_guard<std::mutex> guard (shared.lock);

    if (shared.ended)
        return false;

    shared.windows.removeIf ([] (const auto& kept) { return kept == nullptr; });
    shared.windows.add (&window);
    return true;
}

SelfOwnedWindows::User::User()
{
    auto& shared = registry();
    const std::lock_guard<std::mutex> guard (shared.lock);
    ++shared.users;
    shared.ended = false;
}

SelfOwnedWindows::User::~User()
{
    if (! ended)
    {
        const MessageThread::Hold held;
        end (held.isHeld());
    }
}

void SelfOwnedWindows::User::end (bool messageThreadIsHeld)
{
    if (std::exchange (ended, true))
        return;

    Windows ending;

    {
        auto& shared = registry();
        const std::lock_guard<std::mutex> guard (shared.lock);
        jassert (shared.users > 0);

        if (--shared.users > 0 || ! isPlugIn())
            return;

        shared.ended = true;
        ending.swapWith (shared.windows);
    }

    if (messageThreadIsHeld)
        deleteWindows (ending);
    else
        MessageThread::post ([ending] { deleteWindows (ending); });
}
