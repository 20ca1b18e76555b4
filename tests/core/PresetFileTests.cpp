#include "core/PresetTesting.h"
#include "core/ParameterAutomator.h"
#include "core/PresetFolderScan.h"
#include "core/ValueTreeFile.h"
#include "platform/CheckedXml.h"
#include "platform/ListedFileName.h"
#include "platform/Utf8Text.h"
#include "support/Fixtures.h"
#include "support/HostileXml.h"
#include "support/NotUtf8Names.h"
#include "support/SparseFile.h"
#include "support/UserFolders.h"

#include <csignal>
#include <fstream>
#include <functional>
#include <limits>
#include <cstdio>
#include <set>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    juce::String readText (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes.toString();
    }

    /** The file's text with the value of its "state" attribute replaced by STATE. */
    juce::String withoutState (const juce::String& text)
    {
        const auto start = text.indexOf ("state=\"") + 7;
        const auto end = text.indexOfChar (start, '"');
        return text.substring (0, start) + "STATE" + text.substring (end);
    }

    juce::String stateOf (const juce::File& file)
    {
        return PresetFile::read (file)->getStringAttribute ("state");
    }

    /** The scale of the instrument's state that a preset file holds. */
    int scaleIn (const juce::File& file)
    {
        const auto state = PresetFile::stateFromText (stateOf (file));
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        const auto* player = xml != nullptr ? xml->getChildByName (Padmira_AP::stateChildName) : nullptr;
        return player != nullptr ? player->getIntAttribute ("scale") : -1;
    }
}

//==============================================================================
TEST_F (PresetTest, SavedFileHasTheTextFormatByteForByte)
{
    processor->metaTree = meta ({ { "name", "Bass" }, { "preset_name", "Bass" }, { "product_name", "VW Padmira" }, { "product_version", "6.85" }, { "dirty", false }, { "owned", true } });
    processor->metaTree.appendChild (juce::ValueTree ("asset").setProperty ("id", 7, nullptr).setProperty ("download_link", "a.fx", nullptr), nullptr);

    juce::MemoryBlock hostState;
    processor->getStateInformation (hostState);

    ASSERT_TRUE (processor->savePreset());
    const auto file = folder().getChildFile ("Bass.fx");
    const auto text = readText (file);

    // Declaration, CR LF line ends, attributes wrapped after 60 characters and lined up after
    // the element's name, the metadata's order with "state" last, children indented by two.
    const juce::String expected ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                 "\r\n"
                                 "<Preset name=\"Bass\" preset_name=\"Bass\" product_name=\"VW Padmira\" product_version=\"6.85\"\r\n"
                                 "        dirty=\"0\" owned=\"1\" state=\"STATE\">\r\n"
                                 "  <asset id=\"7\" download_link=\"a.fx\"/>\r\n"
                                 "</Preset>\r\n");
    EXPECT_EQ (withoutState (text), expected);

    // The state: lowercase hex pairs, one blank between them, exactly the host state's bytes.
    const auto state = stateOf (file);
    EXPECT_TRUE (state.containsOnly ("0123456789abcdef ")) << state.substring (0, 80);
    EXPECT_FALSE (state.startsWithChar (' ') || state.endsWithChar (' ') || state.contains ("  "));
    EXPECT_EQ (state.length(), (int) hostState.getSize() * 3 - 1);
    EXPECT_EQ (asString (PresetFile::stateFromText (state)), asString (hostState));
}

TEST (PresetStateText, ReadsAsTheFrameworksHexReaderReadsItWhateverElseTheTextHolds)
{
    // Files written by earlier versions were read by MemoryBlock::loadFromHexString: hand-edited
    // ones must still give the same bytes.
    const auto framework = [] (const juce::String& text) {
        juce::MemoryBlock bytes;
        bytes.loadFromHexString (text);
        return bytes;
    };

    juce::MemoryBlock everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.append (&i, 1);

    juce::StringArray texts { "", "0", "0a 1b ff", "0A1BFF", "0a\r\n1b\t2c", "0a,1b;2c", "gz", "0g zz Z9", "a b c", "abc",
                              juce::String (juce::CharPointer_UTF8 ("0a \xc3\xa9 1b \xe2\x99\xab 2c \xf0\x9f\x8e\xb9 3")),
                              PresetFile::stateToText (everyByte) };

    juce::Random random (9);
    const juce::String characters ("0123456789abcdefABCDEF ghxyzGHXYZ\n,.-");

    for (int i = 0; i < 200; ++i)
    {
        juce::String text;

        for (int n = random.nextInt (200); --n >= 0;)
            text << characters[random.nextInt (characters.length())];

        texts.add (text);
    }

    for (const auto& text : texts)
        EXPECT_TRUE (PresetFile::stateFromText (text) == framework (text)) << text;

    EXPECT_TRUE (PresetFile::stateFromText (PresetFile::stateToText (everyByte)) == everyByte);
}

TEST_F (PresetTest, SavedPresetLoadsBackAndItsEntryBecomesTheMetadata)
{
    processor->setScale (1453, 50);
    processor->metaTree = meta ({ { "name", "Bass" } });
    ASSERT_TRUE (processor->savePreset());
    EXPECT_EQ (processor->metaTree["product_name"], "VW Padmira");
    EXPECT_EQ (processor->metaTree["product_version"], "6.85");
    EXPECT_EQ (processor->metaTree["preset_name"], "Bass");

    processor->setScale (2741, 48);
    processor->resetStateTrees();
    scanAndWait();
    loadProgram ("Bass");

    EXPECT_EQ (processor->scaleMask.load(), 1453);
    EXPECT_EQ (processor->baseNote.load(), 50);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getCurrentPresetName(), "Bass");

    // The current preset's metadata is the library's entry itself, not a copy.
    const auto entry = libraryPresets().getChildWithProperty ("name", "Bass");
    ASSERT_TRUE (entry.isValid());
    EXPECT_TRUE (processor->metaTree == entry);
    EXPECT_EQ (entry["path"], folder().getChildFile ("Bass.fx").getFullPathName());
}

// A preset's entry names the file it lies in, whatever "path" the file itself carries: another
// folder, a climb out, another preset's file, nothing at all.
TEST_F (PresetTest, ALoadedPresetsEntryKeepsThePathOfItsOwnFile)
{
    const auto other = writeLoadablePreset (folder().getChildFile ("Other.fx"), 1453, 50);
    const juce::String claims[] { "/elsewhere/Dark.fx", "../../Dark.fx", other.getFullPathName(), "" };

    for (int i = 0; i < (int) std::size (claims); ++i)
        writeLoadablePreset (folder().getChildFile ("Dark" + juce::String (i) + ".fx"), 2741, 48 + i,
                             attributes ({ { "path", claims[i].toRawUTF8() } }));

    scanAndWait();

    for (int i = 0; i < (int) std::size (claims); ++i)
    {
        const auto name = "Dark" + juce::String (i);
        loadProgram (name);
        EXPECT_EQ (processor->baseNote.load(), 48 + i) << claims[i];
        EXPECT_EQ (processor->metaTree["path"].toString(), folder().getChildFile (name + ".fx").getFullPathName()) << claims[i];
    }
}

TEST_F (PresetTest, AFreshProcessorHasOneProgramNamedDefault)
{
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getProgramName (0), "Default");
    EXPECT_EQ (processor->getProgramName (1), "");
    EXPECT_EQ (processor->getProgramName (-1), "");
    EXPECT_EQ (processor->getCurrentProgram(), -1);
}

// A VST3 host reads the program list as it sets a processor up, and may choose a program before
// the scan has read a file: the programs are the preset files from the start, and the chosen one
// is played, named and saved as such. A host that chooses on its own thread hears nothing back
// from the plug-in's thread.
TEST_F (PresetTest, PresetsOnDiskAreProgramsBeforeTheScanAndAChosenOneIsTheCurrentPreset)
{
    writeLoadablePreset (folder().getChildFile ("b.fx"), 1453, 50);
    writeLoadablePreset (folder().getChildFile ("Pack/A.fx"), 1193, 40);
    writeLoadablePreset (folder().getChildFile ("C.fx"), 2741, 60);
    writePresetFile (folder().getChildFile ("Broken.fx"), {}, "not a preset");

    struct Case
    {
        const char* name;
        bool onHostThread;
    };

    for (const auto c : { Case { "chosen on the message thread", false }, Case { "chosen on a host thread", true } })
    {
        SCOPED_TRACE (c.name);
        processor = nullptr;
        processor = std::make_unique<PresetProcessor>();
        processor->finishCreation();
        HostListener host;
        processor->addListener (&host);

        EXPECT_EQ (processor->getProgramNames(), juce::StringArray ({ "A", "b", "Broken", "C" }));
        ASSERT_EQ (processor->getNumPrograms(), 4);

        if (c.onHostThread)
            std::thread ([&] { processor->setCurrentProgram (1); }).join();
        else
            processor->setCurrentProgram (1);

        ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->scaleMask.load() == 1453 && ! processor->isLoading(); }));
        waitForScan();

        EXPECT_EQ (processor->baseNote.load(), 50);
        EXPECT_EQ (processor->getCurrentProgram(), 1);
        EXPECT_EQ (processor->getCurrentPresetName(), "b");
        EXPECT_EQ (processor->getNumPrograms(), 4) << "the scan keeps the list the host has";
        EXPECT_TRUE (processor->metaTree == libraryPresets().getChildWithProperty ("name", "b")) << "the library's entry itself";

        const auto saved = processor->createStateXml();
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getStringAttribute ("name"), "b") << saved->toString();
        EXPECT_EQ (host.programChanges.load(), 0) << "the host's own choice is not announced back to it";
        processor->removeListener (&host);
    }
}

