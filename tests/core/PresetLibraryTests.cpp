/*
 * Tests for a plug-in's preset library. They cover how a folder scan moves misplaced preset files
 * into pack folders and refuses pack names that would lead out of the preset folder, onto links or
 * into the user's own folder. They also cover how skipped, blocked and unlisted files are reported
 * in notices, and how metadata and ownership are merged. Further tests cover loading presets by
 * name or by download, which thread changes the shared trees, and what the first audio blocks or a
 * host state load. Most tests write files through the fixture's helpers, run a scan and wait for
 * it, then compare files on disk, the library's entries and the program list.
 */
#include "core/PresetFolderScan.h"
#include "core/PresetTesting.h"
#include "core/ValueTreeFile.h"
#include "support/Fixtures.h"
#include "support/UserFolders.h"

#include <map>
#include <set>
#include <thread>

namespace
{
    // Builds a tree of the given type, setting each pair as a property with no undo manager; a
    // repeated key keeps its last value. The tests use it for expected metadata, for web-service
    // replies and for entries placed in the library by hand.
    juce::ValueTree tree (const char* type, std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        juce::ValueTree t (type);

        for (const auto& [key, value] : properties)
            t.setProperty (key, value, nullptr);

        return t;
    }

    /** Records the thread of every change made to a tree or below it. */
    struct ChangeThreads : public juce::ValueTree::Listener
    {
        // The copy of the tree refers to the same shared tree, so listening lasts as long as this
        // object. The destructor removes the listener so the tree never calls back into a
        // destroyed object.
        explicit ChangeThreads (juce::ValueTree t) : watched (t) { watched.addListener (this); }
        ~ChangeThreads() override { watched.removeListener (this); }

        // Callbacks may come from any thread, so both fields are changed under the lock. The set
        // keeps distinct thread ids and the counter counts every callback. A single change made
        // off the message thread therefore adds a second id, and the tests' comparison with a
        // one-element set fails.
        void record()
        {
            const std::lock_guard<std::mutex> l (lock);
            threads.insert (juce::Thread::getCurrentThreadId());
            ++changes;
        }

        // Only property changes, added children and removed children are counted; the other
        // listener callbacks keep JUCE's empty defaults.
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { record(); }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { record(); }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { record(); }

        juce::ValueTree watched;
        std::mutex lock;
        std::set<juce::Thread::ThreadID> threads;
        // Read by the tests only while holding the lock, after the scan has finished.
        int changes = 0;
    };

    // Gives the processor a play head whose position is a default PositionInfo, so a processed
    // block has a host position to ask for.
    struct PlayingHead : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return PositionInfo(); }
    };

    // Processes one two-channel block of 512 samples with no MIDI, which matches the block size
    // the tests pass to prepareToPlay.
    void runBlock (juce::AudioProcessor& processor)
    {
        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        processor.processBlock (audio, midi);
    }
}

//==============================================================================
TEST_F (PresetTest, TheScanMovesMisplacedFilesIntoTheirPackFolder)
{
    // One preset file: where it is written below the preset folder, the attributes it carries,
    // where the scan must leave it and the pack its entry must have.
    struct Case
    {
        const char* placed;
        juce::StringPairArray attributes;
        const char* expected; // where the file lies after the scan
        const char* pack;     // the entry's "pack"
    };

    // Lead is misplaced in Misc and moves to Keys, while Pad already lies below Keys (in Soft), so
    // it stays. Group has an empty pack but a preset_group of Strings, so it moves to Strings and
    // its entry's pack becomes Strings. Loose has no pack and stays, with no pack property. Low's
    // lowercase "keys" gets a folder spelled as written.
    const Case cases[] {
        { "Misc/Lead.fx", attributes ({ { "pack", "Keys" } }), "Keys/Lead.fx", "Keys" },
        { "Keys/Soft/Pad.fx", attributes ({ { "pack", "Keys" } }), "Keys/Soft/Pad.fx", "Keys" },
        { "Keys/Organ.fx", attributes ({ { "pack", "Keys" } }), "Keys/Organ.fx", "Keys" },
        { "Group.fx", attributes ({ { "pack", "" }, { "preset_group", "Strings" } }), "Strings/Group.fx", "Strings" },
        { "Loose.fx", attributes ({ { "name", "Loose" } }), "Loose.fx", nullptr },
        { "Misc/Low.fx", attributes ({ { "pack", "keys" } }), "keys/Low.fx", "keys" },
    };

    for (const auto& c : cases)
        writePresetFile (folder().getChildFile (c.placed), c.attributes);

    scanAndWait();

    for (const auto& c : cases)
    {
        // The leading slash makes the path absolute so a juce::File can be built from it just to
        // take the file's stem, such as "Lead" from "Keys/Lead.fx".
        const auto name = juce::File (juce::String ("/") + c.expected).getFileNameWithoutExtension();
        const auto file = folder().getChildFile (c.expected);
        EXPECT_TRUE (file.existsAsFile()) << c.expected;

        // Entries are found by their name property, which the scan takes from the file's stem, so
        // each file name in the cases must be unique.
        const auto entry = libraryPresets().getChildWithProperty ("name", name);
        ASSERT_TRUE (entry.isValid()) << c.expected;
        EXPECT_EQ (entry["path"].toString(), file.getFullPathName()) << c.expected;
        EXPECT_EQ (entry["preset_name"].toString(), name) << c.expected;
        // For Loose the entry must lack the pack property altogether, not merely hold an empty
        // one.
        EXPECT_EQ (entry.hasProperty ("pack"), c.pack != nullptr) << c.expected;
        EXPECT_EQ (entry["pack"].toString(), juce::String (c.pack)) << c.expected;
    }

    // The misplaced file must be gone from its old place, so the scan moved it rather than copying
    // it.
    EXPECT_FALSE (folder().getChildFile ("Misc/Lead.fx").exists());
    // Every preset, moved or not, is a program once, and the list comes in name order.
    EXPECT_EQ (processor->getProgramNames(), juce::StringArray ("Group", "Lead", "Loose", "Low", "Organ", "Pad"));
}

