/*
 * Tests how the library turns audio files and downloads into rows: finding the local copy of an
 * address, sorting rows, adding, re-adding, indexing, finding and deleting entries, reading tags
 * and lengths from good and broken files, and downloading into the downloads folder. Most tests
 * use the LibraryItems fixture, whose manager holds the samples, tracks and presets trees. Files
 * are written under the user folders and added with addAudioFile, whose second argument asks for
 * tags to be read. Small helpers build ID3 tags byte by byte, so a test controls exactly what the
 * tag reader sees. The download tests start a local service before the fixture's own set-up and
 * wait for the single downloader to go idle between downloads, since it takes one download at a
 * time.
 */
#include "core/FolderLayout.h"
#include "library/AudioTagReader.h"
#include "library/LocalAudioFile.h"
#include "library/ValueTreeSorter.h"
#include "library/LibraryTesting.h"
#include "platform/SoundFileAudioFormat.h"
#include "support/FakeSystemClock.h"
#include "support/Fixtures.h"
#include "support/HostileAudio.h"
#include "support/HostileXml.h"
#include "support/LocalTestService.h"
#include "support/MemoryLimit.h"
#include "support/OneShotChangeListener.h"
#include "support/UserFolders.h"
#include "web/ServiceAddresses.h"

#include <gtest/gtest.h>
#include <functional>
#include <limits>

using namespace LibraryTesting;

namespace
{
    // Fixture for tests that need a loaded library; it adds only the folder that the added audio
    // files are written to, and uses the manager it inherits.
    class LibraryItems : public LoadedLibraryTest
    {
    protected:
        // Files added from here lie outside the downloads folder, so without tags their artist is
        // this folder's name, "Audio", as TagsFillTheEntryByTheirRules checks.
        static juce::File audioFolder() { return userBaseFolder.getChildFile ("Audio"); }
    };

    // An address for a clip name on a fixed remote host; findLocalAudioFile maps it to a path
    // under the downloads folder, e.g. clipUrl ("clip_p.mp3") maps to clips/clip_p.mp3 or to a
    // full-quality sibling there.
    juce::URL clipUrl (const juce::String& name) { return juce::URL ("https://media.example/clips/" + name); }

    /** An ID3v2.4 tag of one title frame that holds exactly these bytes (its encoding first). */
    juce::MemoryBlock titleTag (const juce::MemoryBlock& frameBytes)
    {
        // The tag is built in memory so a test controls every byte, including a frame body that is
        // not valid text.
        juce::MemoryOutputStream tag;
        // frameSize counts only the frame's body; the tag size adds the 10-byte frame header,
        // because an ID3v2 tag's size leaves out the tag's own 10-byte header but includes each
        // frame's header.
        const auto frameSize = (juce::uint32) frameBytes.getSize();
        const auto tagSize = frameSize + 10;
        // Tag header: the marker, major version 4, revision 0, then a flags byte of 0; only 6
        // bytes are written, so the literal's terminating zero is not.
        tag.write ("ID3\x04\x00\x00", 6);

        // Synchsafe size: four bytes of 7 bits each, most significant first, so no byte has its
        // top bit set. A 6-byte body gives tagSize 16, written as 0,0,0,16; a 200-byte body gives
        // 210, written as 0,0,1,82.
        for (int shift = 21; shift >= 0; shift -= 7)
            tag.writeByte ((char) ((tagSize >> shift) & 0x7f));

        // The frame ID of a title frame, the only frame this tag carries.
        tag.write ("TIT2", 4);

        // In version 4 a frame size is synchsafe too, so the same encoding is used; for bodies
        // under 128 bytes it is the same as a plain big-endian size.
        for (int shift = 21; shift >= 0; shift -= 7)
            tag.writeByte ((char) ((frameSize >> shift) & 0x7f));

        // Two zero flag bytes close the 10-byte frame header.
        tag.writeShort (0);
        // The body goes in unchanged; its first byte is the text encoding the reader must apply to
        // the rest.
        tag << frameBytes;
        return tag.getMemoryBlock();
    }

    /** The fuzzing harness chose its reader by the first byte; the tag itself follows. */
    juce::MemoryBlock hostileId3Tag()
    {
        const auto bytes = fixtureBytes ("hostile/id3-utf8-frame-overread.bin");
        // The copy starts one byte in and is one byte shorter, e.g. a 100-byte fixture gives a
        // 99-byte tag.
        return { static_cast<const char*> (bytes.getData()) + 1, bytes.getSize() - 1 };
    }
} // namespace

// Each case creates only the named files, then asks for the local file of clip_p.mp3's address.
// The expected files show the order tried: clip.wav, clip.aif, clip.aiff, clip.flac, clip.mp3.
// With none of them present, the preview's own path is returned even though it does not exist.
TEST (LocalAudioFiles, PreviewPrefersTheFirstFullQualitySiblingThatExists)
{
    // Starts from empty user folders so files left by earlier tests do not count as siblings.
    wipeUserFolders();

    struct Case
    {
        juce::StringArray present;
        const char* expected;
    };

    // Each row lists the siblings present and the first of them in the preferred order; the last
    // row has none.
    const std::vector<Case> cases {
        { { "clip.wav", "clip.aif", "clip.mp3" }, "clip.wav" },
        { { "clip.aif", "clip.aiff" }, "clip.aif" },
        { { "clip.aiff", "clip.flac" }, "clip.aiff" },
        { { "clip.flac", "clip.mp3" }, "clip.flac" },
        { { "clip.mp3" }, "clip.mp3" },
        { {}, "clip_p.mp3" },
    };

    const auto folder = downloadsFolder.getChildFile ("clips");

    for (const auto& c : cases)
    {
        // The folder is emptied for each case so a sibling made for one case cannot win the next.
        folder.deleteRecursively();
        folder.createDirectory();

        for (const auto& name : c.present)
            folder.getChildFile (name).create();

        EXPECT_EQ (findLocalAudioFile (clipUrl ("clip_p.mp3")), folder.getChildFile (c.expected)) << c.present.joinIntoString (",");
    }

    // Only the exact lower-case ending marks a preview; a folder of the full name does not count.
    folder.getChildFile ("clip.wav").create();
    // With an upper-case P the name is not a preview, so no sibling is looked for even though
    // clip.wav exists, and the address's own path comes back.
    EXPECT_EQ (findLocalAudioFile (clipUrl ("clip_P.mp3")), folder.getChildFile ("clip_P.mp3"));
    // loop.wav exists only as a folder, so it is passed over and the preview's own path is
    // returned.
    folder.getChildFile ("loop.wav").createDirectory();
    EXPECT_EQ (findLocalAudioFile (clipUrl ("loop_p.mp3")), folder.getChildFile ("loop_p.mp3"));
    // Percent escapes in the address are decoded, so %20 becomes a space in the file name.
    EXPECT_EQ (findLocalAudioFile (clipUrl ("my%20loop.wav")), folder.getChildFile ("my loop.wav"));
    // Cleans up so later tests start with no clips.
    wipeUserFolders();
}

// Each name is an escaped or plain attempt to climb out of the downloads folder; the result must
// be either no file at all or a file inside that folder.
TEST (LocalAudioFiles, EscapedPathsNeverLeaveTheDownloadsFolder)
{
    for (const auto* name : { "..%2F..%2Fsecret.wav", "..%2F..%2F..%2F.config%2Fx_p.mp3", "%2E%2E%2Fsecret.wav",
                              "..%5C..%5Csecret.wav", "a%2F..%2F..%2F..%2Fsecret.wav", "%2Fetc%2Fpasswd", "..", "%2E%2E",
                              "..%2F..%2Fclip_p.mp3", "%C0%AE%C0%AE%2Fsecret.wav", "'..%2F'", "-1" })
    {
        const auto file = findLocalAudioFile (clipUrl (name));
        // juce::File() is the empty file, the accepted answer when no local path can be made.
        EXPECT_TRUE (file == juce::File() || file.isAChildOf (downloadsFolder)) << name << " -> " << file.getFullPathName();
    }
}

// normalizeWindowsLocalPath is checked as a pure string rule on every platform;
// normalizeLocalPath, the native rule, is checked with POSIX paths.
TEST (LocalAudioFiles, NativePathsStayAndTheWindowsRuleIsPure)
{
    struct Case
    {
        const char *in, *windows;
    };

    // Traced through the rows: a path starting at / gets the C: drive; two backslashes in a row
    // become one, so each pair in the second row shrinks to one, and a run of three becomes two,
    // the pair collapsing and the lone one kept; relative and empty paths come back as they went
    // in.
    for (const auto& c : std::vector<Case> { { "/Users/me/a.wav", "C:/Users/me/a.wav" },
                                             { "D:\\\\Audio\\\\a.wav", "D:\\Audio\\a.wav" },
                                             { "D:\\\\\\Audio", "D:\\\\Audio" },
                                             { "relative/a.wav", "relative/a.wav" },
                                             { "", "" } })
    {
        EXPECT_EQ (normalizeWindowsLocalPath (c.in), c.windows) << c.in;
    }

    // A POSIX path with forward slashes only is returned unchanged.
    EXPECT_EQ (normalizeLocalPath ("/home/me/a.wav"), "/home/me/a.wav");
    // Doubled backslashes collapse here as well, while the forward slashes stay.
    EXPECT_EQ (normalizeLocalPath ("/home/me\\\\a.wav"), "/home/me\\a.wav");
}

