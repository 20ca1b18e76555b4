#include "core/HostStateTesting.h"
#include "core/UnreadFile.h"
#include "core/ValueTreeFile.h"
#include "support/DesktopNotices.h"
#include "support/MemoryLimit.h"
#include "support/SparseFile.h"
#include "support/WideTree.h"

namespace
{
    const juce::MidiMessage controller7 = juce::MidiMessage::controllerEvent (2, 7, 64);
    const juce::MidiMessage note60 = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);

    /** A MIDI-map file as an earlier run left it: the second parameter inverted and mapped to
        controller 7 on channel 2.
    */
    juce::ValueTree storedMap()
    {
        juce::ValueTree entry ("mapEntry");
        entry.setProperty ("device", "", nullptr)
            .setProperty ("type", "Control", nullptr)
            .setProperty ("channel", 2, nullptr)
            .setProperty ("number", 7, nullptr)
            .setProperty ("midiValueNormalized", 64.0, nullptr)
            .setProperty ("deviceMode", 0, nullptr)
            .setProperty ("controllerValue", 64, nullptr);

        juce::ValueTree map ("midiMap");
        map.appendChild (entry, nullptr);

        juce::ValueTree param ("Parameter1");
        param.setProperty ("inverted", true, nullptr);
        param.appendChild (map, nullptr);

        juce::ValueTree settings ("settings");
        settings.setProperty ("pluginName", MySharedData::productDisplayName, nullptr);
        settings.appendChild (param, nullptr);
        return settings;
    }

    void prepare (InternalPlugin& processor) { processor.prepareToPlay (44100.0, 512); }

    int entriesOf (const juce::ValueTree& settings, const char* paramId)
    {
        return settings.getChildWithName (paramId).getChildWithName ("midiMap").getNumChildren();
    }
}

//==============================================================================
TEST_F (HostStateTest, MidiMapFileIsReadOnceWhenPreparedAndWrittenBackWithEveryParameter)
{
    ASSERT_TRUE (ValueTreeFile::write (midiMapFile(), storedMap(), ValueTreeFile::smallFile, ValueTreeFile::Excess::refuse));

    {
        StatefulInstrument processor;
        prepare (processor);

        EXPECT_TRUE (processor.getParam (1)->isOrientationInverted());
        ASSERT_EQ (processor.getParam (1)->getNumMappings(), 1);
        EXPECT_TRUE (processor.getParam (1)->getMappings()[0].matches (controller7));
        EXPECT_EQ (processor.getParam (0)->getNumMappings(), 0);

        // Read once: a second preparation does not read the file again.
        ValueTreeFile::write (midiMapFile(), juce::ValueTree ("settings"), ValueTreeFile::smallFile, ValueTreeFile::Excess::refuse);
        prepare (processor);
        EXPECT_EQ (processor.getParam (1)->getNumMappings(), 1);

        processor.getParam (2)->setInverted (true);
        processor.getParam (0)->addMapping (MidiMapping (note60, {}));
    }

    const auto written = ValueTreeFile::read (midiMapFile(), "settings");
    ASSERT_EQ (written.status, ValueTreeFile::Status::read);
    const auto& settings = written.tree;
    EXPECT_EQ (settings["pluginName"].toString(), MySharedData::productDisplayName);

    for (int i = 0; i < StatefulInstrument::numListParams; ++i)
    {
        const auto entry = settings.getChildWithName ("Parameter" + juce::String (i));
        ASSERT_TRUE (entry.isValid()) << i;
        EXPECT_EQ ((bool) entry["inverted"], i != 0) << i;

        // No values: those belong to the host state and the presets.
        EXPECT_FALSE (entry.hasProperty ("value")) << i;
    }

    EXPECT_EQ (entriesOf (settings, "Parameter0"), 1);
    EXPECT_EQ (entriesOf (settings, "Parameter1"), 1);
    EXPECT_EQ (settings.getChildWithName ("Parameter0").getChildWithName ("midiMap").getChild (0)["type"].toString(), "NoteOn");
}

TEST_F (HostStateTest, AProcessorThatNeverReadItsMidiMapFileWritesNone)
{
    {
        StatefulInstrument processor;
        processor.saveSettingsFile();
    }

    EXPECT_FALSE (midiMapFile().exists());
}

TEST_F (HostStateTest, ClearedMappingsStayClearedInTheNextRun)
{
    {
        StatefulInstrument processor;
        prepare (processor);
        processor.getParam (0)->addMapping (MidiMapping (controller7, {}));
    }

    {
        StatefulInstrument processor;
        prepare (processor);
        ASSERT_EQ (processor.getParam (0)->getNumMappings(), 1);
        processor.getParam (0)->clearMappings();
    }

    EXPECT_EQ (entriesOf (ValueTreeFile::read (midiMapFile()).tree, "Parameter0"), 0);

    StatefulInstrument processor;
    prepare (processor);
    EXPECT_EQ (processor.getParam (0)->getNumMappings(), 0);
}