// JUCE's VST3 client makes a program parameter of the current program, which has no value for
// "none": with a program list such a host is told the first while no preset is current; others,
// and the processor's own screens, hear -1.
TEST_F (PresetTest, AVst3HostIsToldAProgramWhileNoPresetIsCurrent)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        int presets, expected;
    };

    for (const auto c : { Case { juce::AudioProcessor::wrapperType_VST3, 2, 0 },
                          Case { juce::AudioProcessor::wrapperType_VST3, 0, -1 },
                          Case { juce::AudioProcessor::wrapperType_Undefined, 2, -1 },
                          Case { juce::AudioProcessor::wrapperType_Standalone, 2, -1 } })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (c.wrapper));
        SCOPED_TRACE (c.presets);
        folder().deleteRecursively();

        for (int i = 0; i < c.presets; ++i)
            writeLoadablePreset (folder().getChildFile (juce::String (i) + ".fx"), 2741, 48);

        processor = nullptr;
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.wrapper);
        processor = std::make_unique<PresetProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor->finishCreation();

        EXPECT_EQ (processor->getCurrentProgram(), c.expected);
        EXPECT_EQ (processor->getCurrentPresetIndex(), -1);
    }
}

TEST_F (PresetTest, ProgramNamesCarryTheChangeMarkOfTheCurrentPreset)
{
    for (const auto* name : { "Bass", "Keys" })
        writeLoadablePreset (folder().getChildFile (juce::String (name) + ".fx"), 2741, 48);

    scanAndWait();
    ASSERT_EQ (processor->getProgramNames(), juce::StringArray ("Bass", "Keys"));

    struct Case
    {
        const char* what;
        juce::ValueTree metadata;
        int current;
        const char *first, *second;
    };

    const Case cases[] {
        { "changed", meta ({ { "name", "Bass" }, { "dirty", true } }), 0, "*Bass*", "Keys" },
        { "changed, meta name in other case", meta ({ { "name", "bass" }, { "dirty", true } }), 0, "*bass*", "Keys" },
        { "clean", meta ({ { "name", "Bass" }, { "dirty", false } }), 0, "Bass", "Keys" },
        { "not in the list", meta ({ { "name", "Other" }, { "dirty", true } }), -1, "Bass", "Keys" },
        { "named by preset_name", meta ({ { "preset_name", "Keys" }, { "dirty", true } }), 1, "Bass", "*Keys*" },
        { "named by the older key", meta ({ { "presetName", "keys" }, { "dirty", true } }), 1, "Bass", "*Keys*" },
        { "no metadata at all", juce::ValueTree(), -1, "Bass", "Keys" },
    };

    for (const auto& c : cases)
    {
        processor->metaTree = c.metadata;
        EXPECT_EQ (processor->getCurrentProgram(), c.current) << c.what;
        EXPECT_EQ (processor->getProgramName (0), c.first) << c.what;
        EXPECT_EQ (processor->getProgramName (1), c.second) << c.what;
        EXPECT_EQ (processor->getProgramName (2), "") << c.what;
        EXPECT_EQ (processor->getNumPrograms(), 2) << c.what;
    }
}

TEST (PresetFileVersion, TheFirstPresentVersionDecidesWhetherMetadataIsRefreshed)
{
    struct Case
    {
        const char* attributes;
        bool asks;
    };

    const Case cases[] {
        { "product_version=\"6.7\"", true },
        { "product_version=\"6.75\"", false },
        { "product_version=\"6.85\"", false },
        { "product_version=\"7\"", false },
        { "", true },
        { "name=\"Bass\"", true },
        { "product_version=\"6.85\" version=\"1.0\"", false },
        { "version=\"1.0\" pluginVersion=\"6.85\"", true },
        { "pluginVersion=\"6.8\"", false },
        { "product_version=\"-1\" version=\"6.85\"", false },
        { "product_version=\"abc\"", true },
        { "product_version=\"\"", true },
        { "product_version=\"1e40\"", false },
        { "product_version=\"-1e40\"", true },
    };

    for (const auto& c : cases)
    {
        const auto root = juce::parseXML ("<Preset " + juce::String (c.attributes) + "/>");
        ASSERT_NE (root, nullptr) << c.attributes;
        EXPECT_EQ (PresetFile::asksForMetadataRefresh (*root, MySharedData::getVersion()), c.asks) << c.attributes;
    }
}

TEST_F (PresetTest, LoadingAnOldPresetAsksTheWebServiceForFreshMetadata)
{
    writeLoadablePreset (folder().getChildFile ("Current.fx"), 2741, 48, attributes ({ { "product_version", "6.85" } }));
    writeLoadablePreset (folder().getChildFile ("Old.fx"), 1453, 50, attributes ({ { "product_version", "6.7" } }));
    scanAndWait();

    loadProgram ("Current");
    pumpMessagesFor (200);
    EXPECT_TRUE (service.requestsTo ("/presets/get_preset/").empty());

    loadProgram ("Old");
    ASSERT_TRUE (service.waitForRequests ("/presets/get_preset/", 1));
    const auto request = service.requestsTo ("/presets/get_preset/").front();
    EXPECT_EQ (request.field ("preset_name"), "Old");
    EXPECT_EQ (request.field ("product_name"), "VW Padmira");

    // The load went on regardless.
    EXPECT_EQ (processor->scaleMask.load(), 1453);
}

TEST_F (PresetTest, SavedFilesGoIntoTheirPackAndGroupFolders)
{
    struct Case
    {
        const char* pack;
        const char* group; // nullptr: no "group_subdir" at all
        const char* expected;
        bool looseCopyStays;
    };

    const Case cases[] {
        { "Drums", "Kicks", "Drums/Kicks/Kick.fx", true },
        { "Drums", nullptr, "Drums/Kick.fx", false },
        { "Drums", "", "Drums/Kick.fx", true },
        { "", nullptr, "Kick.fx", true },
        { "", "Kicks", "Kicks/Kick.fx", true },
    };

    for (const auto& c : cases)
    {
        folder().deleteRecursively();

        // A loose copy beside the pack folders, and one in another pack.
        const auto loose = writePresetFile (folder().getChildFile ("Kick.fx"), {});
        const auto otherPack = writePresetFile (folder().getChildFile ("Other/Kick.fx"), {});

        processor->metaTree = meta ({ { "name", "Kick" }, { "pack", c.pack } });

        if (c.group != nullptr)
            processor->metaTree.setProperty ("group_subdir", c.group, nullptr);

        ASSERT_TRUE (processor->savePreset()) << c.expected;
        const auto target = folder().getChildFile (c.expected);
        EXPECT_TRUE (target.existsAsFile()) << c.expected;
        EXPECT_TRUE (PresetFile::read (target)->hasAttribute ("state")) << c.expected;
        EXPECT_TRUE (otherPack.existsAsFile()) << c.expected;
        EXPECT_EQ (loose.existsAsFile(), c.looseCopyStays) << c.expected;
    }
}