TEST (ValueTreeSorterTests, RowsSortInNaturalOrderIgnoringCase)
{
    // Builds a parent of Sample rows, one per artist, in the order given.
    const auto rows = [] (std::initializer_list<const char*> artists) {
        juce::ValueTree parent ("rows");

        for (const auto* artist : artists)
            parent.appendChild (juce::ValueTree ("Sample").setProperty ("artist", artist, nullptr), nullptr);

        return parent;
    };

    // Joins the rows' artists, or their types where they have none, so one string shows the order.
    const auto order = [] (const juce::ValueTree& parent) {
        juce::StringArray names;

        for (const auto& row : parent)
            names.add (row.hasProperty ("artist") ? row["artist"].toString() : row.getType().toString());

        return names.joinIntoString (",");
    };

    struct Case
    {
        const char* property;
        bool ascending;
        const char* expected;
    };

    // Natural order compares runs of digits as numbers, so 2 comes before 10; case is ignored, so
    // track and Track sort together; descending is the exact reverse.
    for (const auto& c : std::vector<Case> { { "artist", true, "alpha,track 2,Track 10" },
                                             { "artist", false, "Track 10,track 2,alpha" } })
    {
        auto parent = rows ({ "Track 10", "alpha", "track 2" });
        ValueTreeSorter sorter;
        sorter.setSortProperty (c.property, c.ascending);
        // The final true asks juce::ValueTree::sort to keep equal rows in their existing order.
        parent.sort (sorter, nullptr, true);
        EXPECT_EQ (order (parent), c.expected);
    }

    // Without a property rows sort by type; an invalid row or a row without properties is equal.
    juce::ValueTree types ("rows");
    // Rows with no properties at all, so a sorter with no property set compares their type names.
    for (const auto* type : { "Track10", "Sample", "Track2" })
        types.appendChild (juce::ValueTree (type), nullptr);

    ValueTreeSorter byType;
    types.sort (byType, nullptr, true);
    // Natural order again: Sample first, then Track2 before Track10.
    EXPECT_EQ (order (types), "Sample,Track2,Track10");

    ValueTreeSorter byArtist;
    byArtist.setSortProperty ("artist", true);
    // An invalid row compares equal to a valid one instead of being placed before or after it.
    EXPECT_EQ (byArtist.compareElements ({}, juce::ValueTree ("x")), 0);
    // A row with no properties and a row that has the sort property also compare equal.
    EXPECT_EQ (byArtist.compareElements (juce::ValueTree ("x"), juce::ValueTree ("y").setProperty ("artist", "b", nullptr)), 0);
    // A row that has other properties but lacks the sort property sorts before one that has it, so
    // this differs from the case above only in whether the first row has any property.
    EXPECT_LT (byArtist.compareElements (juce::ValueTree ("x").setProperty ("other", 1, nullptr),
                                         juce::ValueTree ("y").setProperty ("artist", "b", nullptr)),
               0);
}

TEST_F (LibraryItems, DeleteRemovesTheFileAndItsPreviewWithOneMessage)
{
    const auto clips = downloadsFolder.getChildFile ("clips");
    // writeWav takes a rate and a sample count: 800 samples at 8000 Hz is 0.1 s, short enough to
    // be a sample.
    const auto full = writeWav (clips.getChildFile ("clip.wav"), 8000, 800);
    clips.getChildFile ("clip_p.mp3").create();
    // A neighbour that must survive, showing that the delete removes only the item's own files.
    const auto other = clips.getChildFile ("other.wav");
    other.create();

    auto entry = manager->addAudioFile (full.getFullPathName(), false);
    // The preview is found from this address, not from the file's name; it lies at
    // clips/clip_p.mp3 under the downloads folder.
    entry.setProperty ("preview_link", clipUrl ("clip_p.mp3").toString (false), nullptr);
    // Lets the change messages from adding go out before counting starts, so the counter sees only
    // the delete's.
    pumpMessagesFor (50);

    ChangeCounter changes (*manager);
    // One delete removes the file, its preview and its row.
    manager->deleteItem (entry);
    pumpMessagesFor (100);

    EXPECT_FALSE (full.exists());
    EXPECT_FALSE (clips.getChildFile ("clip_p.mp3").exists());
    EXPECT_TRUE (other.existsAsFile());
    EXPECT_EQ (manager->samplesTree.getNumChildren(), 0);
    // Exactly one change message for the whole delete, although two files and a row went.
    EXPECT_EQ (changes.count, 1);

    // A folder at the item's path is left alone; the item still goes.
    const auto folder = clips.getChildFile ("folder.wav");
    // A folder named like an audio file sits at the row's path.
    folder.createDirectory();
    auto row = juce::ValueTree ("Sample").setProperty ("path", folder.getFullPathName(), nullptr);
    manager->samplesTree.appendChild (row, nullptr);
    // The row is removed, but the folder is not deleted.
    manager->deleteItem (row);
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (manager->samplesTree.getNumChildren(), 0);
}

TEST_F (LibraryItems, AFileAddedAgainTakesTheRowThatNamesItNowAndNoOther)
{
    const auto kick = writeWav (audioFolder().getChildFile ("Kick.wav"), 8000, 800);
    const auto snare = writeWav (audioFolder().getChildFile ("Snare.wav"), 8000, 800);
    const auto pad = writeWav (audioFolder().getChildFile ("Pad.wav"), 8000, 8000 * 61);
    // false means tags are not read; the helper returns the row the manager chose.
    const auto add = [this] (const juce::File& file) { return manager->addAudioFile (file.getFullPathName(), false); };

    const auto first = add (kick);
    // Adding the same path again returns the same row, and no second row is made.
    EXPECT_EQ (add (kick), first);
    EXPECT_EQ (manager->samplesTree.getNumChildren(), 1);

    // A row whose path was changed is the row of its new file, and no longer of its old one.
    auto changed = first;
    // Changing the path property by hand is enough for the manager to find the row under its new
    // path, so its index must follow property changes.
    changed.setProperty ("path", snare.getFullPathName(), nullptr);
    EXPECT_EQ (add (snare), first);
    // The old path now names no row, so kick gets a fresh one, and the tree holds two.
    const auto kickAgain = add (kick);
    EXPECT_NE (kickAgain, first);
    EXPECT_EQ (manager->samplesTree.getNumChildren(), 2);

    // A removed row is not taken again, even when it comes back elsewhere.
    manager->samplesTree.removeChild (kickAgain, nullptr);
    manager->tracksTree.appendChild (kickAgain, nullptr);
    const auto kickThird = add (kick);
    EXPECT_TRUE (kickThird.isValid() && kickThird != kickAgain);
    // The new row goes to samples because kick is short.
    EXPECT_EQ (kickThird.getParent(), manager->samplesTree);

    // Rows loaded as the reader loads them are found, the first of two of one path.
    juce::ValueTree stored ("Samples");

    for (const auto& id : { 1, 2 })
        stored.appendChild (juce::ValueTree ("Sample").setProperty ("path", kick.getFullPathName(), nullptr).setProperty ("id", id, nullptr), nullptr);

    // copyPropertiesAndChildrenFrom replaces the children at once, as a load does; both rows share
    // kick's path.
    manager->samplesTree.copyPropertiesAndChildrenFrom (stored, nullptr);
    // Of two rows with one path, the first is found.
    EXPECT_EQ ((int) add (kick)["id"], 1);
    manager->samplesTree.removeChild (0, nullptr);
    // With the first removed, the second takes over and no new row is made, leaving one child.
    EXPECT_EQ ((int) add (kick)["id"], 2);
    EXPECT_EQ (manager->samplesTree.getNumChildren(), 1);

    // Tracks likewise.
    const auto track = add (pad);
    EXPECT_EQ (track.getParent(), manager->tracksTree);
    EXPECT_EQ (add (pad), track);
    manager->tracksTree.removeChild (track, nullptr);
    // Once the track row is removed, a new row is made for the same file.
    EXPECT_NE (add (pad), track);
}

