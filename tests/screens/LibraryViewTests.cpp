/*
 * Tests of the library view's tree, each filling the processor's library through the fixture's
 * helpers before makeView builds the view from it. The tree is then read back by description
 * paths: open walks and opens items from the shown root, child and describeChildren read one
 * level. The tests cover folder and sibling order, which folders exist for which sources,
 * filtering and its case-insensitive matches, what state survives a rebuild from a library change
 * message, unique item names, entries with malformed values, and snapshots in both colour modes.
 */
#include "LibraryTreeTesting.h"
#include "support/Snapshots.h"

using Paths = std::vector<juce::StringArray>;

//==============================================================================
TEST_F (LibraryTreeTest, TopLevelFoldersStandInTheOrderOfTheSortedInsertionAndTheFilterKeepsDisplayOrder)
{
    // Everything is added before makeView, so the view's first build already holds one entry per
    // top folder.
    addPreset ("Lead");
    addSample ("Kick", "Drummer");
    addTrack ("Song", "Singer");
    addPlugin ("Reverb", false);
    addPlugin ("Piano", true);
    auto& v = makeView();

    // No folder has a "name": each later one goes directly after the first.
    EXPECT_EQ (describeChildren (v.getShownRoot()), juce::StringArray ("Presets", "Effects", "Tracks", "Samples"));

    // "e" is in a value of each folder: the filtered tree is made in the full tree's order.
    v.filter ("e");
    EXPECT_EQ (describeChildren (v.getShownRoot()), juce::StringArray ("Presets", "Samples", "Tracks", "Effects"));

    // Clearing the filter text must bring back the full tree in its own order, not keep the
    // filtered order.
    v.filter ({});
    EXPECT_EQ (describeChildren (v.getShownRoot()), juce::StringArray ("Presets", "Effects", "Tracks", "Samples"));
}

TEST_F (LibraryTreeTest, SiblingsWithoutOrWithEqualNamesShowTheFirstThenTheRestReversed)
{
    // All four samples share one artist, so they land in a single artist folder whose children
    // have equal names.
    for (auto title : { "c0", "c1", "c2", "c3" })
        addSample (title, "Same Artist");

    // Pack folders exist on disk under folder(); "Loose" has no pack, which is what gives the
    // Presets folder its "No Pack" child.
    addPackFolder ("Bass");
    addPackFolder ("Arp 10");
    addPackFolder ("arp 9");
    addPreset ("Loose");
    makeView();

    EXPECT_EQ (describeChildren (open ({ "Samples", "Same Artist" })), juce::StringArray ("c0", "c3", "c2", "c1"));

    // Natural order ignoring case; "No Pack" has no name and comes first.
    EXPECT_EQ (describeChildren (open ({ "Presets" })), juce::StringArray ("No Pack", "arp 9", "Arp 10", "Bass"));
}

TEST_F (LibraryTreeTest, FoldersFollowTheirSources)
{
    // Only an instrument is known, so the root is expected to hold no Effects folder.
    addPlugin ("Synth", true);
    addPackFolder ("Keys");
    // The pack "Gone" has no folder on disk, and the expectation puts its preset under "No Pack".
    addPreset ("Orphan", "Gone");
    addPreset ("Rhodes", "Keys");
    // The same artist in samples and tracks still gives one artist node under each top folder.
    addSample ("Hat", "Same");
    addTrack ("Tune", "Same");
    makeView();

    EXPECT_EQ (describeChildren (view->getShownRoot()), juce::StringArray ("Presets", "Tracks", "Samples")) << "instruments are no effects";
    EXPECT_EQ (describeChildren (open ({ "Presets", "No Pack" })), juce::StringArray ("Orphan")) << "a pack without a folder";
    EXPECT_EQ (describeChildren (open ({ "Presets", "Keys" })), juce::StringArray ("Rhodes"));
    EXPECT_NE (open ({ "Samples", "Same" }), nullptr);
    EXPECT_NE (open ({ "Tracks", "Same" }), nullptr);

    auto* rhodes = child (open ({ "Presets", "Keys" }), "Rhodes");
    ASSERT_NE (rhodes, nullptr);
    // Even with a child in its tree, a preset item must not become openable.
    static_cast<LibraryTreeItem*> (rhodes)->tree.appendChild (juce::ValueTree ("asset"), nullptr);
    EXPECT_FALSE (rhodes->mightContainSubItems()) << "a preset never opens";

    // Without a processor there are no presets.
    LibraryView noProcessor (nullptr);
    // This view is never put on the desktop; its root still holds samples and tracks, in that
    // order.
    EXPECT_EQ (describeChildren (noProcessor.getShownRoot()), juce::StringArray ("Samples", "Tracks"));
}

