/*
 * Times a complete plug-in folder scan driven through the plug-in list window, as a user would run
 * it. Before anything starts, the settings file gets the service addresses pointed at a dead local
 * address. PluginFolder then builds n entries in a temporary folder. Each pass clears the known
 * and blacklisted plug-ins, opens the window, aims its scanner at that folder and pumps messages
 * until the scan ends. Meanwhile a ResponsivenessProbe records the longest stall of the message
 * thread. Each pass then closes any alert windows and the panel.
 */
#include "core/MySharedData.h"
#include "library/VW_PluginListPanel.h"
#include "library/VW_PluginListPanel_Scanner.h"
#include "support/LocalTestService.h"
#include "support/MessagePump.h"
#include "web/ServiceAddresses.h"

#include <benchmark/benchmark.h>

namespace
{
    /** n ".vst3" entries in their own folders: bundles around a link to the built module (a copy
        of its 90 MB each would fill the disk), every fourth one a bundle that holds no module.
    */
    class PluginFolder
    {
    public:
        // Entry i gets sub-folder "i". Every i with i % 4 == 3 holds an empty Broken.vst3, so 200
        // entries give 50 with no module and 150 linked to the built bundle.
        explicit PluginFolder (int count)
        {
            const juce::File bundle { PADMIRA_VST3_BUNDLE };

            for (int i = 0; i < count; ++i)
            {
                const auto sub = root.getChildFile (juce::String (i));

                if (i % 4 == 3)
                    sub.getChildFile ("Broken.vst3").createDirectory();
                else
                    linkModule (bundle, sub.getChildFile (bundle.getFileName()));
            }
        }

        ~PluginFolder() { root.deleteRecursively(); }

        // Recreates the bundle's directory layout under copy and puts a symbolic link at each
        // file's relative path. Directories are created, not linked, and an existing link at the
        // target is replaced.
        static void linkModule (const juce::File& bundle, const juce::File& copy)
        {
            for (const auto& entry : juce::RangedDirectoryIterator (bundle, true, "*", juce::File::findFiles))
            {
                const auto target = copy.getChildFile (entry.getFile().getRelativePathFrom (bundle));
                target.getParentDirectory().createDirectory();
                entry.getFile().createSymbolicLink (target, true);
            }
        }

        // A fresh name, so leftovers of an earlier run are not reused; the destructor deletes it
        // all.
        const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getNonexistentChildFile ("padmira plug-in scan", "");
    };

    /** The longest gap between the 10 ms ticks of a timer on the message thread: how long the
        window could not answer.
    */
    struct ResponsivenessProbe : private juce::Timer
    {
        ResponsivenessProbe() { startTimer (10); }
        ~ResponsivenessProbe() override { stopTimer(); }

        // Each tick compares with the previous one, so a blocked message thread shows as one long
        // gap.
        void timerCallback() override
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();
            longestGap = juce::jmax (longestGap, now - last);
            last = now;
        }

        // Starts at construction, so the first gap includes any delay before the first tick.
        double last = juce::Time::getMillisecondCounterHiRes();
        double longestGap = 0.0;
    };

    // Runs the command, then searches the desktop's components from the highest index down and
    // returns the first plug-in list panel. Returns nullptr if none is showing.
    VW_PluginListPanel* openPanel (MySharedData& shared)
    {
        shared.perform (juce::ApplicationCommandTarget::InvocationInfo (MySharedData::managePluginsCommand));

        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* panel = dynamic_cast<VW_PluginListPanel*> (juce::Desktop::getInstance().getComponent (i)))
                return panel;

        return nullptr;
    }

    /** A whole scan through the plug-in list window: chooser, ticks, summary. */
    void pluginFolderScan (benchmark::State& state)
    {
        // Hosted copies of the plug-in must not reach any web service.
        juce::PropertiesFile::Options options;
        // The settings are saved before the SharedResourcePointer below creates the shared data.
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile settings (MySharedData::settingsFileLocation(), options);

        for (const auto* key : { ServiceAddresses::serviceAddressKey, ServiceAddresses::marketplaceAddressKey, ServiceAddresses::siteAddressKey })
            settings.setValue (key, LocalTestService::deadAddress());

        settings.save();

        const PluginFolder folder ((int) state.range (0));
        // Kept for the whole benchmark, so every pass reuses one shared instance.
        juce::SharedResourcePointer<MySharedData> shared;
        double longestGap = 0.0;

        for (auto _ : state)
        {
            state.PauseTiming();
            // Starts each pass from empty lists, so the counters below count only that pass's
            // scan.
            shared->getKnownPlugins().clear();
            shared->getKnownPlugins().clearBlacklistedFiles();
            auto* panel = openPanel (*shared);

            if (panel == nullptr)
            {
                state.SkipWithError ("no plug-in list window");
                break;
            }

            // The scan may close the panel itself; the wait and the final delete check through
            // this pointer.
            juce::Component::SafePointer<VW_PluginListPanel> safe (panel);
            panel->scanFormat (*shared->formatManager.getFormat (0));
            panel->getCurrentScanner()->getFolderList().setPath (juce::FileSearchPath (folder.root.getFullPathName()));
            state.ResumeTiming();

            ResponsivenessProbe probe;
            panel->getCurrentScanner()->startScan();
            // Waits until the window is gone or has no scanner, for at most 600000 ms.
            pumpMessagesUntil ([&] { return safe == nullptr || safe->getCurrentScanner() == nullptr; }, 600000);
            // The probe only ticks while messages are pumped, which is exactly during this wait.
            longestGap = juce::jmax (longestGap, probe.longestGap);

            state.PauseTiming();
            state.counters["plugins"] = (double) shared->getKnownPlugins().getNumTypes();
            state.counters["failed"] = (double) shared->getKnownPlugins().getBlacklistedFiles().size();

            // Closes the summary and any other alert left modal, so none stays up into the next
            // pass.
            for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
                if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                    alert->exitModalState (0);

            // If the panel already deleted itself, getComponent gives nullptr and this does
            // nothing.
            delete safe.getComponent();
            // Lets pending messages from the closed windows run before the next pass opens a new
            // panel.
            pumpMessagesFor (20);
            state.ResumeTiming();
        }

        state.counters["longest_ui_gap_ms"] = longestGap;
    }
} // namespace

// One pass over 200 entries, timed in wall-clock milliseconds.
BENCHMARK (pluginFolderScan)->Arg (200)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