TEST_F (PresetTest, AMoveNeverWritesOverAnotherPresetOrLeavesThePresetFolder)
{
    // Files outside the preset folder sit below the home folder, so the checks at the end can
    // search the whole home tree for anything that escaped.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto outsideFolder = home.getChildFile ("outside");

    // Two presets of one name: the misplaced one stays where it is.
    writePresetFile (folder().getChildFile ("Keys/Dup.fx"), attributes ({ { "pack", "Keys" }, { "id", "1" } }));
    // Both files are named Dup. The misplaced one would move to Keys/Dup.fx, where the other
    // already lies; the id attributes checked after the scan show that neither was overwritten.
    writePresetFile (folder().getChildFile ("Misc/Dup.fx"), attributes ({ { "pack", "Keys" }, { "id", "2" } }));

    // Packs that try to lead elsewhere, or that JUCE would read as a user's home folder.
    const auto longTilde = "~" + std::string (300, 'a');
    // Each pack is written into Misc/Hostile<i>.fx, where i is its index here. That gives Hostile0
    // "../../../Escape", Hostile7 "~", Hostile9 "~/Tilde", Hostile10 the long tilde name,
    // Hostile11 "~~" and Hostile12 "a/~c". The checks below name files by these indices.
    const char* hostilePacks[] { "../../../Escape", "..", ".", "a/../../b", "\xc0\xae\xc0\xae", "%2e%2e", "Keys/",
                                 "~", "~root", "~/Tilde", longTilde.c_str(), "~~", "a/~c" };
    // Counts up with each file written, so the file's number matches the pack's index in
    // hostilePacks.
    int n = 0;

    for (const auto* pack : hostilePacks)
        writePresetFile (folder().getChildFile ("Misc/Hostile" + juce::String (n++) + ".fx"), attributes ({ { "pack", pack } }));

    // A pack holding an absolute path to a folder outside the preset folder.
    writePresetFile (folder().getChildFile ("Misc/Absolute.fx"), attributes ({ { "pack", outsideFolder.getFullPathName().toRawUTF8() } }));

    // The fuzzed preset: a "pack" of "~" and 200 letters.
    const auto fuzzed = folder().getChildFile ("Misc/FuzzedPack.fx");
    // Written from raw fixture bytes rather than through writePresetFile; the bytes are compared
    // again after the scan to show the file was left byte for byte.
    writeBytes (fuzzed, fixtureBytes ("hostile/preset-pack-name-tilde.fx"));

    // A link in the preset folder to a folder elsewhere: what lies there is not moved.
    const auto linkedFile = writePresetFile (outsideFolder.getChildFile ("Linked.fx"), attributes ({ { "pack", "Keys" } }));
    // Makes folder()/Link a symbolic link to outsideFolder. A scan that followed it would find
    // Linked.fx, whose pack is Keys, and could move it out of outsideFolder.
    ASSERT_TRUE (outsideFolder.createSymbolicLink (folder().getChildFile ("Link"), true));

    scanAndWait();

    EXPECT_EQ (PresetFile::read (folder().getChildFile ("Keys/Dup.fx"))->getStringAttribute ("id"), "1");
    EXPECT_EQ (PresetFile::read (folder().getChildFile ("Misc/Dup.fx"))->getStringAttribute ("id"), "2");
    EXPECT_TRUE (linkedFile.existsAsFile());
    // outsideFolder must still hold exactly its one file: nothing was moved into it, including
    // Absolute.fx, and Linked.fx was not taken away.
    EXPECT_EQ (outsideFolder.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 1);

    // Links are not followed here, so this only looks at what physically lies below the preset
    // folder; isAChildOf compares paths.
    for (const auto& file : folder().findChildFiles (juce::File::findFiles, true, "*.fx", juce::File::FollowSymlinks::no))
        EXPECT_TRUE (file.isAChildOf (folder())) << file.getFullPathName();

    // Any .fx file anywhere below home must be in the preset folder or be the linked file, which
    // catches a move through "..", an absolute path or a tilde.
    for (const auto& file : home.findChildFiles (juce::File::findFiles, true, "*.fx", juce::File::FollowSymlinks::no))
        EXPECT_TRUE (file.isAChildOf (folder()) || file == linkedFile) << file.getFullPathName();

    // From "../../../Escape" only the last part, "Escape", is used, so the file lands in
    // folder()/Escape. In the same way "~/Tilde" becomes "Tilde" for Hostile9.
    EXPECT_TRUE (folder().getChildFile ("Escape/Hostile0.fx").existsAsFile()) << "only the last part of a path names the pack";
    EXPECT_TRUE (folder().getChildFile ("Tilde/Hostile9.fx").existsAsFile()) << "only the last part of a path names the pack";
    EXPECT_TRUE (processor->getProgramNames().contains ("Hostile7")) << "a preset whose pack is refused is a preset where it lies";

    // These packs still begin with a tilde after their last part is taken ("~", "~root", the long
    // one, "~~", "~c"), so they are refused and the files stay in Misc.
    for (const auto* name : { "Hostile7.fx", "Hostile8.fx", "Hostile10.fx", "Hostile11.fx", "Hostile12.fx", "FuzzedPack.fx" })
        EXPECT_TRUE (folder().getChildFile ("Misc").getChildFile (name).existsAsFile()) << name;

    juce::MemoryBlock after;
    fuzzed.loadFileAsData (after);
    EXPECT_EQ (after, fixtureBytes ("hostile/preset-pack-name-tilde.fx"));
}

