// A second program on the test's library, as the standalone program and a plug-in in a host
// share one: it loads the library, adds its own files and their folder, buys some and deletes
// some stored entries, says it is ready, and saves the library as it ends once it is told to go.
//
// library_peer <name> <first stored entry to delete> <count to delete> <ready file> <go file>

#include "core/FolderLayout.h"
#include "library/LibraryManager.h"
#include "library/LibraryTesting.h"
#include "support/MessagePump.h"
#include "support/PeerProgram.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    constexpr int added = 20, bought = 5, goBoundMs = 120000;

    /** What went wrong, or nothing. */
    juce::String run (const juce::StringArray& args)
    {
        const auto name = args[1];
        const auto firstDeleted = args[2].getIntValue(), numDeleted = args[3].getIntValue();
        const juce::File ready (args[4]), go (args[5]);

        auto library = std::make_unique<LibraryManager>();

        if (! pumpMessagesUntil ([&] { return ! library->isLoading(); }))
            return "the library did not load";

        for (int i = 0; i < added; ++i)
        {
            const auto file = LibraryTesting::writeWav (userBaseFolder.getChildFile ("Music/" + name + "/own " + juce::String (i) + ".wav"), 8000, 800);

            if (! library->addAudioFile (file.getFullPathName(), false).isValid())
                return "not added: " + file.getFullPathName();
        }

        library->userFolders.add (userBaseFolder.getChildFile ("Music/" + name));

        // What a finished purchase leaves: the download's entry with its store id and address.
        for (int i = 0; i < bought; ++i)
        {
            const auto file = LibraryTesting::writeWav (downloadsFolder.getChildFile (name + " bought " + juce::String (i) + ".wav"), 8000, 800);
            auto entry = library->addAudioFile (file.getFullPathName(), false);

            if (! entry.isValid())
                return "not bought: " + file.getFullPathName();

            entry.setProperty ("id", 1000 + i, nullptr);
            entry.setProperty ("onlineLocation", "http://127.0.0.1/" + name + "/" + juce::String (i) + ".wav", nullptr);
        }

        for (int i = firstDeleted; i < firstDeleted + numDeleted; ++i)
        {
            const auto entry = library->findItemByFile (downloadsFolder.getChildFile ("stored " + juce::String (i) + ".wav").getFullPathName());

            if (! entry.isValid())
                return "no stored entry " + juce::String (i);

            library->deleteItem (entry);
        }

        if (! ready.create())
            return "not ready";

        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) goBoundMs;

        while (! go.exists() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (1);

        library.reset();
        return go.exists() ? juce::String() : "never told to go";
    }
}

int main (int argc, char* argv[])
{
    return PeerProgram::peerMain (argc, argv, 6, 4, run);
}