// A preset copied in a file manager keeps the name and pack of its original inside; a preset in
// the user's own folder may name a pack. Each is listed, shown, saved and restored as its file:
// a save writes the file it was read from, and no other file changes.
TEST_F (PresetTest, APresetSavesIntoTheFileItWasReadFromWhateverNameOrPackItHolds)
{
    struct Case
    {
        const char* what;
        const char* placed; // the preset chosen and saved
        juce::StringPairArray attributes;
        juce::String name; // the name it is listed, shown and restored under
    };

    const Case cases[] {
        { "a copy beside its original", "Keys/Foo.fx", attributes ({ { "name", "Bar" }, { "preset_name", "Bar" }, { "pack", "Keys" } }), "Foo" },
        { "a copy in another pack folder", "Pads/Copy.fx", attributes ({ { "name", "Bar" }, { "pack", "Pads" } }), "Copy" },
        { "a copy named by its older keys", "Keys/Old.fx", attributes ({ { "preset_name", "Bar" }, { "presetName", "Bar" }, { "pack", "Keys" } }), "Old" },
        { "the user's own preset naming a pack", "User/Mine.fx", attributes ({ { "name", "Mine" }, { "pack", "Keys" } }), "Mine" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder().deleteRecursively();
        const auto original = writeLoadablePreset (folder().getChildFile ("Keys/Bar.fx"), 1193, 40, attributes ({ { "name", "Bar" }, { "pack", "Keys" } }));
        const auto copy = writeLoadablePreset (folder().getChildFile (c.placed), 1453, 50, c.attributes);
        const auto originalText = readText (original);
        scanAndWait();
        loadProgram (c.name);
        EXPECT_EQ (processor->getCurrentPresetName(), c.name);
        EXPECT_EQ (processor->getProgramName (processor->getCurrentProgram()), c.name);

        processor->setScale (2741, 60);
        ASSERT_TRUE (processor->savePreset());

        EXPECT_EQ (readText (original), originalText);
        EXPECT_EQ (processor->metaTree["name"].toString(), c.name);
        EXPECT_EQ (scaleIn (copy), 2741);

        juce::StringArray files;

        for (const auto& file : folder().findChildFiles (juce::File::findFiles, true, "*"))
            files.add (file.getRelativePathFrom (folder()));

        files.sort (false);
        EXPECT_EQ (files.joinIntoString (", "), juce::StringArray ("Keys/Bar.fx", c.placed).joinIntoString (", ")) << "no other file written";

        // The host's state restores the copy, under its own name, in another instance.
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        PresetProcessor second;
        second.finishCreation();
        second.setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! second.isLoading() && ! second.isScanningPresets(); }));
        runPostedMessages();
        EXPECT_EQ (second.getCurrentPresetName(), c.name);
        EXPECT_EQ (second.getCurrentPresetIndex(), second.getProgramNames().indexOf (c.name));
        EXPECT_EQ (second.scaleMask.load(), 2741);
    }
}

// A save under another pack or name, as the save panel makes it (a staff user types the pack),
// writes that pack's file: the file the preset was read from stays as it was, and so does it
// through the next scan, unless it lay loose in the plug-in preset folder under the name saved
// into a pack: that loose copy goes once the pack's copy is written.
TEST_F (PresetTest, ASaveUnderAnotherPackOrNameWritesThatFileAndLeavesTheOriginal)
{
    struct Case
    {
        const char* what;
        const char* placed; // the preset chosen
        const char* pack;   // its pack inside; nullptr: none
        const char* group;  // its group inside; nullptr: none
        const char* savedPack;
        const char* savedName;
        const char* expected; // the file the save writes
        bool looseOriginalGoes;
    };

    const Case cases[] {
        { "another pack", "Keys/Pad.fx", "Keys", nullptr, "Drums", "Pad", "Drums/Pad.fx", false },
        { "a loose preset under a pack", "Lead.fx", nullptr, nullptr, "Drums", "Lead", "Drums/Lead.fx", true },
        { "a loose preset naming no pack under a pack", "Bell.fx", "", nullptr, "Drums", "Bell", "Drums/Bell.fx", true },
        { "a loose preset into the user's own presets", "Lead.fx", nullptr, nullptr, "User", "Lead", "User/Lead.fx", true },
        { "a loose preset under another name", "Lead.fx", nullptr, nullptr, "Drums", "Lead Two", "Drums/Lead Two.fx", false },
        { "another name", "Keys/Pad.fx", "Keys", nullptr, "Keys", "Pad Two", "Keys/Pad Two.fx", false },
        { "another pack and name", "Keys/Pad.fx", "Keys", nullptr, "Drums", "Pad Two", "Drums/Pad Two.fx", false },
        { "the user's own presets", "Keys/Pad.fx", "Keys", nullptr, "User", "Pad", "User/Pad.fx", false },
        { "another pack, its group kept", "Keys/Soft/Pad.fx", "Keys", "Soft", "Drums", "Pad", "Drums/Soft/Pad.fx", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder().deleteRecursively();
        juce::StringPairArray inside;
        inside.set ("name", PresetFile::nameOf (folder().getChildFile (c.placed)));

        if (c.pack != nullptr)
            inside.set ("pack", c.pack);

        if (c.group != nullptr)
            inside.set ("group_subdir", c.group);

        const auto original = writeLoadablePreset (folder().getChildFile (c.placed), 1453, 50, inside);
        const auto originalText = readText (original);
        scanAndWait();

        // The case before may have left a preset of this name playing: the original is read.
        processor->setCurrentProgram (-1);
        loadProgram (PresetFile::nameOf (original));

        // As the save panel sets them.
        processor->setScale (2741, 60);
        processor->metaTree.setProperty ("name", c.savedName, nullptr);
        processor->metaTree.setProperty ("preset_name", c.savedName, nullptr);
        processor->metaTree.setProperty ("pack", c.savedPack, nullptr);

        juce::File written;
        ASSERT_TRUE (processor->savePreset (&written));
        const auto expected = folder().getChildFile (c.expected);
        EXPECT_EQ (written.getFullPathName(), expected.getFullPathName());
        const auto expectOriginal = [&] (const char* changed) {
            if (c.looseOriginalGoes)
                EXPECT_FALSE (original.exists()) << "the loose copy stayed";
            else
                EXPECT_TRUE (original.existsAsFile() && readText (original) == originalText) << changed;
        };

        expectOriginal ("the original was rewritten");

        if (! expected.existsAsFile())
        {
            ADD_FAILURE() << "nothing written to " << c.expected;
            continue;
        }

        EXPECT_EQ (scaleIn (expected), 2741);
        EXPECT_EQ (PresetFile::read (expected)->getStringAttribute ("pack"), c.savedPack);

        processor->addPresetFile (written);
        waitForScan();
        scanAndWait();
        expectOriginal ("the scan moved or changed the original");
        EXPECT_TRUE (expected.existsAsFile());
        EXPECT_TRUE (processor->getProgramNames().contains (c.savedName));
        EXPECT_EQ (processor->getCurrentPresetName(), c.savedName) << "what plays is the preset saved";
        EXPECT_EQ (processor->scaleMask.load(), 2741);
    }
}

TEST_F (PresetTest, ChangingAProgramNameSavesTheCurrentPresetUnderItsOwnName)
{
    HostListener host;
    processor->addListener (&host);
    processor->metaTree = meta ({ { "name", "Bass" } });

    processor->changeProgramName (3, "Renamed");
    EXPECT_EQ (host.programChanges.load(), 0) << "told from inside the host's own call";

    EXPECT_TRUE (folder().getChildFile ("Bass.fx").existsAsFile());
    EXPECT_FALSE (folder().getChildFile ("Renamed.fx").exists());
    EXPECT_EQ (processor->metaTree["name"], "Bass");
    EXPECT_FALSE (processor->isSaving());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return host.programChanges.load() > 0; })) << "the save tells the host once its call has returned";
    runPostedMessages();
    EXPECT_EQ (host.programChanges.load(), 1);
    processor->removeListener (&host);
}

TEST_F (PresetTest, SelectingProgramsAtTheEdges)
{
    writeLoadablePreset (folder().getChildFile ("A.fx"), 1453, 50);
    writeLoadablePreset (folder().getChildFile ("B.fx"), 1193, 40);
    scanAndWait();
    loadProgram ("A");

    // Selecting the current program again does not revert a change.
    processor->setScale (2741, 48);
    processor->setDirty (true);
    processor->setCurrentProgram (0);
    pumpMessagesFor (100);
    EXPECT_EQ (processor->scaleMask.load(), 2741);
    EXPECT_EQ (processor->getProgramName (0), "*A*");

    // -1 leaves the metadata empty; the host that chose it is not told of its own choice.
    HostListener host;
    processor->addListener (&host);
    processor->setCurrentProgram (-1);
    EXPECT_FALSE (processor->isLoading());
    runPostedMessages();
    EXPECT_EQ (host.programChanges.load(), 0);
    EXPECT_EQ (processor->getCurrentProgram(), -1);
    EXPECT_EQ (processor->metaTree.getNumProperties(), 0);
    processor->removeListener (&host);
}

// A number below -1 names no program, on whichever thread the host makes it: what plays stays,
// under its name, and nothing is asked of the web service or told.
TEST_F (PresetTest, AProgramNumberThatNamesNoProgramChangesNothing)
{
    writeLoadablePreset (folder().getChildFile ("A.fx"), 1453, 50);
    writeLoadablePreset (folder().getChildFile ("B.fx"), 1193, 40);
    scanAndWait();
    loadProgram ("B");
    closeNotices();
    service.clearRecords();

    for (const auto onHostThread : { false, true })
    {
        for (const auto index : { -5, -2, std::numeric_limits<int>::min() })
        {
            SCOPED_TRACE (juce::String (index) + (onHostThread ? ", on a host thread" : ", on the message thread"));

            if (onHostThread)
                std::thread ([&] { processor->setCurrentProgram (index); }).join();
            else
                processor->setCurrentProgram (index);

            runPostedMessages();
            EXPECT_FALSE (processor->isLoading());
            EXPECT_EQ (processor->getCurrentPresetName(), "B");
            EXPECT_EQ (processor->getCurrentProgram(), 1);
            EXPECT_EQ (processor->scaleMask.load(), 1193);

            const auto saved = processor->createStateXml();
            ASSERT_NE (saved, nullptr);
            EXPECT_EQ (saved->getStringAttribute ("name"), "B");
        }
    }

    EXPECT_FALSE (processor->webClient->downloader.isBusy());
    EXPECT_TRUE (service.requestsTo ("/presets/download_preset/").empty());
    EXPECT_EQ (notices().joinIntoString ("|"), "");
}