TEST_F (LibraryTreeTest, FilterKeepsMatchingNodesWithTheirBranches)
{
    // "key" will match both the "Keys" pack and the pack-less "Keyless" preset, so both branches
    // are expected.
    addPackFolder ("Dark Pads");
    addPackFolder ("Keys");
    addPreset ("Night", "Dark Pads");
    addPreset ("Dawn", "Dark Pads");
    addPreset ("Organ", "Keys");
    addPreset ("Keyless");
    addSample ("Snare", "Samples Crew");
    addSample ("Clap", "Other");
    addPlugin ("Delay", false);
    makeView();

    struct Case
    {
        const char* text;
        Paths expected; // each shown node, by its path of descriptions
    };

    // Paths are listed depth-first. "samples" matches the artist "Samples Crew" but keeps no
    // "Clap", so the top folder's own label does not count as a match; no track exists here, so
    // "Tracks" shows nothing.
    const Case cases[] = {
        { "dark", { { "Presets" }, { "Presets", "Dark Pads" }, { "Presets", "Dark Pads", "Dawn" }, { "Presets", "Dark Pads", "Night" } } },
        { "NIGHT", { { "Presets" }, { "Presets", "Dark Pads" }, { "Presets", "Dark Pads", "Night" } } },
        { "key", { { "Presets" }, { "Presets", "No Pack" }, { "Presets", "No Pack", "Keyless" }, { "Presets", "Keys" }, { "Presets", "Keys", "Organ" } } },
        { "samples", { { "Samples" }, { "Samples", "Samples Crew" }, { "Samples", "Samples Crew", "Snare" } } },
        { "delay", { { "Effects" }, { "Effects", "Delay" } } },
        { "Tracks", {} },
        { "no such text", {} },
    };

    for (const auto& c : cases)
    {
        view->filter (c.text);
        Paths shown;

        // Each item is opened before it is descended into, so the walk lists the whole filtered
        // tree rather than just its top level.
        std::function<void (juce::TreeViewItem*, juce::StringArray)> walk = [&] (juce::TreeViewItem* item, juce::StringArray path) {
            for (int i = 0; i < item->getNumSubItems(); ++i)
            {
                auto* sub = item->getSubItem (i);
                auto subPath = path;
                subPath.add (describe (static_cast<LibraryTreeItem*> (sub)->tree));
                shown.push_back (subPath);
                sub->setOpen (true);
                walk (sub, subPath);
            }
        };

        // The root itself is not recorded; paths start at the top folders.
        walk (view->getShownRoot(), {});
        EXPECT_EQ (shown, c.expected) << c.text;
    }

    // The filter works on copies: the full tree is untouched.
    view->filter ({});
    EXPECT_EQ (describeChildren (open ({ "Presets", "Dark Pads" })), juce::StringArray ("Dawn", "Night"));
}