TEST_F (PresetTest, APackNameFromAFileNeverDeletesAnythingAndBlockedMovesAreReported)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto outsideFile = home.getChildFile ("outside.txt");
    // The target of the link-to-file case; its text is snapshotted below and must survive the
    // scan.
    ASSERT_TRUE (outsideFile.replaceWithText ("the user's"));

    // What stands where the pack folder would go, made before the scan.
    enum class Place { absent, realFolder, userPreset, itself, linkToFile, linkToFolder, danglingLink, linkLoop };

    struct Case
    {
        const char* placed; // the preset file, below the plug-in preset folder
        juce::String pack;  // its "pack"
        Place place;
        bool moved;
    };

    // Self.fx's pack names the file itself. Mover's pack "Lead.fx" collides with a user preset at
    // that path, and the link cases put a link where the folder would go; all of these stay. Real
    // moves into an existing folder, Fresh into a new one, and Long into the folder that
    // createLegalFileName makes of 300 letters.
    const Case cases[] {
        { "Self.fx", "Self.fx", Place::itself, false },
        { "Misc/Mover.fx", "Lead.fx", Place::userPreset, false },
        { "Misc/ToFile.fx", "FileLink", Place::linkToFile, false },
        { "Misc/ToFolder.fx", "FolderLink", Place::linkToFolder, false },
        { "Misc/Dangling.fx", "Nowhere", Place::danglingLink, false },
        { "Misc/Looped.fx", "Loop", Place::linkLoop, false },
        { "Misc/IntoFolder.fx", "Real", Place::realFolder, true },
        { "Misc/IntoNew.fx", "Fresh", Place::absent, true },
        { "Misc/Long.fx", juce::String::repeatedString ("p", 300), Place::absent, true },
    };

    // Puts the pack through createLegalFileName, so the expected folder is whatever legal name
    // that gives, not the raw pack.
    const auto packFolderOf = [&] (const Case& c) { return folder().getChildFile (juce::File::createLegalFileName (c.pack)); };
    // Maps a preset that should have moved to its pack folder and returns every other path
    // unchanged. The same map checks both the presets and the snapshot of all files under home.
    const auto placeAfterScan = [&] (const juce::File& file) {
        for (const auto& c : cases)
            if (c.moved && folder().getChildFile (c.placed) == file)
                return packFolderOf (c).getChildFile (file.getFileName());

        return file;
    };

    for (const auto& c : cases)
    {
        const auto packPlace = packFolderOf (c);
        const auto elsewhere = home.getChildFile ("elsewhere");

        switch (c.place)
        {
            case Place::absent:
            case Place::itself: break;
            case Place::realFolder: ASSERT_TRUE (packPlace.createDirectory()); break;
            // A loadable preset file sits exactly where the folder "Lead.fx" would be made, so the
            // move must neither replace nor delete it.
            case Place::userPreset: writeLoadablePreset (packPlace, 0x0ab5, 50); break;
            case Place::linkToFile: ASSERT_TRUE (outsideFile.createSymbolicLink (packPlace, true)); break;
            case Place::linkToFolder: ASSERT_TRUE (elsewhere.createDirectory() && elsewhere.createSymbolicLink (packPlace, true)); break;
            case Place::danglingLink: ASSERT_TRUE (home.getChildFile ("gone").createSymbolicLink (packPlace, true)); break;
            // A link that points at itself, so resolving it loops.
            case Place::linkLoop: ASSERT_TRUE (packPlace.createSymbolicLink (packPlace, true)); break;
        }

        // Each preset is written after its obstacle, so every obstacle is in place when the scan
        // starts.
        writeLoadablePreset (folder().getChildFile (c.placed), 0x0fff, 48, attributes ({ { "pack", c.pack.toRawUTF8() } }));
    }

    // Maps the path of every regular file under home to its text, taken before the scan.
    std::map<juce::String, juce::String> before;

    // Links are not followed and dangling or looping links fail existsAsFile, so only real files
    // are recorded, among them outside.txt and the user preset at Lead.fx.
    for (const auto& file : home.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        if (file.existsAsFile())
            before[file.getFullPathName()] = file.loadFileAsString();

    scanAndWait();

    for (const auto& c : cases)
    {
        const auto placed = folder().getChildFile (c.placed);
        const auto expected = placeAfterScan (placed);

        // Each preset must exist where placeAfterScan says, inside the preset folder, and its
        // entry's path must name that place.
        EXPECT_TRUE (expected.existsAsFile()) << c.placed;
        EXPECT_TRUE (expected.isAChildOf (folder())) << c.placed;
        EXPECT_EQ (libraryPresets().getChildWithProperty ("name", placed.getFileNameWithoutExtension())["path"].toString(),
                   expected.getFullPathName())
            << c.placed;
    }

    // Every file that was there is there still, with what it held, or lies in its pack folder.
    for (const auto& [path, text] : before)
    {
        // A moved preset is looked for in its pack folder and any other file at its old path, and
        // its text must be unchanged.
        const auto now = placeAfterScan (juce::File (path));
        EXPECT_TRUE (now.existsAsFile()) << path;
        EXPECT_EQ (now.loadFileAsString(), text) << path;
    }

    // The links at the pack paths must still be links, not replaced by folders.
    EXPECT_TRUE (folder().getChildFile ("Loop").isSymbolicLink());
    EXPECT_TRUE (folder().getChildFile ("FileLink").isSymbolicLink());
    // The folder the link points to stays empty, so nothing was moved through the link.
    EXPECT_EQ (home.getChildFile ("elsewhere").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // The presets left outside their pack folder are told in one notice (the first few named,
    // in order), once, not at every scan.
    EXPECT_EQ (notices().joinIntoString ("\n"), "Presets left outside their pack folder: Dangling, Looped, Mover and 3 more");

    // The same blocked files on a later scan raise no new notice.
    closeNotices();
    scanAndWait();
    EXPECT_TRUE (notices().isEmpty());
}

TEST_F (PresetTest, ScanningKeepsWhatEntriesHaveAndGivesEachOneAsset)
{
    // Bass's file carries id 9, a price, a product version, a state and two asset children.
    writePresetFile (folder().getChildFile ("Bass.fx"),
                     attributes ({ { "id", "9" }, { "price", "3" }, { "product_version", "6.7" }, { "state", "01 02" } }),
                     "  <asset id=\"77\" download_link=\"x.wav\"/>\r\n  <asset id=\"78\"/>");
    writePresetFile (folder().getChildFile ("Keys.fx"), attributes ({ { "pack", "" } }));

    // What the library already knows of Bass, from the web service.
    auto& library = processor->getSharedData().getLibraryManager();
    // Waits for the library to finish loading before adding entries to its tree by hand.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! library.isLoading(); }));
    auto presets = library.presetsTree.getOrCreateChildWithName (processor->getName(), nullptr);
    // Bass as the web service left it, with id 5 and owned. Gone names a file that does not exist.
    presets.appendChild (tree ("Preset", { { "name", "Bass" }, { "id", 5 }, { "owned", true } }), nullptr);
    presets.appendChild (tree ("Preset", { { "name", "Gone" }, { "path", "/nowhere/Gone.fx" } }), nullptr);

    // Two scans: the merge must give the same result when repeated, without stacking asset
    // children.
    scanAndWait();
    scanAndWait();

    const auto bass = presets.getChildWithProperty ("name", "Bass");
    // The file's id 9 does not replace the stored id 5.
    EXPECT_EQ ((int) bass["id"], 5) << "an id once set stays";
    EXPECT_TRUE ((bool) bass["owned"]) << "ownership never goes back through a merge";
    EXPECT_EQ (bass["price"].toString(), "3");
    // The file's state is not copied into the entry, though its price is.
    EXPECT_FALSE (bass.hasProperty ("state"));
    // Of the file's two assets the entry keeps one, the first (id 77).
    EXPECT_EQ (bass.getNumChildren(), 1);
    EXPECT_EQ (bass.getChildWithName ("asset")["id"].toString(), "77");

    // Bass, Gone and Keys, where Gone is kept though its file is missing.
    EXPECT_EQ (presets.getNumChildren(), 3);
    EXPECT_TRUE (presets.getChildWithProperty ("name", "Gone").isValid()) << "entries whose file has gone stay";
    // Gone has no file, so it is an entry but not a program.
    EXPECT_EQ (processor->getProgramNames(), juce::StringArray ("Bass", "Keys"));
}

TEST_F (PresetTest, ReferencesBeyondUnicodeNeverReachTheLibraryWhoseFileReadsBackWhole)
{
    // Attributes holding references beyond Unicode or to surrogates, in text and in a tag.
    writeBytes (folder().getChildFile ("Big.fx"), fixtureBytes ("hostile/preset-character-reference-beyond-unicode.fx"));
    writePresetFile (folder().getChildFile ("Surrogate.fx"), attributes ({ { "pack", "Keys" } }));
    // Replaces the pack with two character references to surrogate code points, which are not
    // valid characters on their own.
    folder().getChildFile ("Surrogate.fx").replaceWithText (folder().getChildFile ("Surrogate.fx").loadFileAsString().replace ("pack=\"Keys\"", "pack=\"&#55296;&#56320;\""));
    // The comment holds é once as raw UTF-8 and once as a character reference. Read back, both
    // must be the same character, which gives "café é" as checked below.
    writePresetFile (folder().getChildFile ("Keys.fx"), attributes ({ { "pack", "" }, { "comments", "caf\xc3\xa9 &#233;" } }));

    auto& library = processor->getSharedData().getLibraryManager();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! library.isLoading(); }));
    auto presets = library.presetsTree.getOrCreateChildWithName (processor->getName(), nullptr);
    presets.appendChild (tree ("Preset", { { "name", "Bass" }, { "id", 5 }, { "owned", true } }), nullptr);

    scanAndWait();
    // Big and Surrogate hold bad references, so they are neither programs nor entries; only Keys
    // is a program.
    EXPECT_EQ (processor->getProgramNames(), juce::StringArray ("Keys"));
    EXPECT_FALSE (presets.getChildWithProperty ("name", "Big").isValid());
    EXPECT_FALSE (presets.getChildWithProperty ("name", "Surrogate").isValid());

    // The library's file is written as the shared data ends, and read back whole.
    const auto processorName = processor->getName();
    // The name is captured before the processor is dropped. Dropping it must end the last
    // shared-data object, which writes the library's file.
    processor = nullptr;
    ASSERT_EQ (MySharedData::countLiveObjects(), 0);

    // Status read means the whole file parsed, so bad references never reached the stored tree.
    const auto stored = ValueTreeFile::read (LibraryManager::fileFor ("Presets"));
    ASSERT_EQ (stored.status, ValueTreeFile::Status::read);
    const auto storedPresets = stored.tree.getChildWithName (processorName);
    EXPECT_TRUE ((bool) storedPresets.getChildWithProperty ("name", "Bass")["owned"]);
    EXPECT_EQ (storedPresets.getChildWithProperty ("name", "Keys")["comments"].toString(), juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xc3\xa9")));
    // The stored tree holds only Bass, added by hand, and Keys.
    EXPECT_EQ (storedPresets.getNumChildren(), 2);
}