// A number at or past the count (a session saved with more presets holds one) counts round the
// list again, as hosts that step past the last program expect, on whichever thread it comes.
TEST_F (PresetTest, AProgramNumberAtOrPastTheCountWrapsRoundTheList)
{
    const std::pair<const char*, int> presets[] { { "A", 1453 }, { "B", 1193 }, { "C", 2741 } };

    for (const auto& [name, scale] : presets)
        writeLoadablePreset (folder().getChildFile (juce::String (name) + ".fx"), scale, 50);

    scanAndWait();
    ASSERT_EQ (processor->getNumPrograms(), 3);

    struct Case
    {
        int index;
        const char* expected;
    };

    const Case cases[] { { 3, "A" }, { 4, "B" }, { 8, "C" }, { 300, "A" }, { std::numeric_limits<int>::max(), "B" } };

    for (const auto onHostThread : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.index) + (onHostThread ? ", on a host thread" : ", on the message thread"));
            loadProgram (juce::String (c.expected) == "A" ? "C" : "A");

            if (onHostThread)
                std::thread ([&] { processor->setCurrentProgram (c.index); }).join();
            else
                processor->setCurrentProgram (c.index);

            // A host thread's choice reaches the message thread in a while.
            const auto expected = processor->getProgramNames().indexOf (c.expected);
            EXPECT_TRUE (pumpMessagesUntil ([&] { return processor->getCurrentPresetName() == c.expected && ! processor->isLoading(); }));
            EXPECT_EQ (processor->getCurrentProgram(), expected);
            EXPECT_EQ (processor->scaleMask.load(), presets[expected].second);
        }
    }

    // A number past the count is never the program that plays: wrapped onto it, it loads it
    // again, and an unsaved change goes as with any other choice.
    for (const auto onHostThread : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.index) + (onHostThread ? ", onto the program playing, on a host thread" : ", onto the program playing"));
            const auto expected = processor->getProgramNames().indexOf (c.expected);
            loadProgram (c.expected);
            processor->setScale (4095, 61);
            processor->setDirty (true);
            ASSERT_EQ (processor->getProgramName (expected), "*" + juce::String (c.expected) + "*");

            if (onHostThread)
                std::thread ([&] { processor->setCurrentProgram (c.index); }).join();
            else
                processor->setCurrentProgram (c.index);

            EXPECT_TRUE (pumpMessagesUntil ([&] { return processor->scaleMask.load() == presets[expected].second && ! processor->isLoading(); }));
            EXPECT_EQ (processor->getCurrentProgram(), expected);
            EXPECT_EQ (processor->getProgramName (expected), juce::String (c.expected));
        }
    }
}

// A preset whose file has gone since the list was read cannot be loaded, and the web service has
// none: whichever door it is chosen through, what plays stays, under its own name and metadata,
// the user hears once why, and a host that chose it is shown again what plays.
TEST_F (PresetTest, AChoiceWhoseFileHasGoneKeepsWhatPlaysUnderItsName)
{
    writeLoadablePreset (folder().getChildFile ("Alpha.fx"), 1453, 50);
    const auto gamma = writeLoadablePreset (folder().getChildFile ("Gamma A penta.fx"), 1193, 40);
    juce::MemoryBlock gammaBytes;
    ASSERT_TRUE (gamma.loadFileAsData (gammaBytes));
    scanAndWait();

    LocalTestService::Script missing;
    missing.status = 404;
    service.script ("/presets/download_preset/", missing);

    enum class Door
    {
        hostOnMessageThread,
        hostOnHostThread,
        chooser,
        byName
    };

    const std::pair<Door, const char*> doors[] { { Door::hostOnMessageThread, "the host, on the message thread" },
                                                 { Door::hostOnHostThread, "the host, on a host thread" },
                                                 { Door::chooser, "the plug-in's chooser" },
                                                 { Door::byName, "a screen, by name" } };

    for (const auto& [door, what] : doors)
    {
        SCOPED_TRACE (what);
        ASSERT_TRUE (gamma.replaceWithData (gammaBytes.getData(), gammaBytes.getSize()));
        loadProgram ("Alpha");
        ASSERT_TRUE (gamma.deleteFile());
        closeNotices();
        service.clearRecords();

        HostListener host;
        processor->addListener (&host);
        const auto index = processor->getProgramNames().indexOf ("Gamma A penta");
        ASSERT_GE (index, 0);

        if (door == Door::hostOnMessageThread)
            processor->setCurrentProgram (index);
        else if (door == Door::hostOnHostThread)
            std::thread ([&] { processor->setCurrentProgram (index); }).join();
        else if (door == Door::chooser)
            EXPECT_FALSE (processor->chooseProgram (index));
        else
            processor->loadPresetByName ("Gamma A penta", true);

        // The web service is asked, and has nothing.
        ASSERT_TRUE (service.waitForRequests ("/presets/download_preset/", 1));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->webClient->downloader.isBusy(); }));
        runPostedMessages();

        EXPECT_EQ (processor->scaleMask.load(), 1453);
        EXPECT_EQ (processor->getCurrentPresetName(), "Alpha");
        EXPECT_EQ (processor->getCurrentPresetIndex(), processor->getProgramNames().indexOf ("Alpha"));
        EXPECT_EQ (processor->metaTree["path"].toString(), folder().getChildFile ("Alpha.fx").getFullPathName());

        const auto saved = processor->createStateXml();
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getStringAttribute ("name"), "Alpha");
        ASSERT_NE (saved->getChildByName (Padmira_AP::stateChildName), nullptr);
        EXPECT_EQ (saved->getChildByName (Padmira_AP::stateChildName)->getIntAttribute ("scale"), 1453);

        EXPECT_EQ (notices().joinIntoString ("|"), Downloader::failedNotice);
        // A host that chose it shows it: it is told again what plays. Nothing else changed.
        if (door == Door::hostOnMessageThread || door == Door::hostOnHostThread)
            EXPECT_TRUE (pumpMessagesUntil ([&] { return host.programChanges.load() > 0; })) << "the host is shown what plays";
        else
            EXPECT_EQ (host.programChanges.load(), 0);

        EXPECT_FALSE (folder().getChildFile ("Gamma A penta.fx").exists());
        processor->removeListener (&host);
    }
}

// Preset names that differ only in case name presets of their own: each program plays the file
// it was read from, a name loads the preset of exactly that name, and a save writes back into
// the file the preset came from.
TEST_F (PresetTest, PresetsWhoseNamesDifferOnlyInCaseEachPlayAndSaveTheirOwnFile)
{
    struct Preset
    {
        const char *path, *name, *pack;
        int scale, base;
    };

    const Preset presets[] { { "Keys/Lead.fx", "Lead", "Keys", 1453, 50 },
                             { "Keys/lead.fx", "lead", "Keys", 1193, 40 },
                             { "Zed/LEAD.fx", "LEAD", "", 661, 43 },
                             { "Other.fx", "Other", "", 2741, 48 } };

    for (const auto& p : presets)
        writeLoadablePreset (folder().getChildFile (p.path), p.scale, p.base, attributes ({ { "pack", p.pack } }));

    scanAndWait();
    ASSERT_EQ (processor->getNumPrograms(), 4);

    // Their order hangs not on the order the files were found in: a program number a host keeps
    // names the same preset in every session.
    juce::StringArray inOneOrder, inAnother;
    PresetFolderScan::addProgramNames ({ "lead", "Other", "LEAD", "Lead" }, inOneOrder);
    PresetFolderScan::addProgramNames ({ "Lead", "LEAD", "Other", "lead" }, inAnother);
    EXPECT_EQ (inOneOrder.joinIntoString (", "), inAnother.joinIntoString (", "));
    EXPECT_EQ (processor->getProgramNames().joinIntoString (", "), inOneOrder.joinIntoString (", "));

    for (const auto& p : presets)
    {
        SCOPED_TRACE (p.path);
        const auto file = folder().getChildFile (p.path);
        EXPECT_EQ (processor->getPresetFile (p.name).getFullPathName(), file.getFullPathName());

        loadProgram (p.name);
        EXPECT_EQ (processor->scaleMask.load(), p.scale);
        EXPECT_EQ (processor->baseNote.load(), p.base);
        EXPECT_EQ (processor->getCurrentPresetName(), p.name);
        EXPECT_EQ (processor->getProgramName (processor->getCurrentProgram()), p.name);
        EXPECT_EQ (processor->metaTree["path"].toString(), file.getFullPathName());

        loadProgram (juce::String (p.name) == "Other" ? "Lead" : "Other");
        EXPECT_TRUE (processor->loadPresetByName (p.name, true));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); }));
        EXPECT_EQ (processor->scaleMask.load(), p.scale) << "loaded by name";
        EXPECT_EQ (processor->getCurrentPresetName(), p.name) << "loaded by name";
    }

    // A save writes back into the preset's own file, and nowhere else.
    const auto presetFiles = [&] {
        juce::StringArray paths;

        for (const auto& f : folder().findChildFiles (juce::File::findFiles, true, "*"))
            paths.add (f.getFullPathName());

        paths.sort (false);
        return paths.joinIntoString ("\n");
    };

    const auto filesBefore = presetFiles();

    for (const auto& p : presets)
    {
        SCOPED_TRACE (p.path);
        loadProgram (p.name);
        processor->setScale (4095, p.base + 1);

        juce::File written;
        ASSERT_TRUE (processor->savePreset (&written));
        EXPECT_EQ (written.getFullPathName(), folder().getChildFile (p.path).getFullPathName());

        processor->setScale (2741, 48);
        loadProgram (juce::String (p.name) == "Other" ? "Lead" : "Other");
        loadProgram (p.name);
        EXPECT_EQ (processor->scaleMask.load(), 4095);
        EXPECT_EQ (processor->baseNote.load(), p.base + 1);
    }

    EXPECT_EQ (presetFiles(), filesBefore);
}