/** What stands where the map goes and is no readable map may hold the user's data: a file that
    cannot be read (damaged, or beyond the bounds of a map) is kept aside when it is read, and
    the user is told once; a folder is moved aside when the map is written. The map is written
    in its place.
*/
TEST_F (HostStateTest, WhatStandsInTheMidiMapsPlaceIsMovedAsideNeverDeleted)
{
    juce::Random random (7);
    const auto corrupt = randomBytes (random, 300);
    const auto keptAs = [] (const juce::File& aside, const juce::MemoryBlock& bytes) {
        juce::MemoryBlock kept;
        aside.loadFileAsData (kept);
        EXPECT_EQ (asString (kept), asString (bytes));
    };

    const auto widestBytes = wideTreeBytes ("settings", 200000);

    struct Case
    {
        const char* what;
        const char* asideSuffix;
        bool told;
        std::function<void()> place;
        std::function<void (const juce::File& aside)> check;
    };

    const Case cases[] {
        { "a folder with files in it", " moved aside", false,
          [] { writeBytes (midiMapFile().getChildFile ("notes").getChildFile ("mine.txt"), juce::MemoryBlock ("mine", 4)); },
          [] (const juce::File& aside) { EXPECT_EQ (aside.getChildFile ("notes").getChildFile ("mine.txt").loadFileAsString(), "mine"); } },
        { "a broken file", UnreadFile::suffix, true,
          [&] { writeBytes (midiMapFile(), corrupt); },
          [&] (const juce::File& aside) { keptAs (aside, corrupt); } },
        { "200,000 properties", UnreadFile::suffix, true,
          [&] { writeBytes (midiMapFile(), widestBytes); },
          [&] (const juce::File& aside) { keptAs (aside, widestBytes); } },
        { "six gigabytes", UnreadFile::suffix, true,
          [] { ASSERT_TRUE (makeSparseFile (midiMapFile(), sixGigabytes)); },
          [] (const juce::File& aside) { EXPECT_EQ (aside.getSize(), sixGigabytes); } },
    };

    for (const auto& c : cases)
    {
        wipeUserFolders();
        c.place();
        markNotices();

        {
            StatefulInstrument processor;

            {
                const MemoryLimit limit (MemoryLimit::oneGigabyte);
                prepare (processor);
            }

            processor.getParam (0)->addMapping (MidiMapping (controller7, {}));
        }

        const auto written = ValueTreeFile::read (midiMapFile(), "settings");
        ASSERT_EQ (written.status, ValueTreeFile::Status::read) << c.what;
        EXPECT_EQ (entriesOf (written.tree, "Parameter0"), 1) << c.what;

        const auto aside = midiMapsFolder.getChildFile (juce::String (MySharedData::productDisplayName) + c.asideSuffix);
        ASSERT_TRUE (aside.exists()) << c.what;
        c.check (aside);

        pumpMessagesFor (100);
        const auto notice = juce::String ("The MIDI maps of ") + MySharedData::productDisplayName + " could not be read and start afresh; the old file is kept as " + aside.getFileName();
        EXPECT_EQ (noticesShownSinceMark(), c.told ? juce::StringArray (notice) : juce::StringArray()) << c.what;
    }

    // A readable map is simply replaced: nothing is moved aside.
    wipeUserFolders();
    ValueTreeFile::write (midiMapFile(), storedMap(), ValueTreeFile::smallFile, ValueTreeFile::Excess::refuse);

    {
        StatefulInstrument processor;
        prepare (processor);
    }

    EXPECT_EQ (midiMapsFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

/** The restore pass reads the map when it comes before the first preparation's read. The
    learners bind to the settings on the message thread, where learning writes into them meanwhile
    (the ThreadSanitizer run checks that nothing else touches them).
*/
TEST_F (HostStateTest, TheRestorePassReadsTheMidiMapAndTheMessageThreadBindsIt)
{
    ASSERT_TRUE (ValueTreeFile::write (midiMapFile(), storedMap(), ValueTreeFile::smallFile, ValueTreeFile::Excess::refuse));

    StatefulInstrument source;
    const auto state = stateOf (source);

    StatefulInstrument processor;
    processor.prepared = true;
    processor.setStateInformation (state.getData(), (int) state.getSize());

    int learned = 0;

    ASSERT_TRUE (pumpMessagesUntil ([&] {
        processor.getParam (2)->addMapping (MidiMapping (juce::MidiMessage::controllerEvent (1, 20 + learned++ % 100, 1), {}));
        return ! processor.isLoading();
    }));

    EXPECT_TRUE (processor.settingsLoaded.load());
    ASSERT_EQ (processor.getParam (1)->getNumMappings(), 1);
    EXPECT_TRUE (processor.getParam (1)->getMappings()[0].matches (controller7));
    EXPECT_TRUE (processor.getParam (1)->isOrientationInverted());
}

/** A map the processor cannot save as it ends (no file can be written where it goes) is told,
    and what stands in its place stays; the save runs while the processor is destroyed.
*/
TEST_F (HostStateTest, AMidiMapThatCannotBeSavedAsTheProcessorEndsIsToldAndWhatWasThereStays)
{
    writeBytes (midiMapsFolder, juce::MemoryBlock ("mine", 4));
    markNotices();

    {
        StatefulInstrument processor;
        prepare (processor);
        processor.getParam (0)->addMapping (MidiMapping (controller7, {}));
    }

    EXPECT_EQ (midiMapsFolder.loadFileAsString(), "mine");
    EXPECT_TRUE (pumpMessagesUntil ([] { return ! noticesShownSinceMark().isEmpty(); }));
    EXPECT_EQ (noticesShownSinceMark(), juce::StringArray (juce::String ("The MIDI maps of ") + MySharedData::productDisplayName + " could not be saved."));
}