TEST_F (PresetTest, OwnershipComesFromTheWebServiceOnly)
{
    writeLoadablePreset (folder().getChildFile ("Paid.fx"), 1453, 50, attributes ({ { "owned", "1" }, { "price", "3" } }));
    auto text = folder().getChildFile ("Paid.fx").loadFileAsString();
    // Adds an asset child that claims ownership by turning the self-closing tag into an element
    // with a closing tag.
    folder().getChildFile ("Paid.fx").replaceWithText (text.replace ("/>", "><asset id=\"4\" owned=\"1\"/></Preset>"));

    scanAndWait();
    const auto entry = libraryPresets().getChildWithProperty ("name", "Paid");
    // The scan drops owned from the entry and from its asset, since it came from the file.
    EXPECT_FALSE (entry.hasProperty ("owned"));
    EXPECT_FALSE (entry.getChildWithName ("asset").hasProperty ("owned"));

    // Neither the file nor the host state inside it grants it.
    loadProgram ("Paid");
    EXPECT_FALSE ((bool) processor->metaTree.getProperty ("owned", false));
    // A price state of 0 means the price is above zero and the preset is not owned (see
    // PriceState).
    EXPECT_EQ (processor->getPriceState(), 0);

    // A host state that claims both the preset and its asset are owned.
    auto hostState = tree ("VWPadmira", { { "name", "Paid" }, { "owned", true } });
    hostState.appendChild (tree ("asset", { { "id", 4 }, { "owned", true } }), nullptr);
    processor->restoreState (*hostState.createXml());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); }));
    // Runs what the restore posted to the message thread before checking that nothing granted
    // ownership.
    runPostedMessages();
    EXPECT_FALSE ((bool) processor->metaTree.getProperty ("owned", false));
    EXPECT_EQ (processor->getPriceState(), 0);

    // Asset info and preset info marked as coming from a stored preset cannot grant ownership
    // either.
    processor->applyAssetInfo (tree ("asset", { { "id", 4 }, { "owned", true } }), InternalPlugin::MetadataSource::storedPreset);
    processor->checkPresetAssets (tree ("Preset", { { "owned", true } }), InternalPlugin::MetadataSource::storedPreset);
    EXPECT_EQ (processor->getPriceState(), 0);

    // The web service's word grants it, and the next scan keeps it.
    processor->checkPresetAssets (tree ("response", { { "owned", 1 } }), InternalPlugin::MetadataSource::webService);
    EXPECT_EQ (processor->getPriceState(), 1);
    // After a rescan of the file, the entry keeps the ownership granted above.
    scanAndWait();
    EXPECT_TRUE ((bool) libraryPresets().getChildWithProperty ("name", "Paid")["owned"]);

    processor->addPresetFile (folder().getChildFile ("Paid.fx"));
    EXPECT_TRUE ((bool) libraryPresets().getChildWithProperty ("name", "Paid")["owned"]) << "registering the file again keeps it";
}

TEST_F (PresetTest, MetadataMergeRules)
{
    struct Case
    {
        const char* what;
        juce::ValueTree before;
        juce::ValueTree info;
        juce::ValueTree after;
    };

    using Source = InternalPlugin::MetadataSource;

    // The upper-case "STATE", "ID" and "ASSET" get the same treatment as their lower-case forms. A
    // price of 0 replaces 3, so taken keys overwrite even with a lower value. Of the two download
    // links, the preset file's is skipped and the clip's is taken.
    const Case cases[] {
        { "state is never taken", tree ("meta", {}), tree ("response", { { "state", "01" }, { "STATE", "02" } }), tree ("meta", {}) },
        { "an empty name is skipped", tree ("meta", { { "name", "A" } }), tree ("response", { { "name", "" }, { "preset_name", "" } }), tree ("meta", { { "name", "A" } }) },
        { "a name is taken", tree ("meta", { { "name", "A" } }), tree ("response", { { "name", "B" } }), tree ("meta", { { "name", "B" } }) },
        { "an id is set when missing", tree ("meta", {}), tree ("response", { { "id", 7 } }), tree ("meta", { { "id", 7 } }) },
        { "an id once set stays", tree ("meta", { { "id", 5 } }), tree ("response", { { "ID", 7 } }), tree ("meta", { { "id", 5 } }) },
        { "ownership rises", tree ("meta", {}), tree ("response", { { "owned", true } }), tree ("meta", { { "owned", true } }) },
        { "ownership never falls", tree ("meta", { { "owned", true } }), tree ("response", { { "owned", false } }), tree ("meta", { { "owned", true } }) },
        { "a preset file's download link is skipped", tree ("meta", {}), tree ("response", { { "download_link", "/p/Bass.fx" } }), tree ("meta", {}) },
        { "a clip's download link is taken", tree ("meta", {}), tree ("response", { { "download_link", "/c/a.wav" } }), tree ("meta", { { "download_link", "/c/a.wav" } }) },
        { "other keys are taken", tree ("meta", { { "price", 3 } }), tree ("response", { { "price", 0 }, { "title", "T" } }), tree ("meta", { { "price", 0 }, { "title", "T" } }) },
        { "an asset reply changes nothing", tree ("meta", {}), tree ("asset", { { "title", "T" }, { "owned", true } }), tree ("meta", {}) },
        { "in any case", tree ("meta", {}), tree ("ASSET", { { "title", "T" } }), tree ("meta", {}) },
    };

    for (const auto& c : cases)
    {
        // Each case starts from a fresh copy of its own before tree.
        processor->metaTree = c.before.createCopy();
        processor->checkPresetAssets (c.info, Source::webService);
        EXPECT_TRUE (processor->metaTree.isEquivalentTo (c.after)) << c.what << "\n"
                                                                   << processor->metaTree.toXmlString();
    }

    // No current preset: nothing to merge into, and nothing breaks.
    processor->metaTree = juce::ValueTree();
    processor->checkPresetAssets (tree ("response", { { "name", "X" } }), Source::webService);
    processor->applyAssetInfo (tree ("asset", { { "id", 1 } }), Source::webService);
    EXPECT_FALSE (processor->metaTree.isValid());
}