//==============================================================================
TEST_F (PresetTest, AFailedSaveIsReportedAndNeverAnnounced)
{
    HostListener host;
    processor->addListener (&host);

    // A folder stands where the file must go.
    folder().getChildFile ("Bass.fx").createDirectory();
    processor->metaTree = meta ({ { "name", "Bass" } });

    EXPECT_FALSE (processor->savePreset());
    processor->changeProgramName (0, {});

    // No name: nothing to write.
    processor->metaTree = meta ({ { "pack", "Drums" } });
    EXPECT_FALSE (processor->savePreset());

    pumpMessagesFor (50);
    EXPECT_EQ (host.programChanges.load(), 0);
    EXPECT_FALSE (processor->isSaving());
    EXPECT_TRUE (folder().getChildFile ("Bass.fx").isDirectory());
    EXPECT_FALSE (folder().getChildFile ("Drums").exists());

    const auto shown = notices();
    EXPECT_TRUE (shown.contains ("Could not save the preset Bass")) << shown.joinIntoString ("|");
    EXPECT_TRUE (shown.contains ("Could not save the preset")) << shown.joinIntoString ("|");
    processor->removeListener (&host);
}

// The file's text holds the metadata, and the state again, which holds it once more, as hex: a
// preset that was read can be too large to be read once saved.
TEST_F (PresetTest, ASaveWhoseFileWouldBeLargerThanAnyPresetReadIsRefusedAndToldAndTheOlderFileStays)
{
    HostListener host;
    processor->addListener (&host);
    processor->metaTree = meta ({ { "name", "Big" }, { "comments", juce::String::repeatedString ("x", 1'000'000) } });
    ASSERT_TRUE (processor->savePreset());
    const auto file = folder().getChildFile ("Big.fx");
    const auto older = readText (file);
    ASSERT_NE (PresetFile::read (file), nullptr);
    pumpMessagesFor (50);
    const auto announced = host.programChanges.load();
    notices();

    processor->metaTree.setProperty ("comments", juce::String::repeatedString ("x", 5'000'000), nullptr);
    EXPECT_FALSE (processor->savePreset());
    EXPECT_FALSE (processor->isSaving());
    EXPECT_TRUE (readText (file) == older) << "the older file was replaced";
    EXPECT_NE (PresetFile::read (file), nullptr);
    EXPECT_TRUE (folder().findChildFiles (juce::File::findFiles, true, "*").size() == 1) << "no temporary file is left";

    pumpMessagesFor (50);
    EXPECT_EQ (host.programChanges.load(), announced);
    const auto shown = notices();
    EXPECT_TRUE (shown.contains ("Could not save the preset Big: its file would be larger than the largest preset read (16 MB)"))
        << shown.joinIntoString ("|");
    processor->removeListener (&host);
}

// A save adds the product's name and version, and the state, to the preset's metadata: a preset
// that read at the reader's bound on attributes cannot be saved whole, and a reply's metadata is
// taken only as far as the file and the host state hold it.
TEST_F (PresetTest, APresetWhoseSaveWouldPassItsReadersBoundsIsRefusedAndToldAndAReplyIsTakenAsFarAsItFits)
{
    juce::StringPairArray wide;

    for (int i = 0; i < CheckedXml::maxAttributesPerElement - 2; ++i)
        wide.set ("detail" + juce::String (i), juce::String (i));

    wide.set ("name", "Wide");
    writeLoadablePreset (folder().getChildFile ("Wide.fx"), 1453, 50, wide);
    const auto file = folder().getChildFile ("Wide.fx");
    const auto older = readText (file);
    ASSERT_NE (PresetFile::read (file), nullptr);
    scanAndWait();
    loadProgram ("Wide");
    notices();

    EXPECT_FALSE (processor->savePreset());
    EXPECT_TRUE (readText (file) == older) << "the older file was replaced";
    const auto shown = notices();
    EXPECT_TRUE (shown.contains ("Could not save the preset Wide: its file would hold more than any preset read")) << shown.joinIntoString ("|");
    scanAndWait();
    EXPECT_TRUE (processor->getProgramNames().contains ("Wide"));

    // A reply of more members than a file holds.
    processor->metaTree = meta ({ { "name", "Bass" } });
    juce::ValueTree reply ("response");

    for (int i = 0; i < CheckedXml::maxAttributesPerElement + 4; ++i)
        reply.setProperty ("member" + juce::String (i), i, nullptr);

    processor->checkPresetAssets (reply, InternalPlugin::MetadataSource::webService);
    EXPECT_TRUE (processor->metaTree.hasProperty ("member0"));
    processor->applyAssetInfo (reply.createCopy().setProperty ("id", 4, nullptr), InternalPlugin::MetadataSource::webService);
    ASSERT_TRUE (processor->savePreset());
    const auto saved = PresetFile::read (folder().getChildFile ("Bass.fx"));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("member0"), "0");

    EXPECT_EQ (restoredFromHostState()->getCurrentPresetName(), "Bass");
}

// A preset file at its reader's bound on attributes plays; the host state it plays in adds a few
// of its own, and always reads back: with the preset's sound and name, and as much of its
// metadata as a state holds, the user told once of what is left out.
TEST_F (PresetTest, APresetAtItsReadersAttributeBoundPlaysAndItsHostStateReadsBackWithItsSoundAndName)
{
    markNotices();

    for (int inFile = CheckedXml::maxAttributesPerElement - 6; inFile <= CheckedXml::maxAttributesPerElement; ++inFile)
    {
        SCOPED_TRACE (juce::String (inFile) + " attributes in the file");
        folder().deleteRecursively();
        juce::StringPairArray wide;

        // With its name and state.
        for (int i = 0; i < inFile - 2; ++i)
            wide.set ("detail" + juce::String (i), juce::String (i));

        wide.set ("name", "Wide");
        const auto file = writeLoadablePreset (folder().getChildFile ("Wide.fx"), 1453, 50, wide);
        const auto read = PresetFile::read (file);
        ASSERT_NE (read, nullptr);
        ASSERT_EQ (read->getNumAttributes(), inFile);
        scanAndWait();
        loadProgram ("Wide");
        ASSERT_EQ (processor->scaleMask.load(), 1453);

        const auto restored = restoredFromHostState();
        EXPECT_EQ (restored->getCurrentPresetName(), "Wide");
        EXPECT_EQ (restored->scaleMask.load(), 1453);
        EXPECT_EQ (restored->baseNote.load(), 50);
    }

    // Once, for the first state that could not hold it all.
    const auto shown = notices();
    const juce::String leftOut ("Details of the preset that a host state cannot hold are left out of what VW Padmira saves; its sound and name are kept");
    EXPECT_EQ (std::count (shown.begin(), shown.end(), leftOut), 1) << shown.joinIntoString ("|");
    EXPECT_FALSE (shown.joinIntoString ("|").contains ("could not be read")) << shown.joinIntoString ("|");
}

// On Linux a file's name is bytes: a user or a copy brings names that are no UTF-8, and the
// framework makes text of them as they are. The scan's entries, written into the library when
// the program ends, read back at the next start.
TEST_F (PresetTest, APresetWhoseFileNameIsNoUtf8LeavesALibraryThatReadsAtTheNextStart)
{
    for (const auto* bytes : { "a\xed\xa0\x80z", "a\xf8\x88\x80\x80\x80z" })
    {
        const auto name = juce::String (juce::CharPointer_UTF8 (bytes));
        SCOPED_TRACE (name.toStdString());
        folder().deleteRecursively();
        writeLoadablePreset (folder().getChildFile (name + ".fx"), 1453, 50);
        writeLoadablePreset (folder().getChildFile ("Plain.fx"), 2741, 48);
        scanAndWait();
        ASSERT_TRUE (libraryPresets().getChildWithProperty ("name", name).isValid());

        // The shared data ends with the processor, and writes the library.
        processor = nullptr;
        const auto stored = ValueTreeFile::read (LibraryManager::fileFor ("Presets"));
        EXPECT_EQ (stored.status, ValueTreeFile::Status::read);

        const auto entries = stored.tree.getChildWithName (MySharedData::productDisplayName);
        EXPECT_TRUE (entries.getChildWithProperty ("name", "Plain").isValid()) << stored.tree.toXmlString();
        EXPECT_TRUE (entries.getChildWithProperty ("name", juce::String (juce::CharPointer_UTF8 ("a\xef\xbf\xbdz"))).isValid());

        processor = std::make_unique<PresetProcessor>();
        processor->finishCreation();
    }
}