TEST_F (LibraryTreeTest, OpennessSelectionAndScrollSurviveARebuildAndTheFilter)
{
    // Sixty rows in a 200-pixel-high view leave room to scroll down to 300.
    addPackFolder ("Keys");

    for (int i = 0; i < 60; ++i)
        addPreset ("Preset " + juce::String (i), "Keys");

    addSample ("Kick", "Drummer");
    auto& v = makeView (300, 200);

    open ({ "Presets", "Keys" });
    open ({ "Samples", "Drummer" });
    child (open ({ "Presets", "Keys" }), "Preset 7")->setSelected (true, true);
    // Pumping lets the tree lay out its rows first, so the viewport has enough content height to
    // take a position of 300.
    pumpMessagesFor (100);
    v.getTree().getViewport()->setViewPosition (0, 300);
    ASSERT_EQ (v.getTree().getViewport()->getViewPositionY(), 300);

    // A library change message rebuilds everything from new copies.
    library().samplesTree.appendChild (entry ("Sample", "Snare", "Drummer"), nullptr);
    // A different root item marks that the change message was handled and the tree rebuilt.
    auto* oldRoot = v.getShownRoot();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return v.getShownRoot() != oldRoot; }));

    auto* keys = child (child (v.getShownRoot(), "Presets"), "Keys");
    ASSERT_NE (keys, nullptr);
    EXPECT_TRUE (keys->isOpen());
    EXPECT_TRUE (child (child (v.getShownRoot(), "Samples"), "Drummer")->isOpen());
    EXPECT_TRUE (child (keys, "Preset 7")->isSelected());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return v.getTree().getViewport()->getViewPositionY() == 300; }, 2000)) << "the tree scrolls back later";
    EXPECT_EQ (describeChildren (child (child (v.getShownRoot(), "Samples"), "Drummer")), juce::StringArray ("Kick", "Snare"));

    // Filtering and clearing the text shows the full tree as it was.
    v.filter ("Preset 1");
    auto* filteredKeys = child (child (v.getShownRoot(), "Presets"), "Keys");
    ASSERT_NE (filteredKeys, nullptr);
    filteredKeys->setOpen (true);
    // "Preset 1" matches "Preset 1" and "Preset 10" to "Preset 19": 1 + 10 = 11 rows.
    EXPECT_EQ (describeChildren (filteredKeys).size(), 11);
    v.filter ({});
    // The openness held before filtering comes back once the text is cleared.
    EXPECT_TRUE (child (child (v.getShownRoot(), "Presets"), "Keys")->isOpen());

    // A change message while filtered replaces the filtered tree with the full one, opened as the
    // filtered one was.
    v.filter ("Kick");
    child (child (v.getShownRoot(), "Samples"), "Drummer")->setOpen (true);
    // This change arrives while the text "Kick" is still set.
    library().samplesTree.appendChild (entry ("Sample", "Tom", "Drummer"), nullptr);
    oldRoot = v.getShownRoot();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return v.getShownRoot() != oldRoot; }));
    // Presets are back although the filter text was "Kick": the rebuild shows the full tree.
    EXPECT_EQ (describeChildren (v.getShownRoot()), juce::StringArray ("Presets", "Tracks", "Samples"));
    EXPECT_TRUE (child (v.getShownRoot(), "Samples")->isOpen());
    EXPECT_TRUE (child (child (v.getShownRoot(), "Samples"), "Drummer")->isOpen());
    EXPECT_FALSE (child (v.getShownRoot(), "Presets")->isOpen()) << "the filtered tree had no presets";
}

TEST_F (LibraryTreeTest, UniqueNamesLeaveOutOwnershipAndDownloadLink)
{
    juce::ValueTree a ("Preset"), b ("Preset");
    a.setProperty ("name", "Lead", nullptr).setProperty ("owned", true, nullptr).setProperty ("id", 4, nullptr);
    b.setProperty ("name", "Lead", nullptr).setProperty ("download_link", "http://x/y", nullptr).setProperty ("id", 4, nullptr);

    // The expected name is type, name and id joined, "Preset" + "Lead" + "4"; "owned" and
    // "download_link" are left out, so a and b match.
    EXPECT_EQ (LibraryTreeItem::uniqueNameOf (a), "PresetLead4");
    EXPECT_EQ (LibraryTreeItem::uniqueNameOf (a), LibraryTreeItem::uniqueNameOf (b));
}