TEST_F (PresetTest, PriceState)
{
    struct Case
    {
        juce::var price; // void: none
        bool owned;
        int state;
    };

    // With no price the state follows ownership. A price that reads as zero (0, 0.0, "0", "0.00")
    // gives 1. A positive price gives 0 unless owned. Text that is not a number, an empty string
    // and -1 all give 0, so only zero counts as free.
    const Case cases[] {
        { {}, false, 0 },
        { {}, true, 1 },
        { 0, false, 1 },
        { 0.0, false, 1 },
        { "0", false, 1 },
        { "0.00", false, 1 },
        { 3, false, 0 },
        { 3, true, 1 },
        { "3.99", false, 0 },
        { "abc", false, 0 },
        { "", false, 0 },
        { -1, false, 0 },
    };

    for (const auto& c : cases)
    {
        // owned is always set, false included, so only the price varies between cases.
        processor->metaTree = tree ("meta", { { "owned", c.owned } });

        if (! c.price.isVoid())
            processor->metaTree.setProperty ("price", c.price, nullptr);

        EXPECT_EQ (processor->getPriceState(), c.state) << c.price.toString() << (c.owned ? " owned" : "");
    }
}

TEST_F (PresetTest, PacksAreTheFoldersOfThePresetFolder)
{
    // Makes Drums with Kicks inside. Only Drums and Keys, the top-level folders, must become
    // packs, while the loose file and the inner Kicks must not.
    folder().getChildFile ("Drums/Kicks").createDirectory();
    folder().getChildFile ("Keys").createDirectory();
    writePresetFile (folder().getChildFile ("Loose.fx"), {});

    auto packs = processor->getPacks();
    // ValueTree's == compares the shared object, so getPacks must return the library's own tree,
    // not a copy.
    EXPECT_TRUE (packs == processor->getSharedData().getLibraryManager().packsTree.getChildWithName (processor->getName()));
    EXPECT_EQ (packs.getNumChildren(), 2);
    EXPECT_EQ (packs.getChildWithName ("Drums")["name"].toString(), "Drums");
    EXPECT_EQ (packs.getChildWithName ("Keys")["name"].toString(), "Keys");

    folder().getChildFile ("Keys").deleteRecursively();
    EXPECT_EQ (processor->getPacks().getNumChildren(), 2) << "packs whose folder has gone stay";
    // getPacks keeps both packs after Keys is deleted, yet getPackNames is expected to return no
    // names here at all.
    EXPECT_TRUE (processor->getPackNames().isEmpty());
}

//==============================================================================
TEST_F (PresetTest, LoadingByNameIgnoresCaseAndTakesFilesNotYetListed)
{
    writeLoadablePreset (folder().getChildFile ("Bass.fx"), 1453, 50);
    scanAndWait();

    // The lower-case "bass" finds the program Bass.
    EXPECT_TRUE (processor->loadPresetByName ("bass", false));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); }));
    EXPECT_EQ (processor->getCurrentPresetName(), "Bass");
    EXPECT_EQ (processor->scaleMask.load(), 1453);

    // Written after the scan, so New is not yet a program; loading by name must find the file on
    // disk and add it to the list.
    writeLoadablePreset (folder().getChildFile ("Pads/New.fx"), 1193, 40);
    EXPECT_TRUE (processor->loadPresetByName ("New", false));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); }));
    EXPECT_EQ (processor->scaleMask.load(), 1193);
    EXPECT_TRUE (processor->getProgramNames().contains ("New"));

    // Neither listed nor on disk: asked of the web service in the background.
    EXPECT_FALSE (processor->loadPresetByName ("Remote", false));
    // Waits until one download request has reached the test service.
    ASSERT_TRUE (service.waitForRequests ("/presets/download_preset/", 1));
    EXPECT_EQ (service.requestsTo ("/presets/download_preset/").front().field ("preset_name"), "Remote");
    EXPECT_EQ (service.requestsTo ("/presets/download_preset/").front().field ("product_name"), "Padmira");
}

TEST_F (PresetTest, AMissingPresetAskedForNowIsDownloadedAndLoaded)
{
    LocalTestService::Script download;
    // The reply is a complete preset file whose state holds a scale of 1453 with base note 50.
    download.body = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Preset name=\"Remote\" product_version=\"6.85\" state=\""
                     + stateText (1453, 50) + "\"/>\r\n")
                        .toStdString();
    download.contentType = "application/octet-stream";
    service.script ("/presets/download_preset/", download);

    // With true, the file exists as soon as the call returns, so the download completes before the
    // call returns.
    EXPECT_TRUE (processor->loadPresetByName ("Remote", true));
    EXPECT_TRUE (folder().getChildFile ("Remote.fx").existsAsFile());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); }));
    EXPECT_EQ (processor->scaleMask.load(), 1453);
    EXPECT_EQ (processor->getCurrentPresetName(), "Remote");

    // A name that cannot be a file name is never asked for; one with a folder lands inside.
    EXPECT_FALSE (processor->loadPresetByName ("..", true));
    // Only the last part of the name is kept, so the download is written to Elsewhere.fx inside
    // the preset folder and nowhere above it.
    EXPECT_TRUE (processor->loadPresetByName ("../../Elsewhere", true));
    EXPECT_TRUE (folder().getChildFile ("Elsewhere.fx").existsAsFile());
    EXPECT_FALSE (userBaseFolder.getChildFile ("Elsewhere.fx").exists());

    // A failed download writes nothing and selects nothing.
    LocalTestService::Script failing;
    // The service answers with status 500 for this request.
    failing.status = 500;
    service.script ("/presets/download_preset/", failing);
    EXPECT_FALSE (processor->loadPresetByName ("Gone", true));
    EXPECT_FALSE (folder().getChildFile ("Gone.fx").exists());
}

TEST_F (PresetTest, AScanRequestReturnsAtOnceAndOneScanRuns)
{
    HostListener host;
    processor->addListener (&host);

    for (int i = 0; i < 20; ++i)
        writePresetFile (folder().getChildFile ("P" + juce::String (i) + ".fx"), {});

    // Two requests in a row. The second comes while the first is still running, and the single
    // program change counted below shows it was dropped.
    processor->scanPresets();
    processor->scanPresets();
    EXPECT_TRUE (processor->getProgramNames().isEmpty()) << "nothing reaches the list before the message thread runs";

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isScanningPresets(); }));
    // Runs what the scan posted to the message thread, which is where the program list is filled.
    runPostedMessages();
    EXPECT_EQ (processor->getProgramNames().size(), 20);
    EXPECT_EQ (host.programChanges.load(), 1) << "the second request was dropped";
    processor->removeListener (&host);
}