TEST_F (PresetTest, PresetFilesThatCannotBeLoadedAreSkippedAndKept)
{
    struct Case
    {
        juce::String name;
        juce::MemoryBlock bytes;
        bool listed; // parses as XML, so it is a program
    };

    const auto text = [] (const char* t) { return juce::MemoryBlock (t, std::strlen (t)); };
    const auto bytes = [] (const auto& t) { return juce::MemoryBlock (t, sizeof (t) - 1); };

    std::vector<Case> cases {
        { "NotXml", text ("this is not <xml"), false },
        { "Empty", {}, false },
        { "NoAttributes", text ("<Preset/>"), true },
        { "NoState", text ("<Preset name=\"NoState\"/>"), true },
        { "StateWithoutHexDigits", text ("<Preset name=\"X\" state=\" - ; \"/>"), true },
        { "StateOfLettersOnly", text ("<Preset name=\"X\" state=\"zz qq\"/>"), true },
        { "StateThatIsNoHostState", text ("<Preset name=\"X\" state=\"01 02 03\"/>"), true },
        { "ByteOrderMark", text ("\xef\xbb\xbf<Preset name=\"X\" state=\"01 02 03\"/>"), true },

        // The parser reads past bytes that are no UTF-8, loops for ever on some, and stops
        // at a zero byte: such files are never parsed.
        { "ParserNeverEnds", fixtureBytes ("hostile/preset-parser-never-ends.fx"), false },
        { "InvalidUtf8", fixtureBytes ("hostile/preset-invalid-utf8-overread.fx"), false },
        { "ZeroByte", bytes ("<Preset name=\"X\" state=\"01 02\"/>\0<Preset"), false },
        { "ZeroByteInAName", bytes ("<Preset name=\"X\0\" state=\"01 02\"/>"), false },
        { "CutSequence", text ("<Preset name=\"X\" state=\"01 02\"/>\xe2\x82"), false },
        { "LoneLeadByte", text ("<Preset name=\"\xff\xfe\" state=\"01 02\"/>"), false },
        { "OverlongSlash", text ("<Preset name=\"a\xc0\xaf" "b\" state=\"01 02\"/>"), false },
        { "Surrogate", text ("<Preset name=\"\xed\xa0\x80\" state=\"01 02\"/>"), false },
        { "BeyondUnicode", text ("<Preset name=\"\xf4\x90\x80\x80\" state=\"01 02\"/>"), false },
        { "UnendedComment", text ("<!-- <Preset name=\"X\"/>"), false },
        { "UnendedDeclaration", text ("<?xml version=\"1.0\""), false },

        // Well-formed text that the parser never returns from or crashes on.
        { "ProcessingInstruction", fixtureBytes ("hostile/preset-processing-instruction-hang.fx"), false },

        // Text that overflows the stack, takes quadratic time, reads past its end or holds
        // references beyond Unicode.
        { "DeepNesting", fixtureBytes ("hostile/preset-deep-nesting-stack-overflow.fx"), false },
        { "Ampersands", fixtureBytes ("hostile/preset-ampersands-quadratic.fx"), false },
        { "ReferenceBeyondUnicode", fixtureBytes ("hostile/preset-character-reference-beyond-unicode.fx"), false },
        { "ReferenceAtTheEnd", fixtureBytes ("hostile/preset-charref-at-end-overread.fx"), false },
        { "Utf16", bytes ("\xff\xfe<\0P\0r\0e\0s\0e\0t\0 \0n\0a\0m\0e\0=\0\"\0X\0\"\0/\0>\0"), false },
    };

    // Content that only looked like markup to a scan of the text is a preset without metadata.
    for (const auto& markup : HostileXml::family ("Preset"))
        cases.push_back ({ "Markup" + juce::String ((int) cases.size()), text (markup.text.toRawUTF8()), markup.isContent });

    folder().createDirectory();

    for (const auto& c : cases)
        writeBytes (folder().getChildFile (c.name + ".fx"), c.bytes);

    scanAndWait();

    for (const auto& c : cases)
    {
        const auto file = folder().getChildFile (c.name + ".fx");
        EXPECT_EQ (processor->getProgramNames().contains (c.name), c.listed) << c.name;

        if (c.listed)
        {
            processor->setCurrentProgram (processor->getProgramNames().indexOf (c.name));
            EXPECT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); })) << c.name;
        }
        else
        {
            closeNotices();
            processor->addPresetFile (file);
            EXPECT_TRUE (notices().contains ("Could not read the preset file " + file.getFileName())) << c.name;
        }

        juce::MemoryBlock after;
        EXPECT_TRUE (file.existsAsFile()) << c.name;
        file.loadFileAsData (after);
        EXPECT_EQ (after, c.bytes) << c.name;
    }

    // A listed preset whose file has turned hostile since the scan: loading it says so.
    const auto changed = writeLoadablePreset (folder().getChildFile ("Changed.fx"), 2, 48);
    scanAndWait();
    ASSERT_TRUE (processor->getProgramNames().contains ("Changed"));

    for (const auto& c : cases)
    {
        if (c.listed)
            continue;

        // Another program first: selecting the current one again loads nothing.
        processor->setCurrentProgram (processor->getProgramNames().indexOf ("NoState"));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); })) << c.name;
        closeNotices();

        writeBytes (changed, c.bytes);
        processor->setCurrentProgram (processor->getProgramNames().indexOf ("Changed"));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); })) << c.name;
        EXPECT_TRUE (notices().contains ("Could not read the preset file Changed.fx")) << c.name;

        juce::MemoryBlock after;
        changed.loadFileAsData (after);
        EXPECT_EQ (after, c.bytes) << c.name;
    }
}

namespace
{
    /** Runs the function in a child process whose address space may grow by only 512 MiB, as on
        a machine with no memory to spare; the child's exit code, or -1 when it is killed, ends
        by a signal or runs for more than two minutes. */
    int inChildWithLittleMemory (const std::function<bool()>& function)
    {
        const auto child = ::fork();

        if (child == 0)
        {
            // The address space in use now (its first figure, in pages), and a little more.
            long pages = 0;

            if (auto* statm = std::fopen ("/proc/self/statm", "r"))
            {
                if (std::fscanf (statm, "%ld", &pages) != 1)
                    pages = 0;

                std::fclose (statm);
            }

            const rlim_t limit = (rlim_t) pages * (rlim_t) ::sysconf (_SC_PAGESIZE) + ((rlim_t) 512 << 20);
            const rlimit memory { limit, limit };

            if (pages == 0 || ::setrlimit (RLIMIT_AS, &memory) != 0)
                ::_exit (3);

            try
            {
                ::_exit (function() ? 0 : 1);
            }
            catch (...)
            {
                ::_exit (2);
            }
        }

        int status = 0;

        for (int waited = 0; waited < 1200; ++waited)
        {
            if (::waitpid (child, &status, WNOHANG) == child)
                return WIFEXITED (status) ? WEXITSTATUS (status) : -1;

            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }

        ::kill (child, SIGKILL);
        ::waitpid (child, &status, 0);
        return -1;
    }
} // namespace

namespace
{
    /** The bytes the calling thread has read from files and pipes so far, as the kernel counts
        them. */
    juce::int64 bytesReadByThisThread()
    {
        std::ifstream io ("/proc/thread-self/io");
        std::string key;
        juce::int64 bytes = -1;

        while (io >> key)
            if (key == "rchar:")
                io >> bytes;

        return bytes;
    }
} // namespace

TEST_F (PresetTest, ALargePresetChosenBeforeTheLibraryListsItIsReadOnceOnTheMessageThread)
{
    // A large preset, listed by the scan and then dropped from the library, as when a host
    // chooses a program while the library is still loading.
    const auto file = writeLoadablePreset (folder().getChildFile ("Large.fx"), 1453, 50,
                                           attributes ({ { "comments", juce::String::repeatedString ("a long comment ", 300000).toRawUTF8() } }));
    scanAndWait();
    libraryPresets().removeChild (libraryPresets().getChildWithProperty ("name", "Large"), nullptr);

    const auto index = processor->getProgramNames().indexOf ("Large");
    ASSERT_GE (index, 0);
    const auto before = bytesReadByThisThread();
    ASSERT_GE (before, 0);

    processor->setCurrentProgram (index);
    const auto read = bytesReadByThisThread() - before;

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); }));
    EXPECT_EQ (processor->scaleMask.load(), 1453);
    EXPECT_EQ (libraryPresets().getChildWithProperty ("name", "Large")["path"].toString(), file.getFullPathName());
    EXPECT_GE (read, file.getSize());
    EXPECT_LT (read, file.getSize() * 3 / 2) << read << " bytes read for a file of " << file.getSize();
}