// A downloaded row's address becomes its file, a renamed file's row takes the new name: the old
// path is never looked up again, yet the index must not keep every row it ever listed there.
TEST_F (LibraryItems, RowsWhosePathChangesAreFoundByTheNewPathAndTheIndexStaysWithinTheLibrarysSize)
{
    const auto folder = downloadsFolder.getChildFile ("moves");
    const auto file = folder.getChildFile ("clip.wav");
    writeWav (file, 8000, 800);
    auto row = manager->addAudioFile (file.getFullPathName(), false);
    ASSERT_TRUE (row.isValid());

    // 5000 renames of one row; if every old path were kept, the index would reach 5000 entries.
    constexpr int changes = 5000;
    auto mostIndexed = 0;

    for (int i = 0; i < changes; ++i)
    {
        row.setProperty ("path", folder.getChildFile ("moved " + juce::String (i) + ".wav").getFullPathName(), nullptr);
        // Records the peak rather than the final count, so growth that is trimmed later still
        // fails the test.
        mostIndexed = juce::jmax (mostIndexed, manager->getNumIndexedEntries());
    }

    // 200 is far above what one row needs and far below the 5000 paths it passed through.
    EXPECT_LT (mostIndexed, 200) << "entries kept under paths no row has";

    // The row is its last path's row, and its first path's no longer.
    row.setProperty ("path", file.getFullPathName(), nullptr);
    // Renamed back, the row is found under its first path again, and no second row is made.
    EXPECT_EQ (manager->addAudioFile (file.getFullPathName(), false), row);
    EXPECT_EQ (manager->samplesTree.getNumChildren(), 1);

    manager->deleteItem (row);
    // Deleting the row leaves the index within the same bound.
    EXPECT_LT (manager->getNumIndexedEntries(), 200);
}

TEST_F (LibraryItems, RowsThatLeaveTheirCategoryLeaveTheIndexByPath)
{
    // 12 short and 2 long files, so both trees hold rows.
    constexpr int samples = 12, tracks = 2;
    const auto folder = downloadsFolder.getChildFile ("index");
    juce::Array<juce::ValueTree> rows;

    const auto addAll = [&] {
        rows.clearQuick();

        for (int i = 0; i < samples + tracks; ++i)
        {
            const auto file = folder.getChildFile ("clip " + juce::String (i) + ".wav");

            if (! file.existsAsFile())
                writeWav (file, 8000, i < samples ? 800 : 8000 * 61);

            rows.add (manager->addAudioFile (file.getFullPathName(), false));
            EXPECT_TRUE (rows.getLast().isValid()) << file.getFullPathName();
        }

        // Each row is indexed once by its path, 14 in all.
        EXPECT_EQ (manager->getNumIndexedEntries(), samples + tracks);
    };

    struct Removal
    {
        const char* how;
        std::function<void()> remove;
    };

    // Four ways for rows to leave: the manager's delete, resetting the user folders, removal from
    // their parent tree by hand, and replacing whole categories as a load does. Each must empty
    // both trees and the index.
    const Removal removals[] {
        { "deleted one by one", [&] { for (const auto& row : rows) manager->deleteItem (row); } },
        { "user folders set", [&] { manager->setUserFolders ({}); } },
        { "taken out of their trees", [&] { for (auto row : rows) row.getParent().removeChild (row, nullptr); } },
        { "categories loaded over them", [&] {
             manager->samplesTree.copyPropertiesAndChildrenFrom (juce::ValueTree ("Samples"), nullptr);
             manager->tracksTree.copyPropertiesAndChildrenFrom (juce::ValueTree ("Tracks"), nullptr);
         } },
    };

    for (const auto& r : removals)
    {
        addAll();
        r.remove();
        // Both trees are empty after each kind of removal.
        EXPECT_EQ (manager->samplesTree.getNumChildren() + manager->tracksTree.getNumChildren(), 0) << r.how;
        // No index entry outlives its row.
        EXPECT_EQ (manager->getNumIndexedEntries(), 0) << r.how;
    }

    // A row put back where it was is the row of its file again.
    addAll();
    auto sample = rows.getFirst(), track = rows.getLast();
    const auto samplePath = sample["path"].toString(), trackPath = track["path"].toString();
    manager->samplesTree.removeChild (sample, nullptr);
    manager->tracksTree.removeChild (track, nullptr);
    // Removing a row by hand drops its index entry: 14 − 2 = 12 left.
    EXPECT_EQ (manager->getNumIndexedEntries(), samples + tracks - 2);

    manager->samplesTree.appendChild (sample, nullptr);
    manager->tracksTree.appendChild (track, nullptr);
    // Appending the rows back indexes them again, 14 in all.
    EXPECT_EQ (manager->getNumIndexedEntries(), samples + tracks);
    // The rows put back are found again as the rows of their files, with no duplicates made.
    EXPECT_EQ (manager->addAudioFile (samplePath, false), sample);
    EXPECT_EQ (manager->addAudioFile (trackPath, false), track);
    EXPECT_EQ (manager->samplesTree.getNumChildren() + manager->tracksTree.getNumChildren(), samples + tracks);
}

TEST_F (LibraryItems, FindersFindTheEntriesTheirCallersMean)
{
    const auto kick = writeWav (audioFolder().getChildFile ("Kick.wav"), 8000, 800);
    const auto pad = writeWav (audioFolder().getChildFile ("Pad.wav"), 8000, 8000 * 61);
    const auto sample = manager->addAudioFile (kick.getFullPathName(), false);
    const auto track = manager->addAudioFile (pad.getFullPathName(), false);
    ASSERT_TRUE (sample.isValid() && track.isValid());

    // The library's own entries carry their id in "UID", and that is what is looked up.
    EXPECT_EQ (manager->findItemById ((int) sample["UID"]), sample);
    EXPECT_EQ (manager->findItemById ((int) track["UID"]), track);
    // −1 matches no row.
    EXPECT_FALSE (manager->findItemById (-1).isValid());

    // Presets sit one level down, under a child of presetsTree, and carry their id in "id".
    auto plugin = juce::ValueTree ("VW Padmira");
    auto preset = juce::ValueTree ("Preset").setProperty ("id", 77, nullptr).setProperty ("audioFile", "/x/y.wav", nullptr);
    plugin.appendChild (preset, nullptr);
    manager->presetsTree.appendChild (plugin, nullptr);

    EXPECT_EQ (manager->findPresetById (77), preset);
    // The preset's id 77 is not looked up as a UID.
    EXPECT_FALSE (manager->findItemById (77).isValid()) << "a preset's id is not a library item's";
    EXPECT_EQ (manager->findItemByFile (kick.getFullPathName()), sample);
    // findItemByFile also matches a preset by its audioFile property.
    EXPECT_EQ (manager->findItemByFile ("/x/y.wav"), preset);
    // findInLibrary matches any property and value, across presets and items alike.
    EXPECT_EQ (manager->findInLibrary ("id", 77), preset);
    EXPECT_EQ (manager->findInLibrary ("UID", sample["UID"]), sample);
    // A path that no row has finds nothing.
    EXPECT_FALSE (manager->findInLibrary ("path", "/nowhere").isValid());

    // The store's asset id is looked up in "id", never in the library's own "UID".
    auto clip = juce::ValueTree ("Sample").setProperty ("id", sample["UID"], nullptr).setProperty ("path", "/x/clip.wav", nullptr);
    manager->samplesTree.appendChild (clip, nullptr);
    // The id is stored as text and still matches the number 12.
    auto longClip = juce::ValueTree ("Track").setProperty ("id", "12", nullptr);
    manager->tracksTree.appendChild (longClip, nullptr);

    EXPECT_EQ (manager->findItemByAssetId ((int) sample["UID"]), clip);
    EXPECT_EQ (manager->findItemByAssetId (12), longClip) << "an id read from a reply as text";
    // No row has the track's UID in "id", so nothing is found.
    EXPECT_FALSE (manager->findItemByAssetId ((int) track["UID"]).isValid());
    EXPECT_FALSE (manager->findItemByAssetId (77).isValid()) << "a preset is no library item";

    // Zero, negative ids and the lowest int never match.
    for (const auto id : { 0, -1, std::numeric_limits<int>::min() })
        EXPECT_FALSE (manager->findItemByAssetId (id).isValid()) << id;
}

TEST_F (LibraryItems, SixtySecondsMakeATrackAndAnythingShorterASample)
{
    struct Case
    {
        const char* name;
        juce::int64 samples;
        const char* category;
    };

    // At 8000 Hz, 479920 samples is 59.99 s and 480000 is exactly 60 s, so a length of exactly 60
    // s belongs to tracks.
    for (const auto& c : std::vector<Case> { { "Short.wav", 479920, "Samples" }, // 59.99 s
                                             { "Long.wav", 480000, "Tracks" } }) // 60.00 s
    {
        const auto file = writeWav (audioFolder().getChildFile (c.name), 8000, c.samples);
        const auto entry = manager->addAudioFile (file.getFullPathName(), false);
        ASSERT_TRUE (entry.isValid()) << c.name;
        EXPECT_EQ (entry.getParent().getType().toString(), c.category) << c.name;
        // length is in seconds, samples over rate, e.g. 480000 / 8000 = 60.0.
        EXPECT_NEAR ((double) entry["length"], (double) c.samples / 8000.0, 1e-4) << c.name;
        // duration holds the same value as length.
        EXPECT_EQ (entry["duration"], entry["length"]);
    }
}