//==============================================================================
TEST_F (LibraryTreeTest, EntriesWithMissingEmptyHugeOrWronglyTypedKeysAreShownWithoutFailing)
{
    // A 200000-character string used as pack, name, title and artist.
    const juce::String huge = juce::String::repeatedString ("x", 200000);
    juce::Array<juce::var> list { 1, "two" };

    auto presets = processorPresets();
    presets.appendChild (juce::ValueTree ("Preset"), nullptr);
    // An int pack of 12 is paired with the folder "12" made below; the check further down expects
    // one preset in it.
    presets.appendChild (juce::ValueTree ("Preset").setProperty ("pack", 12, nullptr).setProperty ("preset_name", juce::var (list), nullptr), nullptr);
    presets.appendChild (juce::ValueTree ("Preset").setProperty ("pack", huge, nullptr).setProperty ("name", huge, nullptr), nullptr);
    presets.appendChild (juce::ValueTree ("Preset").setProperty ("pack", juce::var(), nullptr).setProperty ("owned", "yes", nullptr), nullptr);
    // An id far outside int range, with no name or pack.
    presets.appendChild (juce::ValueTree ("Preset").setProperty ("id", 1.0e300, nullptr).setProperty ("marvessa_asset_id", "abc", nullptr), nullptr);
    addPackFolder ("12");

    addSample ({}, juce::var());
    addSample ("Arr", juce::var (list));
    addSample (huge, huge);
    addSample ("Int", 5);
    addSample ("Double", 5.0);
    addSample ("Text", "5");
    library().samplesTree.appendChild (juce::ValueTree ("Sample"), nullptr);
    library().tracksTree.appendChild (juce::ValueTree ("Track").setProperty ("preview_link", "%%%", nullptr).setProperty ("marvessa_asset_id", -7.5e12, nullptr), nullptr);
    library().tracksTree.appendChild (juce::ValueTree ("Track").setProperty ("preview_link", "http://127.0.0.1:1/../../etc/passwd", nullptr), nullptr);

    auto& v = makeView();

    // Opens every item at every depth, so each row gets made and drawn.
    std::function<void (juce::TreeViewItem*)> openAll = [&] (juce::TreeViewItem* item) {
        for (int i = 0; i < item->getNumSubItems(); ++i)
        {
            item->getSubItem (i)->setOpen (true);
            openAll (item->getSubItem (i));
        }
    };

    openAll (v.getShownRoot());
    // Messages are pumped before the off-screen paint so laid-out rows, not an empty tree, are
    // drawn.
    pumpMessagesFor (200);
    juce::Image image (juce::Image::ARGB, v.getWidth(), v.getHeight(), true);
    {
        juce::Graphics g (image);
        v.paintEntireComponent (g, true);
    }

    // The int group holds the int and the double (equal values) and the text of the same digits.
    EXPECT_EQ (describeChildren (child (child (v.getShownRoot(), "Samples"), "5")), juce::StringArray ("Int", "Text", "Double"));
    // The int pack 12 is grouped under the on-disk folder "12".
    EXPECT_EQ (describeChildren (child (child (v.getShownRoot(), "Presets"), "12")).size(), 1);

    // The texts hit the huge strings, the numeric artists, an empty text that clears the filter,
    // and an element of the array value.
    for (auto text : { "x", "5", "", "two" })
    {
        v.filter (text);
        openAll (v.getShownRoot());
        // Refreshing after each filter rebuilds from the same malformed entries again.
        v.refresh();
    }

    EXPECT_TRUE (v.isShowing()) << "the tree shows what it can";
}

//==============================================================================
TEST_F (LibraryTreeTest, SnapshotsInBothColourModes)
{
    addPackFolder ("Dark Pads");
    addPreset ("Night Drive", "Dark Pads");
    addPreset ("Morning", "Dark Pads");
    addPreset ("Loose Lead");
    addSample ("Kick 808", "Drum Crew");
    addSample ("Snare Tight", "Drum Crew");
    addTrack ("Long Song", "Band");
    addPlugin ("Echo Box", false);
    auto& v = makeView (300, 360);
    open ({ "Presets", "Dark Pads" });
    open ({ "Samples", "Drum Crew" });
    open ({ "Effects" });
    // row waits up to 3000 ms for the laid-out row, so the snapshots are not taken before the rows
    // exist.
    ASSERT_NE (row ("Night Drive"), nullptr);

    auto* sheet = StyleSheet::getDefault();
    ASSERT_NE (sheet, nullptr);
    juce::Image images[2];

    // The images are indexed by the bool: dark at 0, light at 1.
    for (bool light : { false, true })
    {
        sheet->setColourScheme (juce::Colour (StyleSheet::defaultBaseColour), light, 0.0f);
        // The look-and-feel change makes the view and its rows take up the new scheme before the
        // snapshot.
        v.sendLookAndFeelChange();
        images[light] = writeSnapshot (v.createComponentSnapshot (v.getLocalBounds()), light ? "library-tree-light.png" : "library-tree-dark.png");
        ASSERT_TRUE (images[light].isValid());
    }

    // The default sheet is shared, so it is put back in dark mode to leave later tests unaffected.
    sheet->setColourScheme (juce::Colour (StyleSheet::defaultBaseColour), false, 0.0f);
    // A pixel near the corner must differ between the two modes.
    EXPECT_NE (images[0].getPixelAt (2, 2), images[1].getPixelAt (2, 2));
}