TEST_F (PresetTest, APresetFileLargerThanAnyPresetIsRefusedUnreadWhereMemoryIsShort)
{
    folder().createDirectory();
    const auto huge = folder().getChildFile ("Huge.fx");
    ASSERT_TRUE (makeSparseFile (huge, sixGigabytes));

    // 0: read as refused; 2: it threw (no memory for the whole file); -1: it crashed or hung.
    EXPECT_EQ (inChildWithLittleMemory ([&] { return PresetFile::read (huge) == nullptr; }), 0);
    EXPECT_EQ (huge.getSize(), sixGigabytes);
}

TEST_F (PresetTest, AScanNamesEachPresetFileItCannotReadOnceAndListsEveryOther)
{
    folder().createDirectory();
    writeLoadablePreset (folder().getChildFile ("A.fx"), 1453, 50);
    writeBytes (folder().getChildFile ("B Broken.fx"), juce::MemoryBlock ("<Preset", 7));
    writeBytes (folder().getChildFile ("C Deep.fx"), fixtureBytes ("hostile/preset-deep-nesting-stack-overflow.fx"));
    const auto huge = folder().getChildFile ("D Huge.fx");
    ASSERT_TRUE (makeSparseFile (huge, sixGigabytes));
    writeLoadablePreset (folder().getChildFile ("Z.fx"), 2741, 48);

    closeNotices();
    scanAndWait();

    for (const auto* name : { "A", "Z" })
        EXPECT_TRUE (processor->getProgramNames().contains (name)) << name;

    for (const auto* name : { "B Broken", "C Deep", "D Huge" })
        EXPECT_FALSE (processor->getProgramNames().contains (name)) << name;

    EXPECT_EQ (notices().joinIntoString ("|"), juce::String (PresetFolderScan::skippedNotice) + " B Broken.fx, C Deep.fx, D Huge.fx");
    EXPECT_EQ (huge.getSize(), sixGigabytes);

    // Told once: the next scan names none of them again.
    closeNotices();
    scanAndWait();
    EXPECT_EQ (notices().joinIntoString ("|"), "");
    EXPECT_TRUE (processor->getProgramNames().contains ("Z"));

    // Chosen by the user, it is named again and the current preset stays.
    loadProgram ("A");
    closeNotices();
    processor->addPresetFile (huge);
    EXPECT_EQ (notices().joinIntoString ("|"), "Could not read the preset file D Huge.fx");
    EXPECT_EQ (processor->scaleMask.load(), 1453);
    EXPECT_EQ (huge.getSize(), sixGigabytes);
}


TEST_F (PresetTest, PresetFilesWhoseNamesAreNotUtf8AreSkippedAndTheirFolderToldOnceWhileEveryOtherIsListed)
{
    const auto keys = folder().getChildFile ("Keys");
    writeLoadablePreset (folder().getChildFile ("A.fx"), 1453, 50);
    const auto kept = writeLoadablePreset (keys.getChildFile ("K.fx"), 2741, 48);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (kept.loadFileAsData (bytes));

    const auto badNames = namesThatAreNotUtf8 (".fx");

    for (const auto& name : badNames)
        ASSERT_TRUE (writeFileNamedByBytes (keys, name, bytes));

    closeNotices();
    scanAndWait();

    const auto names = processor->getProgramNames();
    EXPECT_TRUE (names.contains ("A"));
    EXPECT_TRUE (names.contains ("K"));

    for (const auto& name : names)
        EXPECT_FALSE (Utf8Text::standsForIllFormedBytes (name)) << name;

    EXPECT_EQ (processor->getPresetFileNames ("Keys"), juce::StringArray ("K"));
    EXPECT_EQ (notices().joinIntoString ("|"), juce::String (ListedFileName::skippedNotice) + " " + keys.getFullPathName());

    // Told once, and every file is still there.
    closeNotices();
    scanAndWait();
    EXPECT_EQ (notices().joinIntoString ("|"), "");
    EXPECT_EQ (keys.getNumberOfChildFiles (juce::File::findFiles), (int) badNames.size() + 1);
    deleteFolderByBytes (keys);
}
TEST_F (PresetTest, FoldersWhoseNamesAreNotUtf8AreToldOnceByTheirParentAndEveryOtherPresetIsListed)
{
    const auto pads = folder().getChildFile ("Pads");
    const auto notes = folder().getChildFile ("Notes");
    const auto kept = writeLoadablePreset (pads.getChildFile ("P.fx"), 2741, 48);
    writeLoadablePreset (folder().getChildFile ("A.fx"), 1453, 50);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (kept.loadFileAsData (bytes));

    // Each folder holds a preset that no scan can reach; a file that is no preset is no one's.
    for (const auto& name : namesThatAreNotUtf8 (""))
    {
        ASSERT_TRUE (makeFolderNamedByBytes (pads, name));
        ASSERT_TRUE (writeFileNamedByBytes (pads, name + "/Inside.fx", bytes));
    }

    notes.createDirectory();
    ASSERT_TRUE (writeFileNamedByBytes (notes, "read me \x80.txt", juce::MemoryBlock ("notes", 5)));

    closeNotices();
    scanAndWait();

    const auto names = processor->getProgramNames();
    EXPECT_TRUE (names.contains ("A"));
    EXPECT_TRUE (names.contains ("P"));
    EXPECT_FALSE (names.contains ("Inside"));
    EXPECT_EQ (notices().joinIntoString ("|"), juce::String (ListedFileName::skippedNotice) + " " + pads.getFullPathName());

    // Told once; every folder is still there.
    closeNotices();
    scanAndWait();
    EXPECT_EQ (notices().joinIntoString ("|"), "");
    EXPECT_EQ (pads.getNumberOfChildFiles (juce::File::findFilesAndDirectories), (int) namesThatAreNotUtf8 ("").size() + 1);
    deleteFolderByBytes (pads);
    deleteFolderByBytes (notes);
}

// The framework lists a name whose bytes are not UTF-8 by the text of a name that truly holds
// U+FFFD, and enters a folder's such twin as the folder itself: the twin preset and what the
// folder holds are listed once, never as two presets of one name, and the name is told.
TEST_F (PresetTest, APresetOrFolderNamedByBytesNotUtf8BesideItsTextTwinIsToldAndTheTwinListedOnce)
{
    const auto kept = writeLoadablePreset (folder().getChildFile ("A.fx"), 1453, 50);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (kept.loadFileAsData (bytes));

    const auto twinName = [] (const char* name) { return juce::String::fromUTF8 (textTwinOf (name).c_str()); };
    const auto keys = folder().getChildFile ("Keys");
    const auto pads = folder().getChildFile ("Pads");

    const struct
    {
        juce::File folder;
        std::function<bool()> write;
        juce::String listed;
    } cases[] = {
        { keys, [&] { return writeFileNamedByBytes (keys, textTwinOf ("Lead \x80.fx"), bytes) && writeFileNamedByBytes (keys, "Lead \x80.fx", bytes); },
          twinName ("Lead \x80") },
        { pads, [&] { return pads.getChildFile (twinName ("Pack \x80")).createDirectory().wasOk()
                             && writeFileNamedByBytes (pads.getChildFile (twinName ("Pack \x80")), "Pad.fx", bytes)
                             && makeFolderNamedByBytes (pads, "Pack \x80"); },
          "Pad" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.folder.createDirectory());
        ASSERT_TRUE (c.write()) << c.listed;

        closeNotices();
        scanAndWait();

        EXPECT_TRUE (processor->getProgramNames().contains (c.listed)) << c.listed;
        EXPECT_EQ (notices().joinIntoString ("|"), juce::String (ListedFileName::skippedNotice) + " " + c.folder.getFullPathName()) << c.listed;
        deleteFolderByBytes (c.folder);
    }
}