TEST_F (LibraryItems, EntriesTakeTheirNamesFromThePathAndAreRefreshedInPlace)
{
    // The file lies in a folder named Drums directly in the user base folder, and that folder name
    // becomes its artist.
    const auto kick = writeWav (userBaseFolder.getChildFile ("Drums").getChildFile ("Kick 01.wav"), 8000, 800);
    auto entry = manager->addAudioFile (kick.getFullPathName(), false);

    // The file name without its extension fills title, filename and name alike.
    for (const auto* key : { "title", "filename", "name" })
        EXPECT_EQ (entry[key], "Kick 01") << key;

    EXPECT_EQ (entry["artist"], "Drums");
    EXPECT_EQ (entry["path"], kick.getFullPathName());
    // path, source and originalFile all start as the full path.
    EXPECT_EQ (entry["source"], kick.getFullPathName());
    EXPECT_EQ (entry["originalFile"], kick.getFullPathName());

    const auto firstId = (int) entry["UID"];
    const auto again = manager->addAudioFile (kick.getFullPathName(), false);
    EXPECT_EQ (again, entry);
    EXPECT_EQ (manager->samplesTree.getNumChildren(), 1);
    // Adding again refreshes the same row in place, and its UID moves on by one, so the UID
    // reflects the latest add, not the first.
    EXPECT_EQ ((int) again["UID"], firstId + 1);

    // A preview is never added; only the exact "_p" marks one.
    const auto preview = writeWav (audioFolder().getChildFile ("loop_p.wav"), 8000, 800);
    const auto notPreview = writeWav (audioFolder().getChildFile ("loop_P.wav"), 8000, 800);
    // A name ending in _p is a preview and gets no row.
    EXPECT_FALSE (manager->addAudioFile (preview.getFullPathName(), false).isValid());
    // An upper-case _P is not a preview, so that file gets a row.
    EXPECT_TRUE (manager->addAudioFile (notPreview.getFullPathName(), false).isValid());
}

TEST_F (LibraryItems, TagsFillTheEntryByTheirRules)
{
    juce::StringPairArray titleOnly;
    // INAM is the RIFF INFO key for a title.
    titleOnly.set ("INAM", "Tagged Title");
    const auto sample = writeWav (audioFolder().getChildFile ("Sampled.wav"), 8000, 800, titleOnly);

    // true means tags are read; a missing artist or album becomes "unknown", and a missing genre
    // leaves the property unset.
    const auto withTags = manager->addAudioFile (sample.getFullPathName(), true);
    EXPECT_EQ (withTags["title"], "Tagged Title");
    EXPECT_EQ (withTags["artist"], "unknown");
    EXPECT_EQ (withTags["album"], "unknown");
    EXPECT_FALSE (withTags.hasProperty ("genre"));
    // filename stays the file's own name whatever the title tag says.
    EXPECT_EQ (withTags["filename"], "Sampled");

    const auto other = writeWav (audioFolder().getChildFile ("Plain.wav"), 8000, 800, titleOnly);
    // Without tags, the same kind of file gets its folder as artist and its file name as title,
    // although it carries a title tag.
    const auto withoutTags = manager->addAudioFile (other.getFullPathName(), false);
    EXPECT_EQ (withoutTags["artist"], "Audio");
    EXPECT_EQ (withoutTags["title"], "Plain");

    // A track keeps its folder as artist whatever its tags say.
    juce::StringPairArray full;
    full.set ("INAM", "Song");
    full.set ("IART", "Somebody");
    full.set ("IPRD", "Record");
    full.set ("GENR", "Ambient");
    // 8000 × 60 samples at 8000 Hz is exactly 60 s, so this is a track.
    const auto track = writeWav (audioFolder().getChildFile ("Long.wav"), 8000, 8000 * 60, full);
    const auto trackEntry = manager->addAudioFile (track.getFullPathName(), true);
    EXPECT_EQ (trackEntry.getType().toString(), "Track");
    // The artist tag is ignored for a track, while title, album and genre come from the tags.
    EXPECT_EQ (trackEntry["artist"], "Audio");
    EXPECT_EQ (trackEntry["title"], "Song");
    EXPECT_EQ (trackEntry["album"], "Record");
    EXPECT_EQ (trackEntry["genre"], "Ambient");
}

TEST_F (LibraryItems, InfoListEntriesBecomeTagsOnlyWhenTheirIdsAndTextsAreText)
{
    const auto text = [] (const char* t, size_t n) { return juce::MemoryBlock (t, n); };
    // statedLength is passed on to HostileAudio::chunk; the cases use it to state lengths that do
    // not match the data.
    const auto entry = [&] (const char* id, const juce::MemoryBlock& value, juce::int64 statedLength = -1) {
        return HostileAudio::chunk (id, value, statedLength);
    };
    // Wraps entries in a LIST chunk whose first four bytes mark it as an INFO list.
    const auto info = [] (std::initializer_list<juce::MemoryBlock> entries) {
        juce::MemoryBlock list ("INFO", 4);

        for (const auto& e : entries)
            list.append (e.getData(), e.getSize());

        return HostileAudio::chunk ("LIST", list);
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock list;
        const char* title; // UTF-8; nullptr: no title
        bool mayBeRefused = false; // the whole file, as broken
    };

    // Each case expects the given title or, where title is nullptr, the file's own name instead.
    const std::vector<Case> cases {
        { "a title", info ({ entry ("INAM", text ("Song", 4)) }), "Song" },
        { "its id in small letters", info ({ entry ("inam", text ("Song", 4)) }), "Song" },
        { "up to its zero byte", info ({ entry ("INAM", text ("Song\0rest", 9)) }), "Song" },
        { "UTF-8", info ({ entry ("INAM", text ("Caf\xc3\xa9", 5)) }), "Caf\xc3\xa9" },
        { "bytes that are not UTF-8", info ({ entry ("INAM", text ("Caf\xe9", 4)) }), nullptr },
        { "after an id that is not text", info ({ entry ("\xc3\xa9\xff\x01", text ("x", 1)), entry ("INAM", text ("Song", 4)) }), "Song" },
        { "after an odd entry and its pad byte", info ({ entry ("IART", text ("abc", 3)), entry ("INAM", text ("Song", 4)) }), "Song" },
        { "its length past the list's end", info ({ entry ("INAM", text ("Song", 4), 0x7fffffff) }), "Song" },
        { "its length wrapping round", info ({ entry ("INAM", text ("Song", 4), 0xffffffff) }), "Song", true },
        { "no entries", info ({}), nullptr },
        { "a list of another kind", HostileAudio::chunk ("LIST", text ("adtlINAM\4\0\0\0Song", 16)), nullptr },
    };

    // Each case gets its own file, so a row left by one case cannot answer the next.
    int n = 0;

    for (const auto& c : cases)
    {
        const auto file = audioFolder().getChildFile ("Info" + juce::String (n++) + ".wav");
        writeBytes (file, HostileAudio::wav (800, c.list));
        const auto added = manager->addAudioFile (file.getFullPathName(), true);

        // A length that wraps round may get the whole file refused; then there is no row to check.
        if (! added.isValid() && c.mayBeRefused)
            continue;

        ASSERT_TRUE (added.isValid()) << c.what;
        // With no usable title, the title falls back to the file name without its extension.
        EXPECT_EQ (added["title"].toString(), c.title != nullptr ? juce::String::fromUTF8 (c.title) : file.getFileNameWithoutExtension()) << c.what;
    }
}