TEST_F (PresetTest, TheScanChangesTheSharedTreesOnTheMessageThreadOnly)
{
    // Even-numbered files go into Misc with pack Keys, so the scan moves them; odd ones lie at the
    // top with an empty pack. Each file carries one asset, so every file changes the tree.
    for (int i = 0; i < 200; ++i)
        writePresetFile (folder().getChildFile ((i % 2 == 0 ? "Misc/P" : "P") + juce::String (i) + ".fx"),
                         attributes ({ { "pack", i % 2 == 0 ? "Keys" : "" }, { "price", "3" } }),
                         "  <asset id=\"1\"/>");

    auto& library = processor->getSharedData().getLibraryManager();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! library.isLoading(); }));
    // Listening starts after the library has loaded, so only the scan's changes are counted.
    ChangeThreads changes (library.presetsTree);

    // The message thread reads the trees all the while, as the editor's screens do.
    processor->scanPresets();
    int seen = 0;
    // Reads every entry on the message thread while the scan runs, as the editor would. The seen
    // count exists only so the reads are real work.
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        for (const auto& entry : library.presetsTree.getChildWithName (processor->getName()))
            seen += entry.getNumProperties() > 0 ? 1 : 0;

        return ! processor->isScanningPresets();
    }));
    runPostedMessages();

    juce::ignoreUnused (seen);
    const std::lock_guard<std::mutex> l (changes.lock);
    // More than one change per file across the 200 files.
    EXPECT_GT (changes.changes, 200);
    // The test's own thread runs the message loop, so every change must carry its id and no other.
    EXPECT_EQ (changes.threads, std::set<juce::Thread::ThreadID> { juce::Thread::getCurrentThreadId() });
}

TEST_F (PresetTest, OwnershipSetFromAnotherThreadReachesTheMetadataOnTheMessageThread)
{
    processor->metaTree = tree ("meta", { { "name", "Bass" } });
    ChangeThreads changes (processor->metaTree);

    // Called from another thread, which has ended before the messages are pumped. The change must
    // then be made by a message on the test's thread.
    std::thread loadSave ([&] { processor->setCurrentPresetOwned (true); });
    loadSave.join();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (bool) processor->metaTree["owned"]; }));

    const std::lock_guard<std::mutex> l (changes.lock);
    EXPECT_EQ (changes.threads, std::set<juce::Thread::ThreadID> { juce::Thread::getCurrentThreadId() });
}

//==============================================================================
TEST_F (PresetTest, TheFirstBlocksLoadTheCurrentPresetOnce)
{
    writeLoadablePreset (folder().getChildFile ("Default.fx"), 1453, 50);
    PlayingHead head;
    processor->setPlayHead (&head);
    // Prepared for 512-sample blocks, matching runBlock.
    processor->prepareToPlay (44100.0, 512);

    runBlock (*processor);
    // The first block must lead to Default.fx being loaded, which sets scaleMask to 1453.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->scaleMask.load() == 1453 && ! processor->isLoading(); }));
    EXPECT_EQ (processor->getCurrentPresetName(), "Default");

    // Once only: a change afterwards is not undone by later blocks.
    processor->resetStateTrees();
    processor->setScale (2741, 48);

    for (int i = 0; i < 5; ++i)
        runBlock (*processor);

    // Gives any load posted by the later blocks time to run before the check.
    pumpMessagesFor (100);
    EXPECT_EQ (processor->scaleMask.load(), 2741);
}

TEST_F (PresetTest, AfterAHostStateTheFirstBlocksLoadNoPreset)
{
    writeLoadablePreset (folder().getChildFile ("Default.fx"), 1453, 50);
    // A host state with a scale of 1193 and base note 40, set before playback begins.
    const auto state = PresetFile::stateFromText (stateText (1193, 40));
    processor->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); }));

    PlayingHead head;
    processor->setPlayHead (&head);
    processor->prepareToPlay (44100.0, 512);

    for (int i = 0; i < 5; ++i)
        runBlock (*processor);

    pumpMessagesFor (100);
    // The host state's scale must remain, not Default's 1453.
    EXPECT_EQ (processor->scaleMask.load(), 1193);
}

TEST_F (PresetTest, StoreKeysOfAnOldPresetAreAskedForOnlyAsWholeNumbers)
{
    struct Case
    {
        const char *id, *assetId;
        const char* presetRequest; // the field the preset request carries
        const char* audioRequest;  // the audio request's id, nullptr: asked by the sample bank's title
    };

    // "12" and "7" are sent as they are. "1e400" and "abc" are not whole numbers, so preset_id
    // becomes -1, while "-5" is sent as it is. The asset ids "99999999999999999999", "0", "-3" and
    // "x" are not used, and the audio request asks by title instead. With no id at all, the preset
    // is asked for by name.
    const Case cases[] {
        { "12", "7", "preset_id=12", "7" },
        { "1e400", "99999999999999999999", "preset_id=-1", nullptr },
        { "-5", "0", "preset_id=-5", nullptr },
        { "abc", "-3", "preset_id=-1", nullptr },
        { nullptr, "x", "preset_name=Old", nullptr }, // no id: asked by name
    };

    int n = 0;

    for (const auto& c : cases)
    {
        const auto name = "Old" + juce::String (n++);
        // The bank name is passed through without change: the title asked for is the bank name
        // plus " Sample", giving "../Bank Sample".
        auto attributes = ::attributes ({ { "product_version", "6.7" }, { "SampleBankName", "../Bank" } });

        if (c.id != nullptr)
            attributes.set ("id", c.id);

        attributes.set ("marvessa_asset_id", c.assetId);
        writeLoadablePreset (folder().getChildFile (name + ".fx"), 1453, 50, attributes);
        // Each case is scanned, then the record is cleared, so only the requests made by loading
        // this preset are examined.
        scanAndWait();
        service.clearRecords();

        loadProgram (name);
        // The web client's queue moves on from the message thread.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! service.requestsTo ("/presets/get_preset/").empty()
                                                     && ! service.requestsTo ("/audioclip/get_audio_info/").empty(); }))
            << name;

        const auto preset = service.requestsTo ("/presets/get_preset/").front();
        // Splits "preset_id=12" into field and value. The replace turns the value "Old" into this
        // preset's name, such as Old4, for the case that asks by name.
        const auto expectedPreset = juce::StringArray::fromTokens (c.presetRequest, "=", "");
        EXPECT_EQ (preset.field (expectedPreset[0].toStdString()), expectedPreset[1].replace ("Old", name).toStdString()) << name;

        const auto audio = service.requestsTo ("/audioclip/get_audio_info/").front();

        if (c.audioRequest != nullptr)
            EXPECT_EQ (audio.field ("id"), c.audioRequest) << name;
        else
            EXPECT_EQ (audio.field ("title"), "../Bank Sample") << name;
    }
}