TEST_F (PresetTest, APresetWhoseStateCannotBeUsedEndsItsLoadKeepsTheSoundAndSaysSo)
{
    const auto blob = [] (const juce::String& xml) { return PresetFile::stateToText (HostileXml::asHostState (xml)); };

    const auto good = stateText (1453, 50);

    // Preset files that read well but whose state is no state of this instrument, or none.
    const std::vector<std::pair<juce::String, juce::String>> states {
        { "RenamedRoot", blob ("<XWPadmira name=\"\"/>") },
        { "OtherPlugin", blob ("<OtherSynth gain=\"1\"/>") },
        { "InnerType", blob ("<state/>") },
        { "NoRoot", blob ("") },
        { "Markup", blob ("<VWPadmira><?\?>i</VWPadmira>") },
        { "CutState", good.substring (0, 60) },
        { "NoHostState", "01 02 03" },
    };

    writeBytes (folder().getChildFile ("Fuzzed.fx"), fixtureBytes ("hostile/preset-never-finishes-loading.fx"));

    for (const auto& [name, state] : states)
        writePresetFile (folder().getChildFile (name + ".fx"), attributes ({ { "name", name.toRawUTF8() }, { "state", state.toRawUTF8() } }));

    writeLoadablePreset (folder().getChildFile ("Good.fx"), 1453, 50);
    writeLoadablePreset (folder().getChildFile ("Other.fx"), 2741, 48);
    scanAndWait();

    juce::StringArray names ("Fuzzed");

    for (const auto& state : states)
        names.add (state.first);

    for (const auto& name : names)
    {
        loadProgram ("Good");
        ASSERT_EQ (processor->scaleMask.load(), 1453) << name;
        const auto file = folder().getChildFile (name + ".fx");
        juce::MemoryBlock before;
        file.loadFileAsData (before);
        closeNotices();

        const auto index = processor->getProgramNames().indexOf (name);
        ASSERT_GE (index, 0) << name;
        processor->setCurrentProgram (index);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); })) << name;
        EXPECT_EQ (processor->scaleMask.load(), 1453) << name << ": the sound is kept";
        EXPECT_EQ (notices().joinIntoString ("|"), "Could not read the preset file " + file.getFileName()) << name;

        juce::MemoryBlock after;
        file.loadFileAsData (after);
        EXPECT_EQ (after, before) << name;

        // The load has ended: another program loads.
        loadProgram ("Other");
        EXPECT_EQ (processor->scaleMask.load(), 2741) << name;
    }
}

TEST_F (PresetTest, RegisteringASavedPresetDoesNotFeedItsStateBackIntoTheNextSave)
{
    writeLoadablePreset (folder().getChildFile ("Bass.fx"), 1453, 50);
    scanAndWait();
    loadProgram ("Bass");

    const auto file = folder().getChildFile ("Bass.fx");
    juce::Array<juce::int64> sizes;

    // What the save panel does: save, then register the file.
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_TRUE (processor->savePreset());
        processor->addPresetFile (file);
        sizes.add (file.getSize());
        EXPECT_FALSE (processor->metaTree.hasProperty ("state")) << "round " << round;
    }

    EXPECT_LT (sizes.getLast(), sizes.getFirst() + 1000);
}

//==============================================================================
TEST_F (PresetTest, HostileNamesPacksAndGroupsNeverLeaveThePresetFolder)
{
    struct Case
    {
        const char *name, *pack, *group;
    };

    // Absolute paths that point at a folder of the test's own HOME, never at the machine's.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto absoluteName = home.getChildFile ("outside/Evil").getFullPathName().toStdString();
    const auto absoluteFolder = home.getChildFile ("outside").getFullPathName().toStdString();

    const juce::String longName = juce::String::repeatedString ("n", 300);
    const juce::String longTilde = "~" + juce::String::repeatedString ("a", 300);
    const Case cases[] {
        { "../../Evil", "", nullptr },
        { "..", "", nullptr },
        { ".", "", nullptr },
        { "", "Drums", nullptr },
        { "*", "", nullptr },
        { "a?b", "", nullptr },
        { "Keys/Lead", "", nullptr },
        { "Keys\\Lead", "", nullptr },
        { absoluteName.c_str(), "", nullptr },
        { "Fine", "../..", nullptr },
        { "Fine", "..", nullptr },
        { "Fine", absoluteFolder.c_str(), nullptr },
        { "Fine", "a/../../b", nullptr },
        { "Fine", "Drums", ".." },
        { "Fine", "Drums", "../../../x" },
        { "Fine", "", "../../up" },
        { "Fine", "%2e%2e", nullptr },
        { longName.toRawUTF8(), "", nullptr },
        { "Name\xc0\xae\xc0\xae", "", nullptr },
        { "\xc0\xae\xc0\xae", "", nullptr },
        { "Fine", "\xc0\xae\xc0\xae", nullptr },

        // Parts that JUCE would read as a user's home folder.
        { "~", "", nullptr },
        { "~root", "", nullptr },
        { longTilde.toRawUTF8(), "", nullptr },
        { "~~", "", nullptr },
        { "Fine", "~", nullptr },
        { "Fine", longTilde.toRawUTF8(), nullptr },
        { "Fine", "a/~c", nullptr },
        { "Fine", "Drums", "~" },
        { "Fine", "Drums", longTilde.toRawUTF8() },
        { "Fine", "", "~/x" },
    };

    const auto pluginFolder = folder().getFullPathName();
    const auto outside = [&] {
        juce::StringArray paths;

        for (const auto& path : filesBelowHome())
            if (! path.startsWith (pluginFolder + "/"))
                paths.add (path);

        return paths;
    };

    const auto before = outside();

    for (const auto& c : cases)
    {
        const auto name = juce::String::fromUTF8 (c.name), pack = juce::String::fromUTF8 (c.pack);
        const auto what = name + " | " + pack + " | " + (c.group != nullptr ? c.group : "-");
        processor->metaTree = meta ({ { "name", name }, { "pack", pack } });

        if (c.group != nullptr)
            processor->metaTree.setProperty ("group_subdir", c.group, nullptr);

        if (processor->savePreset())
        {
            // Whatever was written lies inside the plug-in's preset folder, and is found again.
            const auto file = processor->getPresetFile (processor->metaTree["name"].toString());
            EXPECT_TRUE (file.isAChildOf (folder())) << what;
        }

        EXPECT_FALSE (processor->isSaving()) << what;
    }

    EXPECT_EQ (outside().joinIntoString ("\n"), before.joinIntoString ("\n"));
    EXPECT_TRUE (processor->getPresetFile (longName).existsAsFile()) << "a long name is shortened, not refused";
}

TEST_F (PresetTest, APresetNameIsANameNeverAPattern)
{
    for (const auto* name : { "Bass", "Keys", "Drums/Kick" })
        writePresetFile (folder().getChildFile (juce::String (name) + ".fx"), {});

    EXPECT_EQ (processor->getPresetFile ("bass").getFullPathName(), folder().getChildFile ("Bass.fx").getFullPathName());
    EXPECT_EQ (processor->getPresetFile ("kick").getFullPathName(), folder().getChildFile ("Drums/Kick.fx").getFullPathName());

    for (const auto* pattern : { "*", "?ass", "B*", "*.fx", "..", "", "Ba[s]s" })
        EXPECT_EQ (processor->getPresetFile (pattern).getFullPathName(), "") << pattern;

    EXPECT_EQ (processor->getPresetFileNames (""), juce::StringArray ("Bass", "Keys"));
    EXPECT_EQ (processor->getPresetFileNames ("Drums"), juce::StringArray ("Kick"));
    EXPECT_TRUE (processor->getPresetFileNames ("..").isEmpty());
    EXPECT_TRUE (processor->getPresetFileNames ("Missing").isEmpty());
}

TEST_F (PresetTest, AnAutomatorSavedInAPresetRunsAgainWhenItIsLoaded)
{
    // The instrument keeps its list empty; a processor with one parameter in it carries one.
    struct AutomatedProcessor : public PresetProcessor
    {
        AutomatedProcessor() { getOrCreateParam (0)->setRange (0.0, 100.0); }
    };

    processor = std::make_unique<AutomatedProcessor>();
    processor->finishCreation();
    auto* value = processor->getParamValueObject (0);
    value->setValue (20.0);
    auto& automator = value->getOrCreateAutomator();
    automator.setEnabled (true);
    automator.getRange().setValue (10.0);
    automator.getFrequency().setValue (0.5);
    automator.generator.setWaveType (WaveGenerator::square);
    processor->metaTree = meta ({ { "name", "Moving" } });
    ASSERT_TRUE (processor->savePreset());

    automator.setEnabled (false);
    value->setValue (70.0);
    automator.generator.setWaveType (WaveGenerator::sine);
    automator.getRange().setValue (90.0);
    processor->resetStateTrees();
    scanAndWait();
    loadProgram ("Moving");

    EXPECT_TRUE (automator.isEnabled());
    EXPECT_NEAR (automator.getBaseValue(), 0.2, 1e-6);
    EXPECT_DOUBLE_EQ ((double) automator.getRange().getValue(), 10.0);
    EXPECT_DOUBLE_EQ ((double) automator.getFrequency().getValue(), 0.5);
    EXPECT_EQ (automator.generator.getWaveType(), (int) WaveGenerator::square);

    // A square of 10 % swings the parameter by 5 either side of 20.
    struct Head : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return PositionInfo {}; }
    } head;

    processor->setPlayHead (&head);
    processor->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    std::set<float> seen;

    for (int block = 0; block < 200; ++block)
    {
        processor->processBlock (audio, midi);
        seen.insert (std::round (processor->getParamValue (0) * 10.0f) / 10.0f);
    }

    EXPECT_EQ (seen, (std::set<float> { 15.0f, 25.0f }));
}