TEST_F (LibraryItems, Id3TagsOfMp3AndWavFilesAreRead)
{
    // One tag with title, artist, album and genre frames, placed both in a WAV chunk and in front
    // of an MP3.
    const auto tag = id3Tag ({ { "TIT2", "Id3 Title" }, { "TPE1", "Id3 Artist" }, { "TALB", "Id3 Album" }, { "TCON", "Techno" } });

    const auto wav = writeWav (audioFolder().getChildFile ("Chunked.wav"), 8000, 800);
    // The tag goes into the WAV file as an appended "id3 " chunk.
    appendWavChunk (wav, "id3 ", tag);
    // writeMp3 takes the tag and a frame count, here 40 frames.
    const auto mp3 = writeMp3 (audioFolder().getChildFile ("Clip.mp3"), tag, 40);

    for (const auto& file : { wav, mp3 })
    {
        const auto entry = manager->addAudioFile (file.getFullPathName(), true);
        ASSERT_TRUE (entry.isValid()) << file.getFileName();
        EXPECT_EQ (entry["title"], "Id3 Title") << file.getFileName();
        EXPECT_EQ (entry["artist"], "Id3 Artist") << file.getFileName();
        EXPECT_EQ (entry["album"], "Id3 Album") << file.getFileName();
        EXPECT_EQ (entry["genre"], "Techno") << file.getFileName();
    }

    // Text encodings: UTF-16 with a byte-order mark, UTF-16BE and UTF-8.
    juce::MemoryOutputStream frames;
    // Writes a frame with a plain big-endian size rather than a synchsafe one; for bodies under
    // 128 bytes the bytes are the same, so the tag is still valid.
    const auto frame = [&] (const char* id, std::initializer_list<int> bytes) {
        frames.write (id, 4);
        frames.writeIntBigEndian ((int) bytes.size());
        frames.writeShort (0);
        for (auto b : bytes)
            frames.writeByte ((char) b);
    };
    // The first body byte is the encoding: 1 is UTF-16 with a byte order mark, 2 is UTF-16
    // big-endian and 3 is UTF-8.
    frame ("TIT2", { 1, 0xff, 0xfe, 'H', 0, 'i', 0 });
    frame ("TPE1", { 2, 0, 'B', 0, 'E' });
    frame ("TALB", { 3, 0xc3, 0xa9, 't', 0xc3, 0xa9 });

    juce::MemoryOutputStream tagged;
    // Nine header bytes: marker, version 4, revision 0, flags and three zero size bytes. The
    // fourth size byte follows and holds the whole size only while the frames stay under 128
    // bytes; here they take 17 + 15 + 16 = 48.
    tagged.write ("ID3\x04\x00\x00\x00\x00\x00", 9);
    tagged.writeByte ((char) frames.getDataSize());
    tagged << frames.getMemoryBlock();
    // true makes the stream keep its own copy of the block, so it does not depend on the temporary
    // it was given.
    juce::MemoryInputStream in (tagged.getMemoryBlock(), true);
    // readId3 reads from the stream and gives a map from frame id to decoded text.
    const auto tags = AudioTagReader::readId3 (in);
    EXPECT_EQ (tags["TIT2"], "Hi");
    EXPECT_EQ (tags["TPE1"], "BE");
    EXPECT_EQ (tags["TALB"], juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"));
}

TEST (Id3Text, TextFramesAreDecodedOnlyWhenTheirBytesAreText)
{
    // sizeof a string literal counts its terminating zero, so one is taken off and the block holds
    // exactly the written bytes, embedded zeros included.
    const auto bytes = [] (const auto& t) { return juce::MemoryBlock (t, sizeof (t) - 1); };

    struct Case
    {
        const char* what;
        juce::MemoryBlock tag;
        const char* title; // UTF-8; nullptr: no title
    };

    // Ill-formed UTF-8 and unknown encodings yield no TIT2 at all rather than a mended title; text
    // stops at a zero, and an odd last UTF-16 byte is dropped while the rest is kept.
    const std::vector<Case> cases {
        { "the fuzzed tag", hostileId3Tag(), nullptr },
        { "UTF-8 cut inside a sequence by a zero", titleTag (bytes ("\x03\xea\x02\0\0")), nullptr },
        { "UTF-8 cut at the frame's end", titleTag (bytes ("\x03" "ab\xc3")), nullptr },
        { "UTF-8 lead byte alone", titleTag (bytes ("\x03" "a\xff" "b")), nullptr },
        { "UTF-8 overlong slash", titleTag (bytes ("\x03" "a\xc0\xaf" "b")), nullptr },
        { "UTF-8 surrogate", titleTag (bytes ("\x03\xed\xa0\x80")), nullptr },
        { "UTF-8 beyond Unicode", titleTag (bytes ("\x03\xf4\x90\x80\x80")), nullptr },
        { "UTF-8 well formed", titleTag (bytes ("\x03" "Caf\xc3\xa9")), "Caf\xc3\xa9" },
        { "UTF-8 up to its zero", titleTag (bytes ("\x03" "Title\0\xff\xfe")), "Title" },
        { "Latin-1", titleTag (bytes ("\x00" "Caf\xe9 \xff")), "Caf\xc3\xa9 \xc3\xbf" },
        { "Latin-1 up to its zero", titleTag (bytes ("\x00" "Title\0rest")), "Title" },
        { "UTF-16 with its mark", titleTag (bytes ("\x01\xff\xfeH\0i\0")), "Hi" },
        { "UTF-16 big-endian mark", titleTag (bytes ("\x01\xfe\xff\0H\0i")), "Hi" },
        { "UTF-16 odd last byte", titleTag (bytes ("\x01\xff\xfeH\0i")), "H" },
        { "UTF-16 mark alone", titleTag (bytes ("\x01\xff\xfe")), nullptr },
        { "UTF-16 surrogate pair", titleTag (bytes ("\x01\xff\xfe\x3d\xd8\x00\xde")), "\xf0\x9f\x98\x80" },
        { "UTF-16 lone surrogates", titleTag (bytes ("\x01\xff\xfe\x00\xde" "A\0\x3d\xd8")), "\xef\xbf\xbd" "A\xef\xbf\xbd" },
        { "UTF-16BE", titleTag (bytes ("\x02\0B\0E\0\0\0X")), "BE" },
        { "an unknown encoding", titleTag (bytes ("\x07" "Title")), nullptr },
        { "an empty frame", titleTag ({}), nullptr },
    };

    for (const auto& c : cases)
    {
        // false: the stream reads the case's block in place, which lives for the whole loop body.
        juce::MemoryInputStream in (c.tag, false);
        const auto tags = AudioTagReader::readId3 (in);

        // A nullptr title means TIT2 must be absent; the failure message prints what was read.
        if (c.title == nullptr)
            EXPECT_FALSE (tags.containsKey ("TIT2")) << c.what << ": " << tags["TIT2"];
        else
            EXPECT_EQ (tags["TIT2"], juce::String::fromUTF8 (c.title)) << c.what;
    }
}

TEST_F (LibraryItems, BrokenAudioFilesAreSkippedOrReadWithoutHarm)
{
    // A fixed seed gives the noise case the same bytes on every run.
    juce::Random random (42);
    // One second at 8000 Hz, whose bytes the cases cut short or patch.
    const auto good = writeWav (audioFolder().getChildFile ("Good.wav"), 8000, 8000);
    juce::MemoryBlock goodBytes;
    good.loadFileAsData (goodBytes);

    // An MP3 with the given tag in front, read back as bytes; each call overwrites made.mp3.
    const auto mp3Bytes = [] (const juce::MemoryBlock& tag) {
        juce::MemoryBlock bytes;
        writeMp3 (audioFolder().getChildFile ("made.mp3"), tag, 40).loadFileAsData (bytes);
        return bytes;
    };

    // The given WAV bytes with the tag appended as an "id3 " chunk, read back as bytes; each call
    // overwrites made.wav.
    const auto wavBytes = [] (const juce::MemoryBlock& wav, const juce::MemoryBlock& tag) {
        const auto file = audioFolder().getChildFile ("made.wav");
        writeBytes (file, wav);
        appendWavChunk (file, "id3 ", tag);
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    };

    // Takes the block by value, so each case patches its own copy and goodBytes stays intact.
    const auto withBytes = [] (juce::MemoryBlock bytes, size_t offset, std::initializer_list<int> patch) {
        for (auto b : patch)
            bytes[offset++] = (char) b;
        return bytes;
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };

    const std::vector<Case> cases {
        { "empty.wav", {} },
        { "truncated.wav", juce::MemoryBlock (goodBytes.getData(), 30) },
        { "headerOnly.wav", juce::MemoryBlock (goodBytes.getData(), 44) },
        { "noise.wav", randomBytes (random, 4096) },
        { "text.mp3", juce::MemoryBlock ("hello, not audio", 16) },
        { "zeroRate.wav", withBytes (goodBytes, 24, { 0, 0, 0, 0 }) },
        { "hugeRate.wav", withBytes (goodBytes, 24, { 0xff, 0xff, 0xff, 0x7f }) },
        { "noChannels.wav", withBytes (goodBytes, 22, { 0, 0 }) },
        { "manyChannels.wav", withBytes (goodBytes, 22, { 0xff, 0xff }) },
        { "hugeData.wav", withBytes (goodBytes, 40, { 0xff, 0xff, 0xff, 0xff }) },
        { "hugeTag.mp3", withBytes (id3Tag ({ { "TIT2", "x" } }), 6, { 0x7f, 0x7f, 0x7f, 0x7f }) },
        { "hugeFrame.mp3", withBytes (id3Tag ({ { "TIT2", "x" } }), 14, { 0x7f, 0xff, 0xff, 0xff }) },
        { "id3NoUtf8.mp3", mp3Bytes (hostileId3Tag()) },
        { "id3CutUtf8.mp3", mp3Bytes (titleTag (juce::MemoryBlock ("\x03" "ab\xc3", 4))) },
        { "id3NoUtf8.wav", wavBytes (goodBytes, hostileId3Tag()) },
    };

    for (const auto& c : cases)
    {
        const auto file = audioFolder().getChildFile (c.name);
        writeBytes (file, c.bytes);

        // Each file is added both with and without tag reading.
        for (const auto tags : { false, true })
        {
            const auto entry = manager->addAudioFile (file.getFullPathName(), tags);

            // A refused file gives an invalid row, which is accepted; a row that is made must have
            // a finite, non-negative length.
            if (entry.isValid())
            {
                EXPECT_TRUE (std::isfinite ((double) entry["length"])) << c.name;
                EXPECT_GE ((double) entry["length"], 0.0) << c.name;
            }
        }
    }

    // Missing, relative and folder paths name nothing.
    for (const auto* path : { "", "relative.wav", "/nowhere/at/all.wav" })
        EXPECT_FALSE (manager->addAudioFile (path, true).isValid()) << path;

    // A folder gives no row either.
    EXPECT_FALSE (manager->addAudioFile (audioFolder().getFullPathName(), true).isValid());
}

TEST_F (LibraryItems, EveryFormatThatWasReadStillReadsWithItsLength)
{
    // Two seconds of a tone at 44100 Hz, written by the framework's writers.
    const auto written = [] (juce::AudioFormat&& format, const juce::String& name, int bits) {
        const auto file = audioFolder().getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        auto out = file.createOutputStream();
        // Ownership of the stream passes to the writer only if one is made; otherwise out still
        // owns it and closes it when the lambda returns.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out.get(), 44100.0, 2, bits, {}, 0));

        // A format that cannot write these settings yields the empty file, which fails the
        // existence check below.
        if (writer == nullptr)
            return juce::File();

        // The writer owns the stream now and closes it when the writer is destroyed at the end of
        // the lambda.
        out.release();
        // 88200 samples at 44100 Hz is two seconds.
        juce::AudioBuffer<float> tone (2, 88200);

        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f)), tone.setSample (1, i, 0.25f);

        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
        return file;
    };

    struct Case
    {
        juce::File file;
        double seconds, tolerance;
    };

    // Lossless formats must give exactly 2 s; Ogg may be off by 10 ms and MP3 by 30 ms.
    const std::vector<Case> cases {
        { written (juce::WavAudioFormat(), "Tone.wav", 24), 2.0, 0.0 },
        { written (juce::AiffAudioFormat(), "Tone.aiff", 16), 2.0, 0.0 },
        { written (juce::FlacAudioFormat(), "Tone.flac", 16), 2.0, 0.0 },
        { written (juce::OggVorbisAudioFormat(), "Tone.ogg", 16), 2.0, 0.01 },
        // 40 MPEG frames of 1152 samples at 44100 Hz.
        { writeMp3 (audioFolder().getChildFile ("Frames.mp3"), {}, 40), 40 * 1152 / 44100.0, 0.03 },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.file.existsAsFile()) << c.file.getFileName();
        const auto entry = manager->addAudioFile (c.file.getFullPathName(), true);
        ASSERT_TRUE (entry.isValid()) << c.file.getFileName();
        // 1e-4 is added so that the exact cases still allow for rounding.
        EXPECT_NEAR ((double) entry["length"], c.seconds, c.tolerance + 1.0e-4) << c.file.getFileName();
    }
}