// A host hands over a project's state while a preset is current. Its metadata becomes the
// current preset's, but the library's entries stay as their files have them: none is renamed
// after the state, and none is added for a file that was never read.
TEST_F (PresetTest, AHostStateNeverRenamesOrAddsALibraryEntry)
{
    writeLoadablePreset (folder().getChildFile ("alpha.fx"), 1453, 50);
    writeLoadablePreset (folder().getChildFile ("bravo.fx"), 1193, 40);
    scanAndWait();

    // A snapshot of all entries: each is copied without its dirty flag, written as one line and
    // sorted. Order and the dirty flag are left out, and any other change to an entry shows.
    const auto entriesText = [&] {
        juce::StringArray texts;

        for (auto entry : libraryPresets())
        {
            auto copy = entry.createCopy();
            copy.removeProperty ("dirty", nullptr);
            texts.add (copy.toXmlString (juce::XmlElement::TextFormat().singleLine()));
        }

        texts.sort (true);
        return texts.joinIntoString ("\n");
    };

    struct Case
    {
        const char* name;
        const char* stateName;
    };

    for (const auto& c : { Case { "a state named after no preset", "project" },
                           Case { "a state named after another preset", "bravo" },
                           Case { "a state without a name", "" } })
    {
        SCOPED_TRACE (c.name);
        // Loads alpha each time so a preset is current when the host state arrives.
        loadProgram ("alpha");
        const auto before = entriesText();

        const auto stored = PresetFile::stateFromText (stateText (4095, 60));
        auto xml = juce::AudioProcessor::getXmlFromBinary (stored.getData(), (int) stored.getSize());
        ASSERT_NE (xml, nullptr);
        // Both name attributes are set to the case's name: a name no preset has, another preset's
        // name, or nothing.
        xml->setAttribute ("name", c.stateName);
        xml->setAttribute ("preset_name", c.stateName);
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*xml, state);

        // Each restore again: none may add an entry.
        for (int restore = 0; restore < 2; ++restore)
        {
            processor->setStateInformation (state.getData(), (int) state.getSize());
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); }));
            runPostedMessages();
        }

        // The restores must not rename, change or add any entry.
        EXPECT_EQ (entriesText(), before);
        EXPECT_EQ (libraryPresets().getNumChildren(), 2);

        const auto saved = processor->createStateXml();
        ASSERT_NE (saved, nullptr);
        // The saved state keeps the host's name and the base note of 60 from its state, so the
        // metadata was taken even though no entry changed.
        EXPECT_EQ (saved->getStringAttribute ("name"), c.stateName) << saved->toString();
        ASSERT_NE (saved->getChildByName (Padmira_AP::stateChildName), nullptr);
        EXPECT_EQ (saved->getChildByName (Padmira_AP::stateChildName)->getIntAttribute ("baseNote"), 60);
    }
}

TEST_F (PresetTest, APackNameNeverMovesAPresetIntoTheUsersOwnPresetsOrAHiddenFolder)
{
    // The user's own preset folder, and presets whose "pack" names it or a hidden folder.
    writePresetFile (folder().getChildFile ("User/Mine.fx"), attributes ({ { "pack", "User" } }));
    // The user folder's name in four spellings, and names that begin with a dot. All must be
    // refused as pack folders.
    const char* packs[] { "User", "user", "USER", "uSeR", ".x", "...", "..........", ".User", ".hidden" };
    int n = 0;

    for (const auto* pack : packs)
        writePresetFile (folder().getChildFile ("Misc/Pack" + juce::String (n++) + ".fx"), attributes ({ { "pack", pack } }));

    // Counts every folder before the scan, without following links, to show afterwards that no new
    // folder was made.
    const auto foldersBefore = folder().findChildFiles (juce::File::findDirectories, true, "*", juce::File::FollowSymlinks::no).size();
    scanAndWait();

    EXPECT_EQ (folder().getChildFile ("User").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "only the user's own preset";
    EXPECT_EQ (folder().findChildFiles (juce::File::findDirectories, true, "*", juce::File::FollowSymlinks::no).size(), foldersBefore)
        << "no new folder, hidden or not";

    for (int i = 0; i < n; ++i)
    {
        const auto name = "Pack" + juce::String (i);
        EXPECT_TRUE (folder().getChildFile ("Misc/" + name + ".fx").existsAsFile()) << packs[i];
        EXPECT_TRUE (processor->getProgramNames().contains (name)) << packs[i] << ": still a preset the program lists";
        // Refused presets stay listed both by the program and by PresetFolderScan::listNames.
        EXPECT_TRUE (PresetFolderScan::listNames (folder()).contains (name)) << packs[i];
        EXPECT_EQ (libraryPresets().getChildWithProperty ("name", name)["path"].toString(), folder().getChildFile ("Misc/" + name + ".fx").getFullPathName())
            << packs[i];
    }
}

TEST_F (PresetTest, APresetInTheUsersOwnPresetsIsNeverMovedOutWhateverPackItNames)
{
    // The user's own folder in any case, and anywhere below it: the user chose the place.
    const char* placed[] { "User/Mine.fx", "user/Low.fx", "USER/Shout.fx", "User/A/B/C/Deep.fx", "Misc/User/Nested.fx" };

    for (const auto* place : placed)
        writePresetFile (folder().getChildFile (place), attributes ({ { "pack", "Keys" } }));

    const auto foldersBefore = folder().findChildFiles (juce::File::findDirectories, true, "*", juce::File::FollowSymlinks::no).size();
    scanAndWait();

    for (const auto* place : placed)
    {
        const auto file = folder().getChildFile (place);
        EXPECT_TRUE (file.existsAsFile()) << place;
        EXPECT_EQ (libraryPresets().getChildWithProperty ("name", file.getFileNameWithoutExtension())["path"].toString(), file.getFullPathName()) << place;
        // The entry still records the pack the file names, though the file was not moved.
        EXPECT_EQ (libraryPresets().getChildWithProperty ("name", file.getFileNameWithoutExtension())["pack"].toString(), "Keys") << place;
    }

    EXPECT_FALSE (folder().getChildFile ("Keys").exists()) << "no pack folder made, nothing moved into one";
    EXPECT_EQ (folder().findChildFiles (juce::File::findDirectories, true, "*", juce::File::FollowSymlinks::no).size(), foldersBefore);
    EXPECT_TRUE (notices().isEmpty()) << "where it lies is no fault to tell: " << notices().joinIntoString ("|");
}

TEST_F (PresetTest, ANoticeOfManySkippedPresetFilesNamesWholeNamesAndCountsTheRest)
{
    juce::StringArray names;

    for (int i = 10; i < 22; ++i)
    {
        names.add ("A broken preset with a rather long name " + juce::String (i) + ".fx");
        // An empty file, so the scan skips it; the file name is the one just added to names.
        writeBytes (folder().getChildFile ("Misc").getChildFile (names.strings.getLast()), {});
    }

    markNotices();
    scanAndWait();

    const auto shown = notices();
    ASSERT_EQ (shown.size(), 1) << shown.joinIntoString ("\n");
    const auto& notice = shown[0];
    EXPECT_TRUE (notice.startsWith (PresetFolderScan::skippedNotice)) << notice;
    // The notice must not be cut off with "..." in the middle of a name.
    EXPECT_FALSE (notice.endsWith ("...")) << "cut: " << notice;

    // The first names whole, in order, and how many more.
    int named = 0;

    // Counts how many names, from the first, appear whole; the rest must be counted. For example,
    // with 3 named the notice must end " and 9 more".
    while (named < names.size() && notice.contains (names[named]))
        ++named;

    EXPECT_GT (named, 0) << notice;
    EXPECT_TRUE (notice.endsWith (" and " + juce::String (names.size() - named) + " more")) << notice;
}

TEST_F (PresetTest, ThePresetFilesAScanSkipsAreNamedInOneNoticeEachOnce)
{
    // A fixed seed, so the random bytes are the same on every run.
    juce::Random random (11);
    const auto good = writePresetFile (folder().getChildFile ("Keys/Good.fx"), attributes ({ { "pack", "Keys" } }));
    const auto text = [] (const char* t) { return juce::MemoryBlock (t, std::strlen (t)); };

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
    };

    // Seven files the scan cannot read: empty, random bytes, bytes that are not valid text, plain
    // words, a fixture the parser never finishes, a link to itself and a dangling link.
    const std::vector<Case> cases {
        { "Empty", [] (const juce::File& f) { writeBytes (f, {}); } },
        { "Garbage", [&] (const juce::File& f) { writeBytes (f, randomBytes (random, 300)); } },
        { "Not Text", [&] (const juce::File& f) { writeBytes (f, text ("<Preset name=\"\xff\xfe\"/>")); } },
        { "Words", [&] (const juce::File& f) { writeBytes (f, text ("not a preset at all")); } },
        { "Never Ends", [] (const juce::File& f) { writeBytes (f, fixtureBytes ("hostile/preset-parser-never-ends.fx")); } },
        { "Looped", [] (const juce::File& f) { f.createSymbolicLink (f, true); } },
        { "Gone", [] (const juce::File& f) { f.getSiblingFile ("nowhere").createSymbolicLink (f, true); } },
    };

    for (const auto& c : cases)
        c.make (folder().getChildFile ("Misc").getChildFile (juce::String (c.name) + ".fx"));

    const auto skippedNotices = [] {
        juce::StringArray found;

        for (const auto& notice : notices())
            if (notice.startsWith (PresetFolderScan::skippedNotice))
                found.add (notice);

        return found;
    };

    markNotices();
    scanAndWait();

    const auto shown = skippedNotices();
    ASSERT_EQ (shown.size(), 1) << notices().joinIntoString ("\n");

    // Sorted by name, the skipped files are Empty, Garbage, Gone, Looped, Never Ends, Not Text and
    // Words. The first three are named and the other four counted.
    EXPECT_EQ (shown[0], juce::String (PresetFolderScan::skippedNotice) + " Empty.fx, Garbage.fx, Gone.fx and 4 more");
    EXPECT_TRUE (processor->getProgramNames().contains ("Good"));
    EXPECT_TRUE (good.existsAsFile());

    // Nothing skipped was touched.
    EXPECT_EQ (folder().getChildFile ("Misc").findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(), (int) cases.size());

    // A later scan names only what it skips that was not named before.
    closeNotices();
    scanAndWait();
    EXPECT_TRUE (skippedNotices().isEmpty()) << skippedNotices().joinIntoString ("\n");

    // A new broken file gets a notice that names only it, not files named before.
    writeBytes (folder().getChildFile ("Misc/Later.fx"), {});
    closeNotices();
    scanAndWait();
    ASSERT_EQ (skippedNotices().size(), 1);
    EXPECT_TRUE (skippedNotices()[0].contains ("Later"));
    EXPECT_FALSE (skippedNotices()[0].contains ("Garbage"));
}

