// A second program on the test's library, as the standalone program and a plug-in in a host
// share one: it loads the library, makes the changes it is told, says it is ready, and saves the
// library as it ends once it is told to go.
//
// library_peer <ready file> <go file> <change>...    (each change's arguments URL-escaped)
//   round <name> <first stored entry to delete> <count to delete>
//       adds its own files and their folder, buys some downloads, deletes stored entries
//   preset+ <pack> <name> <asset id, or 0 for none>     preset- <name>
//   bought <preset name>                                 (as a finished purchase marks it)
//   presetRename <name> <new name>
//   pack+ <name>     pack- <name>     packBought <name> <id>
//   sample+ <file name>     sample- <file name>     sampleTitle <file name> <title>
//   sampleBought <file name> <id>                        (files in the downloads folder)
//   folder+ <folder name>     folder- <folder name>      (folders below the user's "Music")
//   track+ <file name>                                   (a minute long, in the downloads folder)
//   stopAt <library file name> <step>                    (SaveStep; stopped, it makes <ready>.stopped)

#include "core/FolderLayout.h"
#include "library/LibraryManager.h"
#include "library/LibraryTesting.h"
#include "support/MessagePump.h"
#include "support/PeerProgram.h"
#include "support/SaveStep.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace
{
    constexpr int added = 20, bought = 5, goBoundMs = 120000;
    constexpr const char* pluginName = "VW Padmira";

    juce::String playRound (LibraryManager& library, const juce::String& name, int firstDeleted, int numDeleted)
    {
        for (int i = 0; i < added; ++i)
        {
            const auto file = LibraryTesting::writeWav (userBaseFolder.getChildFile ("Music/" + name + "/own " + juce::String (i) + ".wav"), 8000, 800);

            if (! library.addAudioFile (file.getFullPathName(), false).isValid())
                return "not added: " + file.getFullPathName();
        }

        library.userFolders.add (userBaseFolder.getChildFile ("Music/" + name));

        // What a finished purchase leaves: the download's entry with its store id and address.
        for (int i = 0; i < bought; ++i)
        {
            const auto file = LibraryTesting::writeWav (downloadsFolder.getChildFile (name + " bought " + juce::String (i) + ".wav"), 8000, 800);
            auto entry = library.addAudioFile (file.getFullPathName(), false);

            if (! entry.isValid())
                return "not bought: " + file.getFullPathName();

            entry.setProperty ("id", 1000 + i, nullptr);
            entry.setProperty ("onlineLocation", "http://127.0.0.1/" + name + "/" + juce::String (i) + ".wav", nullptr);
        }

        for (int i = firstDeleted; i < firstDeleted + numDeleted; ++i)
        {
            const auto entry = library.findItemByFile (downloadsFolder.getChildFile ("stored " + juce::String (i) + ".wav").getFullPathName());

            if (! entry.isValid())
                return "no stored entry " + juce::String (i);

            library.deleteItem (entry);
        }

        return {};
    }

    juce::ValueTree presetEntry (const juce::String& pack, const juce::String& name, int assetId)
    {
        juce::ValueTree entry ("Preset");
        entry.setProperty ("name", name, nullptr).setProperty ("preset_name", name, nullptr).setProperty ("pack", pack, nullptr);
        entry.setProperty ("path", presetsFolder.getChildFile (pluginName).getChildFile (pack).getChildFile (name + ".fx").getFullPathName(), nullptr);

        if (assetId > 0)
            entry.appendChild (juce::ValueTree ("asset").setProperty ("id", assetId, nullptr), nullptr);

        return entry;
    }

    /** Makes the change that starts at args[i] and moves i past it; what went wrong, or nothing. */
    juce::String change (LibraryManager& library, const juce::StringArray& args, int& i)
    {
        // Each change's count of arguments, and the stored entry it needs: a preset, a pack, a
        // sample or none.
        struct Kind
        {
            int arguments;
            char needs;
        };

        static const std::map<juce::String, Kind> kinds {
            { "round", { 3, ' ' } },
            { "preset+", { 3, ' ' } },
            { "preset-", { 1, 'p' } },
            { "bought", { 1, 'p' } },
            { "presetRename", { 2, 'p' } },
            { "pack+", { 1, ' ' } },
            { "pack-", { 1, 'k' } },
            { "packBought", { 2, 'k' } },
            { "sample+", { 1, ' ' } },
            { "sample-", { 1, 's' } },
            { "sampleTitle", { 2, 's' } },
            { "sampleBought", { 2, 's' } },
            { "folder+", { 1, ' ' } },
            { "folder-", { 1, ' ' } },
            { "track+", { 1, ' ' } },
            { "stopAt", { 2, ' ' } },
        };

        const auto what = args[i];
        const auto kind = kinds.find (what);

        if (kind == kinds.end() || i + 1 + kind->second.arguments > args.size())
            return "no such change: " + what;

        juce::StringArray a;

        for (int n = 1; n <= kind->second.arguments; ++n)
            a.add (juce::URL::removeEscapeChars (args[i + n]));

        i += 1 + kind->second.arguments;

        auto presets = library.presetsTree.getOrCreateChildWithName (pluginName, nullptr);
        auto packs = library.packsTree.getOrCreateChildWithName (pluginName, nullptr);
        const auto sampleFile = downloadsFolder.getChildFile (a[0]);
        const auto folder = userBaseFolder.getChildFile ("Music").getChildFile (a[0]);
        auto preset = presets.getChildWithProperty ("name", a[0]);
        auto packEntry = packs.getChildWithName (a[0]);
        auto sample = library.findItemByFile (sampleFile.getFullPathName());

        if (const auto needed = kind->second.needs == 'p' ? preset : kind->second.needs == 'k' ? packEntry
                                                                                               : sample;
            kind->second.needs != ' ' && ! needed.isValid())
            return "no entry " + a[0];

        if (what == "round")
            return playRound (library, a[0], a[1].getIntValue(), a[2].getIntValue());

        if (what == "preset+")
            presets.appendChild (presetEntry (a[0], a[1], a[2].getIntValue()), nullptr);
        else if (what == "preset-")
            presets.removeChild (preset, nullptr);
        else if (what == "bought")
            preset.setProperty ("owned", true, nullptr);
        else if (what == "presetRename")
            for (const auto key : { "name", "preset_name", "path" })
                preset.setProperty (key, presetEntry (preset["pack"].toString(), a[1], 0)[key], nullptr);
        else if (what == "pack+")
            packs.appendChild (juce::ValueTree (a[0]).setProperty ("name", a[0], nullptr), nullptr);
        else if (what == "pack-")
            packs.removeChild (packEntry, nullptr);
        else if (what == "packBought")
            packEntry.setProperty ("id", a[1].getIntValue(), nullptr).setProperty ("owned", true, nullptr);
        else if (what == "sample+" && ! library.addAudioFile (LibraryTesting::writeWav (sampleFile, 8000, 800).getFullPathName(), false).isValid())
            return "not added: " + a[0];
        else if (what == "sample-")
            library.samplesTree.removeChild (sample, nullptr);
        else if (what == "sampleTitle")
            sample.setProperty ("title", a[1], nullptr);
        else if (what == "sampleBought")
            sample.setProperty ("id", a[1].getIntValue(), nullptr);
        else if (what == "folder+" && folder.createDirectory())
            library.userFolders.add (folder);
        else if (what == "folder-")
            library.userFolders.removeAllInstancesOf (folder);
        else if (what == "track+" && ! library.addAudioFile (LibraryTesting::writeWav (sampleFile, 1000, 61000).getFullPathName(), false).hasType ("Track"))
            return "no track: " + a[0];
        else if (what == "stopAt")
            SaveStep::stopAt (a[0], a[1], juce::File (args[1] + ".stopped"));

        return {};
    }

    /** What went wrong, or nothing. */
    juce::String run (const juce::StringArray& args)
    {
        const juce::File ready (args[1]), go (args[2]);
        auto library = std::make_unique<LibraryManager>();

        // A library of a million samples loads for a minute with two more on two cores.
        if (! pumpMessagesUntil ([&] { return ! library->isLoading(); }, PeerProgram::boundMilliseconds))
            return "the library did not load";

        for (int i = 3; i < args.size();)
            if (const auto error = change (*library, args, i); error.isNotEmpty())
                return error;

        if (! ready.create())
            return "not ready";

        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) goBoundMs;

        while (! go.exists() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (1);

        SaveStep::arm();
        library.reset();
        return go.exists() ? juce::String() : "never told to go";
    }
}

int main (int argc, char* argv[])
{
    return PeerProgram::peerMain (argc, argv, 3, 1, run);
}