TEST_F (LibraryItems, AudioFilesThatStateWhatTheyDoNotHoldAreRefusedOrReadWithinBoundsAndStayAsTheyWere)
{
    // Each reader of the family: the entry with and without tags, and its length and duration.
    for (const auto& c : HostileAudio::family())
    {
        const auto file = audioFolder().getChildFile (c.name);
        writeBytes (file, c.bytes);

        for (const auto tags : { false, true })
        {
            SCOPED_TRACE (c.name.toStdString());
            // Each add runs inside a MemoryLimit of oneGigabyte, scoped to this pass of the loop.
            const MemoryLimit limit (MemoryLimit::oneGigabyte);
            const auto entry = manager->addAudioFile (file.getFullPathName(), tags);

            if (entry.isValid())
            {
                EXPECT_TRUE (std::isfinite ((double) entry["length"])) << c.name;
                EXPECT_GE ((double) entry["length"], 0.0) << c.name;
            }
        }

        juce::MemoryBlock after;
        file.loadFileAsData (after);
        // Reading must not change the file: its bytes are compared with those written.
        EXPECT_EQ (after, c.bytes) << c.name;
        // Deleted so the next family member starts without it.
        file.deleteFile();
    }

    // The whole files the family grew from read, with their lengths.
    for (const auto& [name, bytes] : { std::pair<const char*, juce::MemoryBlock> { "Whole.wav", HostileAudio::wav (8000) },
                                       { "Whole.aiff", HostileAudio::aiff (8000) } })
    {
        // The unbroken files the family derives from must read, each with a length of exactly one
        // second.
        const auto file = audioFolder().getChildFile (name);
        writeBytes (file, bytes);
        const auto entry = manager->addAudioFile (file.getFullPathName(), true);
        ASSERT_TRUE (entry.isValid()) << name;
        EXPECT_DOUBLE_EQ ((double) entry["length"], 1.0) << name;
    }
}

TEST_F (LibraryItems, WaveFilesWhoseXmlChunksTheParserWouldNeverEndReadAsTheirSoundWithoutTheXmlParsed)
{
    const auto good = writeWav (audioFolder().getChildFile ("Good.wav"), 8000, 8000);
    juce::MemoryBlock goodBytes;
    good.loadFileAsData (goodBytes);

    // Writes the good file's bytes under a new name and appends the given chunk.
    const auto withChunk = [&] (const juce::String& name, const char* id, const juce::MemoryBlock& data) {
        const auto file = audioFolder().getChildFile (name);
        writeBytes (file, goodBytes);
        appendWavChunk (file, id, data);
        return file;
    };

    const auto text = [] (const juce::String& t) { return juce::MemoryBlock (t.toRawUTF8(), t.getNumBytesAsUTF8()); };

    // Both XML chunk ids used in WAV files.
    for (const auto* id : { "iXML", "axml" })
    {
        int n = 0;

        for (const auto& markup : HostileXml::family ("BWFXML"))
        {
            // The name carries a counter and the id, so no case overwrites another's file.
            const auto file = withChunk ("Markup" + juce::String (n++) + id + ".wav", id, text (markup.text));
            const auto entry = manager->addAudioFile (file.getFullPathName(), true);
            ASSERT_TRUE (entry.isValid()) << id << ": " << markup.what;
            // The sound is still read: the good file is one second long.
            EXPECT_DOUBLE_EQ ((double) entry["length"], 1.0) << id << ": " << markup.what;
        }

        // What the framework writes (the text, then as many zero bytes), and no text at all, read.
        auto padded = text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<BWFXML><ASWG><project>A</project></ASWG></BWFXML>");
        // Appends a zeroed block of the same size, doubling the chunk, e.g. 80 bytes of text
        // become 160.
        padded.append (juce::MemoryBlock (padded.getSize(), true).getData(), padded.getSize());

        // The padded text, an empty chunk and 16 zero bytes must all read.
        for (const auto& data : { padded, juce::MemoryBlock(), juce::MemoryBlock (16, true) })
        {
            const auto file = withChunk ("Kept" + juce::String (n++) + id + ".wav", id, data);
            const auto entry = manager->addAudioFile (file.getFullPathName(), true);
            ASSERT_TRUE (entry.isValid()) << id << " " << data.getSize();
            EXPECT_DOUBLE_EQ ((double) entry["length"], 1.0) << id;
        }
    }
}