// Files of one name in two folders (a pack's preset and another pack's, or the user's own copy)
// are one program: it plays the file its entry names, else the user's own, else the first by
// folder, and each other file is told once as not listed. Names that differ in case are
// programs of their own.
TEST_F (PresetTest, OfPresetFilesOfOneNameOneIsAProgramAndEachOtherIsToldOnce)
{
    // Each tuple is a place, the scale written into the file and its pack. Lead lies in Keys and
    // Zed, and lead, in Zed, differs only in case. Pad lies in Keys and in User.
    const std::tuple<const char*, int, const char*> files[] { { "Keys/Lead.fx", 1453, "Keys" }, { "Zed/Lead.fx", 1193, "Zed" },
                                                             { "Zed/lead.fx", 1365, "Zed" },  { "Keys/Pad.fx", 4095, "Keys" },
                                                             { "User/Pad.fx", 2741, "Keys" } };

    for (const auto& [place, scale, pack] : files)
        writeLoadablePreset (folder().getChildFile (place), scale, 50, attributes ({ { "pack", pack } }));

    const auto unlistedNotices = [] {
        juce::StringArray found;

        for (const auto& notice : notices())
            if (notice.startsWith (PresetFolderScan::unlistedNotice))
                found.add (notice);

        return found;
    };

    // Loads the program, then checks that it played the expected file's scale and that its entry
    // names that file.
    const auto plays = [&] (const juce::String& name, int scale, const juce::String& place) {
        loadProgram (name);
        EXPECT_EQ (processor->scaleMask.load(), scale) << name;
        EXPECT_EQ (libraryPresets().getChildWithProperty ("name", name)["path"].toString(), folder().getChildFile (place).getFullPathName()) << name;
    };

    markNotices();
    scanAndWait();
    EXPECT_EQ (processor->getProgramNames(), juce::StringArray ("Lead", "lead", "Pad"));
    // Keys/Lead wins over Zed/Lead as the first by folder, and User/Pad wins over Keys/Pad as the
    // user's own. The two files that lose are named in path order.
    EXPECT_EQ (unlistedNotices().joinIntoString ("\n"), juce::String (PresetFolderScan::unlistedNotice) + " Keys/Pad.fx, Zed/Lead.fx");
    plays ("Lead", 1453, "Keys/Lead.fx");
    plays ("lead", 1365, "Zed/lead.fx");
    plays ("Pad", 2741, "User/Pad.fx");

    // Told once: a later scan keeps the same files and says nothing.
    closeNotices();
    markNotices();
    scanAndWait();
    EXPECT_TRUE (unlistedNotices().isEmpty()) << unlistedNotices().joinIntoString ("\n");
    plays ("Lead", 1453, "Keys/Lead.fx");

    // A file added as the program's own (as a save adds it) is the one that plays from then on.
    closeNotices();
    markNotices();
    // Registers Zed/Lead.fx as Lead's file. From then on it plays, and Keys/Lead.fx is the file
    // told as not listed.
    processor->addPresetFile (folder().getChildFile ("Zed/Lead.fx"));
    waitForScan();
    EXPECT_EQ (processor->getProgramNames(), juce::StringArray ("Lead", "lead", "Pad"));
    EXPECT_EQ (unlistedNotices().joinIntoString ("\n"), juce::String (PresetFolderScan::unlistedNotice) + " Keys/Lead.fx");
    // Moves the current program off Lead before plays loads Lead again.
    loadProgram ("Pad");
    plays ("Lead", 1193, "Zed/Lead.fx");
}