TEST_F (LibraryItems, RF64FilesWhoseDataLengthRunsPastEveryPositionReadTheSamplesTheyHold)
{
    // An RF64 file of 8000 silent 8-bit samples at 8 kHz whose "ds64" chunk states the data's
    // length. A length that carries the data's end past what a position holds would wrap it round
    // to the start, where a reader walking the chunks walks them for ever; the length read is
    // what the file holds.
    const auto rf64 = [] (juce::int64 dataLength) {
        juce::MemoryOutputStream out;
        out.write ("RF64", 4);
        // The 32-bit RIFF size is not the one read; the real sizes come from ds64.
        out.writeInt (4);
        out.write ("WAVEds64", 8);
        // ds64 payload: three 64-bit sizes and a 32-bit table count, 8 × 3 + 4 = 28 bytes.
        out.writeInt (28);
        // File size less 8: the header up to fmt takes 48 bytes, fmt takes 24, and the data header
        // 8, so 80 + 8000 − 8 = 72 + 8000.
        out.writeInt64 (72 + 8000);
        // The data length under test.
        out.writeInt64 (dataLength);
        // Sample count: one byte per sample, so 8000.
        out.writeInt64 (8000);
        out.writeInt (0);
        out.write ("fmt ", 4);
        // fmt: PCM, one channel, 8000 Hz, 8000 bytes a second, one byte a frame, 8 bits.
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort (1);
        out.writeInt (8000);
        out.writeInt (8000);
        out.writeShort (1);
        out.writeShort (8);
        out.write ("data", 4);
        // −1 in the 32-bit data size says the length is the one in ds64.
        out.writeInt (-1);
        // 8-bit WAV samples are unsigned, so 0x80 is silence.
        out.writeRepeatedByte ((juce::uint8) 0x80, 8000);
        return out.getMemoryBlock();
    };

    constexpr auto maxPosition = std::numeric_limits<juce::int64>::max();
    // The data starts 80 bytes into the file, so 80 + length passes the largest int64 for max, max
    // − 1 and max − 79, and reaches it exactly for max − 80.
    const juce::int64 wrapping[] { maxPosition, maxPosition - 1, maxPosition - 79, maxPosition - 80 };

    // The project's own WAV format, used directly to check the reader's length apart from the
    // library.
    SoundFileAudioFormat wav;

    for (const auto dataLength : wrapping)
    {
        const auto file = audioFolder().getChildFile ("Wrapping" + juce::String (dataLength) + ".wav");
        writeBytes (file, rf64 (dataLength));
        const auto entry = manager->addAudioFile (file.getFullPathName(), true);
        ASSERT_TRUE (entry.isValid()) << dataLength;
        // The length falls back to what the file holds: 8000 samples at 8000 Hz, one second.
        EXPECT_DOUBLE_EQ ((double) entry["length"], 1.0) << dataLength;

        // true deletes the stream if opening fails; on success the reader owns it. The stream
        // keeps its own copy of the temporary bytes.
        const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (rf64 (dataLength), true), true));
        ASSERT_NE (reader, nullptr) << dataLength;
        EXPECT_EQ (reader->lengthInSamples, 8000) << dataLength;
    }

    // The length it really has reads, from a file and from a buffer.
    const auto good = audioFolder().getChildFile ("Good RF64.wav");
    // A length that matches the data reads the same one second.
    writeBytes (good, rf64 (8000));
    const auto entry = manager->addAudioFile (good.getFullPathName(), true);
    ASSERT_TRUE (entry.isValid());
    EXPECT_DOUBLE_EQ ((double) entry["length"], 1.0);

    const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (rf64 (8000), true), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 8000);
}

namespace
{
    // Adds a local service to the library fixture, with helpers for its addresses and for waiting
    // on the manager's one downloader.
    class LibraryDownloads : public LibraryItems
    {
    protected:
        // The service is activated before the base fixture's set-up, so it is running when the
        // library is loaded.
        void SetUp() override
        {
            service.activate();
            LibraryItems::SetUp();
        }

        // An address on the local service for the given path.
        juce::URL served (const juce::String& path) const { return juce::URL (service.getAddress() + path); }

        // Returns whether the downloader went idle before the wait ended; most callers ignore the
        // result.
        bool waitForDownload()
        {
            // The next download starts once this one's end has been announced.
            return pumpMessagesUntil ([&] { return ! manager->api.downloader.isBusy(); });
        }

        LocalTestService service;
    };
}

TEST_F (LibraryDownloads, NamesComeFromTheUrlAndStayInTheDownloadsFolder)
{
    service.serveFile ("/media/my%20loop.wav", "data");
    auto* downloader = manager->downloadFile (served ("/media/my%20loop.wav"), {});
    // There is one downloader, owned by the manager's api, and downloadFile hands it back.
    ASSERT_EQ (downloader, &manager->api.downloader);
    // The target is the address's path with its escape decoded, under the downloads folder.
    EXPECT_EQ (downloader->getTarget(), downloadsFolder.getChildFile ("media/my loop.wav"));
    waitForDownload();

    // An address that is not a URL and one that ends in a folder get no downloader.
    EXPECT_EQ (manager->downloadFile (juce::URL ("not a url.wav"), {}), nullptr);
    EXPECT_EQ (manager->downloadFile (served ("/media/"), {}), nullptr);

    // Whatever the name says, the target is one child of the downloads folder, and nothing
    // outside it is deleted on the way.
    const auto victim = userBaseFolder.getChildFile ("victim");
    // Two files outside the downloads folder that must survive every case.
    victim.getChildFile ("precious.txt").create();
    const auto settings = settingsFolder.getChildFile ("settings.xml");
    settings.create();

    // Each pair is an address path and a name argument; the escapes and names try to reach the two
    // files.
    for (const auto& [path, name] : std::vector<std::pair<juce::String, juce::String>> {
             { "/media/..%2Fvictim", {} },
             { "/media/..%2F..%2FSettings%2Fsettings.xml", {} },
             { "/media/%2E%2E%2Fvictim", {} },
             { "/media/..%5Cvictim", {} },
             { "/media/clip.wav", "../victim" },
             { "/media/clip.wav", "../Settings/settings.xml" },
             { "/media/clip.wav", ".." },
             { "/media/clip.wav", "/etc/passwd" } })
    {
        // A refused download returns nullptr; either outcome is accepted as long as any target
        // lies inside the folder.
        if (auto* d = manager->downloadFile (served (path), name))
        {
            EXPECT_TRUE (d->getTarget().isAChildOf (downloadsFolder)) << path << " " << name;
        }

        // Waits even when the download is refused, so a started download cannot touch anything
        // after the checks.
        waitForDownload();
        EXPECT_TRUE (victim.getChildFile ("precious.txt").existsAsFile()) << path << " " << name;
        EXPECT_TRUE (settings.existsAsFile()) << path << " " << name;
    }
}

TEST_F (LibraryDownloads, ADownloadLiesWhereTheLocalFileOfItsAddressIsLookedFor)
{
    juce::MemoryBlock wav;
    writeWav (audioFolder().getChildFile ("src.wav"), 8000, 800).loadFileAsData (wav);
    const std::string bytes (static_cast<const char*> (wav.getData()), wav.getSize());

    // The service sees the address's path decoded.
    for (const auto& [path, decoded] : { std::pair<const char*, const char*> { "/clips/7/loop_p.mp3", "/clips/7/loop_p.mp3" },
                                         { "/media/my%20loop.wav", "/media/my loop.wav" },
                                         { "/a%2Fb/c.wav", "/a/b/c.wav" } })
    {
        // The service is given the decoded path, since it sees requests decoded.
        service.serveFile (decoded, bytes);
        auto* downloader = manager->downloadFile (served (path), {});
        ASSERT_NE (downloader, nullptr) << path;
        // The downloader's target and findLocalAudioFile agree, so a finished download lies where
        // the library looks for it.
        EXPECT_EQ (downloader->getTarget(), findLocalAudioFile (served (path))) << path;
        EXPECT_TRUE (pumpMessagesUntil ([&] { return findLocalAudioFile (served (path)).existsAsFile(); })) << path;
        waitForDownload();
    }

    // Deleting an item takes its downloaded preview with it, and only that.
    const auto kept = writeWav (downloadsFolder.getChildFile ("loop.wav"), 8000, 800);
    auto item = juce::ValueTree ("Sample").setProperty ("preview_link", served ("/clips/7/loop_p.mp3").toString (false), nullptr);
    manager->samplesTree.appendChild (item, nullptr);
    manager->deleteItem (item);
    // findLocalAudioFile still names the preview's path, which no longer exists.
    EXPECT_FALSE (findLocalAudioFile (served ("/clips/7/loop_p.mp3")).exists());
    EXPECT_TRUE (kept.existsAsFile());
}

TEST_F (LibraryDownloads, AddressesThatNameOtherFilesLinksOrNothingTouchNothingOutsideTheirPlace)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto outside = home.getChildFile ("outside");
    // A file outside the downloads folder, whose content and whose folder's entry count are
    // checked after each case.
    ASSERT_TRUE (outside.createDirectory() && outside.getChildFile ("x.wav").replaceWithText ("the user's"));

    // Earlier downloads in a folder, a link in the downloads folder to a folder elsewhere, a
    // link that loops.
    const auto earlier = writeWav (downloadsFolder.getChildFile ("media/earlier.wav"), 8000, 800);
    // Creates a link named linked in the downloads folder that points at the outside folder.
    ASSERT_TRUE (outside.createSymbolicLink (downloadsFolder.getChildFile ("linked"), true));
    // A link that points at itself.
    ASSERT_TRUE (downloadsFolder.getChildFile ("loop").createSymbolicLink (downloadsFolder.getChildFile ("loop"), true));

    // A name of 404 characters.
    const juce::String overlong = juce::String::repeatedString ("n", 400) + ".wav";

    // Paths that name a folder, go through either link, climb with dots or escapes, are dot names,
    // use escaped bytes, or are overlong.
    for (const auto& path : { juce::String ("/media"), juce::String ("/linked/x.wav"), juce::String ("/loop/x.wav"),
                              juce::String ("/loop"), juce::String ("/.."), juce::String ("/%2E%2E/x.wav"), juce::String ("/."),
                              juce::String ("/media/%C0%AE%C0%AE%2Fx.wav"), juce::String ("/media/%FF%FE.wav"), "/" + overlong })
    {
        service.serveFile (path.toStdString(), "new");

        if (auto* d = manager->downloadFile (served (path), {}))
        {
            EXPECT_TRUE (d->getTarget().isAChildOf (downloadsFolder)) << path;
        }

        waitForDownload();
        // Extra time lets any work left after the download finish before the checks run.
        pumpMessagesFor (150);

        EXPECT_TRUE (earlier.existsAsFile()) << path;
        EXPECT_EQ (outside.getChildFile ("x.wav").loadFileAsString(), "the user's") << path;
        // The outside folder still holds exactly one entry, so nothing was written through the
        // link.
        EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << path;
        // The link itself is not replaced by a file or folder.
        EXPECT_TRUE (downloadsFolder.getChildFile ("linked").isSymbolicLink()) << path;

        const auto local = findLocalAudioFile (served (path));
        EXPECT_TRUE (local == juce::File() || local.isAChildOf (downloadsFolder)) << path;
    }
}

TEST_F (LibraryDownloads, ABusyDownloaderRefusesTheNextDownloadAndLosesNoneItStarted)
{
    service.serveFile ("/media/first.wav", "first");
    service.serveFile ("/media/second.wav", "second");
    LocalTestService::Script slow;
    // A 400 ms delay keeps the first download busy while the second is asked for.
    slow.delayMs = 400;
    service.script ("/media/first.wav", slow);

    auto* first = manager->downloadFile (served ("/media/first.wav"), {});
    ASSERT_NE (first, nullptr);
    // The second download is refused, not queued: the service never sees a request for it, as
    // checked below.
    EXPECT_EQ (manager->downloadFile (served ("/media/second.wav"), {}), nullptr);
    // The busy downloader still reports the first download as its source.
    EXPECT_EQ (first->getSource().toString (true), served ("/media/first.wav").toString (true));

    EXPECT_TRUE (pumpMessagesUntil ([&] { return downloadsFolder.getChildFile ("media/first.wav").loadFileAsString() == "first"; }));
    waitForDownload();
    EXPECT_TRUE (service.requestsTo ("/media/second.wav").empty());
    EXPECT_FALSE (downloadsFolder.getChildFile ("media/second.wav").exists());

    // Once the first has landed the next one starts.
    ASSERT_NE (manager->downloadFile (served ("/media/second.wav"), {}), nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return downloadsFolder.getChildFile ("media/second.wav").existsAsFile(); }));
    waitForDownload();

    // Just after the computer started a download waits before it begins; it is busy all the same.
    FakeSystemClock early (2000);
    auto* waiting = manager->downloadFile (served ("/media/third.wav"), {});
    ASSERT_NE (waiting, nullptr);
    // A waiting download counts as busy, so the fourth is refused.
    EXPECT_EQ (manager->downloadFile (served ("/media/fourth.wav"), {}), nullptr);
    EXPECT_EQ (waiting->getSource().toString (true), served ("/media/third.wav").toString (true));
    // Stopped by hand, since nothing is served at third.wav and the test ends here.
    waiting->stop();
}

TEST_F (LibraryDownloads, WhatStandsAtTheTargetIsReplacedUnlessItIsReadableAudioOrAFolder)
{
    service.serveFile ("/media/loop.wav", "new");
    const auto target = downloadsFolder.getChildFile ("media/loop.wav");

    // A folder of earlier downloads is kept, and nothing is downloaded.
    target.getChildFile ("inside.txt").create();
    // A folder at the target refuses the download and keeps what is inside it.
    EXPECT_EQ (manager->downloadFile (served ("/media/loop.wav"), {}), nullptr);
    EXPECT_TRUE (target.getChildFile ("inside.txt").existsAsFile());
    ASSERT_TRUE (target.deleteRecursively());

    // A file that is not audio is replaced once the download is complete.
    ASSERT_TRUE (target.replaceWithText ("old"));
    manager->downloadFile (served ("/media/loop.wav"), {});
    waitForDownload();
    // Non-audio text at the target is replaced with the served bytes once the download completes.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return target.loadFileAsString() == "new"; }));

    writeWav (target, 8000, 800);
    const auto size = target.getSize();
    // Forgets earlier requests so only this attempt's are counted.
    service.clearRecords();
    manager->downloadFile (served ("/media/loop.wav"), {});
    waitForDownload();
    pumpMessagesFor (200);
    // Readable audio at the target is kept at its size, and no request was made for it.
    EXPECT_EQ (target.getSize(), size);
    EXPECT_TRUE (service.requestsTo ("/media/loop.wav").empty());
}

TEST_F (LibraryDownloads, FinishedDownloadBecomesAnEntryThatRemembersItsAddress)
{
    juce::MemoryBlock wav;
    writeWav (audioFolder().getChildFile ("src.wav"), 8000, 800).loadFileAsData (wav);
    service.serveFile ("/media/song.wav", std::string (static_cast<const char*> (wav.getData()), wav.getSize()));

    // A query parameter with a space; the entry's address keeps it, with the space escaped as %20.
    auto* downloader = manager->downloadFile (served ("/media/song.wav").withParameter ("k", "a b"), {});
    ASSERT_NE (downloader, nullptr);
    // The manager listens for the end of this download and then adds the file.
    downloader->addChangeListener (manager.get());
    const auto file = downloadsFolder.getChildFile ("media/song.wav");

    EXPECT_TRUE (pumpMessagesUntil ([&] { return manager->findItemByFile (file.getFullPathName()).isValid(); }));
    const auto entry = manager->findItemByFile (file.getFullPathName());
    EXPECT_EQ (entry["onlineLocation"].toString(), served ("/media/song.wav").toString (false) + "?k=a%20b");
    // The title is the file name without its extension.
    EXPECT_EQ (entry["title"], "song");
    downloader->removeChangeListener (manager.get());
}

TEST_F (LibraryDownloads, AFinishedDownloadIsAddedAsItselfWhenTheNextHasStartedMeanwhile)
{
    juce::MemoryBlock wav;
    writeWav (audioFolder().getChildFile ("src.wav"), 8000, 800).loadFileAsData (wav);
    const std::string bytes (static_cast<const char*> (wav.getData()), wav.getSize());
    service.serveFile ("/media/first.wav", bytes);
    service.serveFile ("/media/second.wav", bytes);
    LocalTestService::Script slow;
    slow.delayMs = 400;
    // The second download is slowed so it is still running while the first's row is made.
    service.script ("/media/second.wav", slow);

    // A follower that starts the next download as soon as it hears of the end, as the
    // downloader allows; the manager hears of the same end after it.
    OneShotChangeListener follower;

    // On the first end message, the follower asks for the second download, which the idle
    // downloader must accept.
    follower.action = [&] { EXPECT_NE (manager->downloadFile (served ("/media/second.wav"), {}), nullptr); };

    auto* downloader = manager->downloadFile (served ("/media/first.wav"), {});
    ASSERT_NE (downloader, nullptr);
    downloader->addChangeListener (manager.get());
    // Also a listener, the follower hears the same end message as the manager.
    downloader->addChangeListener (&follower);

    const auto first = downloadsFolder.getChildFile ("media/first.wav");
    // The first file's row must appear with its own address, not the second's, although the
    // downloader's source has moved on.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return manager->findItemByFile (first.getFullPathName()).isValid(); }, 10000))
        << "the finished download was taken for the next one";
    EXPECT_EQ (manager->findItemByFile (first.getFullPathName())["onlineLocation"].toString(), served ("/media/first.wav").toString (false));

    const auto second = downloadsFolder.getChildFile ("media/second.wav");
    // The second download still finishes and gets a row with its own address.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return manager->findItemByFile (second.getFullPathName()).isValid(); }, 10000));
    EXPECT_EQ (manager->findItemByFile (second.getFullPathName())["onlineLocation"].toString(), served ("/media/second.wav").toString (false));

    // Listeners are removed before the downloader's owner goes away at the end of the test.
    downloader->removeChangeListener (&follower);
    downloader->removeChangeListener (manager.get());
}
