/*
 * Tests the rows of the library tree, CustomTreeComponent: the label, icon, text colour and hover
 * buttons each kind of node gets, the colour of the row whose preview plays, which link a download
 * uses and how a refused download is reported, buying, double-click loading, drag descriptions,
 * press-to-play with the staff menu, the cutting of long texts, the staff delete, and reading
 * whole numbers from untrusted values. A row is either hosted alone in a plain desktop window
 * through hostRow, or placed inside the library view the base fixture builds. The fixture's local
 * service serves scripted replies and records every request, so the tests check both what a row
 * shows and what it asked the network for.
 */
#include "LibraryTreeTesting.h"
#include "PresetDeleteTesting.h"
#include "core/FolderLayout.h"
#include "library/LocalAudioFile.h"
#include "platform/WholeNumber.h"
#include "support/HostileAddress.h"
#include "support/RealPointer.h"

namespace
{
    /** A second of silence as a WAV file, which the preview player can play. */
    void writeWav (const juce::File& file)
    {
        // The wav's folder, which may not exist yet under the downloads folder, is created first.
        file.getParentDirectory().createDirectory();
        juce::WavAudioFormat wav;
        // One channel of 44100 samples is one second at the 44100 Hz rate given to the writer
        // below.
        juce::AudioBuffer<float> sound (1, 44100);
        sound.clear();
        auto out = file.createOutputStream();
        // The writer takes ownership of the stream only when it is created, so the stream stays
        // with out until the writer is known to exist; if it is null the assertion returns and out
        // still deletes the stream.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), 44100, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        out.release();
        // The writer is destroyed at the end of this function, which finishes the file, so the
        // file is complete once writeWav returns.
        writer->writeFromAudioSampleBuffer (sound, 0, sound.getNumSamples());
    }

    // Builds a ValueTree of the given type with each property set in order, without undo.
    juce::ValueTree node (const char* type, std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        juce::ValueTree n (type);

        for (const auto& [key, value] : properties)
            n.setProperty (key, value, nullptr);

        return n;
    }

    // Blends a colour halfway with another, as the rows do for owned, for-sale and missing items.
    juce::Colour mix (juce::Colour c, juce::uint32 other) { return c.interpolatedWith (juce::Colour (other), 0.5f); }
} // namespace

/** Rows hosted by a plain window, or inside the view, for the pointer to reach them. */
class LibraryRowTest : public LibraryTreeTest
{
protected:
    void TearDown() override
    {
        rows.clear();
        host = nullptr;
        LibraryTreeTest::TearDown();
    }

    // Creates the 300 by 200 host window on first use and records it as the base fixture's
    // desktopComponent.
    CustomTreeComponent& hostRow (juce::ValueTree n)
    {
        if (host == nullptr)
        {
            host = std::make_unique<juce::Component>();
            host->setSize (300, 200);
            host->addToDesktop (0);
            host->setVisible (true);
            desktopComponent = host.get();
        }

        // Only one hosted row is kept: each call destroys the row returned by the previous call,
        // so a test must not touch an earlier row after asking for a new one.
        rows.clear();
        auto& r = *rows.emplace_back (std::make_unique<CustomTreeComponent> (n));
        // At 300 by 20, a row puts its 16-pixel buttons at y 2, with Delete at x 284 (300 - 16)
        // and the other buttons at 268.
        r.setBounds (0, 0, 300, 20);
        host->addAndMakeVisible (r);
        return r;
    }

    // Paints the whole row into an offscreen image; the tests read the text colour and the button
    // visibility after this, as the painted row leaves them.
    static void paintRow (CustomTreeComponent& r)
    {
        juce::Image image (juce::Image::ARGB, r.getWidth(), r.getHeight(), true);
        juce::Graphics g (image);
        r.paintEntireComponent (g, true);
    }

    // The link points at the local service, and the wav is written where findLocalAudioFile places
    // that link's download, so the row finds the file already on disk and nothing is fetched.
    juce::String localPreview (const juce::String& name)
    {
        const auto link = service.getAddress() + "/media/" + name;
        writeWav (findLocalAudioFile (juce::URL (link)));
        return link;
    }

    juce::Colour text() const { return StyleSheet::getDefault()->findColour (StyleSheet::textColourId); }

    // The plain window hostRow places rows in, created on first use.
    std::unique_ptr<juce::Component> host;
    // Holds the single current hosted row.
    std::vector<std::unique_ptr<CustomTreeComponent>> rows;
};

//==============================================================================
TEST_F (LibraryRowTest, AppearancePerKindOfNode)
{
    const auto owned = localPreview ("owned.wav");
    const auto forSale = localPreview ("sale.wav");
    const auto missing = service.getAddress() + "/media/missing.wav";
    const auto t = text();
    // 60% of the text's brightness is the dimmed colour a row uses when its preview is not on
    // disk.
    const auto dim = t.withBrightness (t.getBrightness() * 0.6f);

    struct Buttons
    {
        bool remove, download, buy;
    };

    struct Case
    {
        juce::ValueTree n;
        juce::String label;
        const juce::DrawablePath* icon;
        juce::Colour colour;
        Buttons underPointer;
    };

    const auto& sheet = *StyleSheet::getDefault();
    const auto iconAt = [&sheet] (int slot) { return sheet.getIcon (slot); };

    // The table shows where each label comes from: "name" for a pack, "artist" for an artist,
    // "preset_name" before "name" for a preset, "title" for a sample, and "Tracks" for a track
    // with only an asset id. The two top folders show no buttons; a preset with no "owned" gets
    // Buy, and a missing preview or an installer link brings up Download.
    const Case cases[] = {
        { juce::ValueTree ("Presets"), "Presets", iconAt (StyleSheet::folderIcon), t, { false, false, false } },
        { juce::ValueTree ("No Pack"), "No Pack", iconAt (StyleSheet::folderIcon), t, { false, false, false } },
        { node ("pack", { { "name", "Keys" } }), "Keys", iconAt (StyleSheet::packsIcon), t, { true, false, false } },
        { node ("Artist", { { "artist", "Crew" } }), "Crew", iconAt (StyleSheet::folderIcon), t, { true, false, false } },
        { node ("Preset", { { "preset_name", "Lead" }, { "name", "lead" }, { "owned", true }, { "preview_link", owned } }), "Lead", iconAt (StyleSheet::tickIcon), mix (t, CustomTreeComponent::ownedMix), { true, false, false } },
        { node ("Preset", { { "name", "Pad" }, { "preview_link", forSale } }), "Pad", iconAt (StyleSheet::folderIcon), mix (t, CustomTreeComponent::forSaleMix), { true, false, true } },
        { node ("object", { { "preset_name", "Web" }, { "preview_link", missing } }), "Web", iconAt (StyleSheet::folderIcon), dim, { true, true, false } },
        { node ("Sample", { { "title", "Kick" }, { "path", "/tmp/kick.wav" } }), "Kick", sheet.getDrawable (StyleSheet::sampleDrawable), t, { true, false, false } },
        { node ("Track", { { "marvessa_asset_id", 99 } }), "Tracks", iconAt (StyleSheet::listOnIcon), mix (t, CustomTreeComponent::missingMix), { true, false, false } },
        { node ("effect", { { "name", "Echo" }, { "identString", "VST3-Echo-1-2" } }), "Echo", iconAt (StyleSheet::effectsIcon), t, { true, false, false } },
        { node ("update", { { "installer_link_win", "https://example/setup.exe" } }), "update", iconAt (StyleSheet::folderIcon), t, { true, true, false } },
    };

    for (const auto& c : cases)
    {
        auto& r = hostRow (c.n);
        // The node type and expected label name each case in failure messages.
        const auto name = c.n.getType().toString() + " " + c.label;
        EXPECT_EQ (r.getLabel(), c.label) << name;

        ASSERT_NE (c.icon, nullptr) << name;
        EXPECT_FALSE (c.icon->getPath().isEmpty()) << name << ": every kind of row has a drawing";
        EXPECT_EQ (r.getIcon().getPath().toString(), c.icon->getPath().toString()) << name;

        paintRow (r);
        EXPECT_EQ (r.getTextColour(), c.colour) << name;
        // No button shows until the pointer is over the row.
        EXPECT_FALSE (r.getDeleteButton().isVisible() || r.getDownloadButton().isVisible() || r.getBuyButton().isVisible()) << name;

        hover (r);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return r.isMouseOver (true); }, 2000)) << name;
        paintRow (r);
        EXPECT_EQ (r.getDeleteButton().isVisible(), c.underPointer.remove) << name;
        EXPECT_EQ (r.getDownloadButton().isVisible(), c.underPointer.download) << name;
        EXPECT_EQ (r.getBuyButton().isVisible(), c.underPointer.buy) << name;

        // (150, 150) lies inside the 200-high host but below the 20-high row.
        moveAwayTo ({ 150, 150 });
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! r.isMouseOver (true); }, 2000)) << name;
        paintRow (r);
        EXPECT_FALSE (r.getDeleteButton().isVisible() || r.getDownloadButton().isVisible() || r.getBuyButton().isVisible()) << name;
    }

    auto& r = hostRow (juce::ValueTree ("Presets"));

    // The buttons carry the icons of their slots: "Download" the folder with the plus.
    const auto imagePath = [] (juce::DrawableButton& b) {
        auto* image = dynamic_cast<juce::DrawablePath*> (b.getNormalImage());
        return image != nullptr ? image->getPath().toString() : juce::String();
    };
    EXPECT_EQ (imagePath (r.getDownloadButton()), StyleSheet::getDefault()->getIcon (StyleSheet::saveIcon)->getPath().toString());
    EXPECT_EQ (imagePath (r.getDeleteButton()), StyleSheet::getDefault()->getIcon (StyleSheet::deleteIcon)->getPath().toString());
    EXPECT_EQ (imagePath (r.getBuyButton()), StyleSheet::getDefault()->getIcon (StyleSheet::lockIcon)->getPath().toString());

    // "Download" and "Buy" share one place, left of "Delete".
    EXPECT_EQ (r.getDeleteButton().getBounds(), juce::Rectangle<int> (284, 2, 16, 16));
    EXPECT_EQ (r.getDownloadButton().getBounds(), juce::Rectangle<int> (268, 2, 16, 16));
    // Buy occupies the same bounds as Download.
    EXPECT_EQ (r.getBuyButton().getBounds(), r.getDownloadButton().getBounds());
}

TEST_F (LibraryRowTest, TheRowOfThePreviewThatPlaysIsGreen)
{
    const auto link = localPreview ("playing.wav");
    auto& r = hostRow (node ("Sample", { { "title", "Loop" }, { "preview_link", link } }));

    paintRow (r);
    // Nothing plays yet, so the row is not in the previewing colour.
    EXPECT_NE (r.getTextColour(), juce::Colour (CustomTreeComponent::previewingColour));

    // As the audio device prepares it when it opens.
    processor->getSharedData().getAudioPlayer().prepareToPlay (512, 44100.0);
    processor->getSharedData().getAudioPlayer().playFile (findLocalAudioFile (juce::URL (link)).getFullPathName());
    ASSERT_TRUE (processor->getSharedData().getAudioPlayer().isPlaying());
    paintRow (r);
    EXPECT_EQ (r.getTextColour(), juce::Colour (CustomTreeComponent::previewingColour));

    // A row without a local file is not the one playing.
    auto& other = hostRow (node ("Sample", { { "title", "Other" } }));
    paintRow (other);
    EXPECT_NE (other.getTextColour(), juce::Colour (CustomTreeComponent::previewingColour));
}

//==============================================================================
TEST_F (LibraryRowTest, DownloadPrefersInstallerThenPreviewThenDownloadLinkThenTheAssetId)
{
    // Each file the cases may fetch is served with 2000 bytes.
    for (auto path : { "/files/full.wav", "/files/pre_p.mp3", "/files/setup.exe" })
        service.serveFile (path, std::string (2000, 'a'));

    const auto at = [this] (const char* path) { return juce::var (service.getAddress() + path); };

    struct Case
    {
        juce::ValueTree n;
        std::string expectedPath; // empty: no request at all
    };

    // The cases show the order: a Windows installer link beats a preview link, which beats a
    // download link; a download link that is not an address falls back to asking the service about
    // the asset id, and with no id nothing is requested at all.
    const Case cases[] = {
        { node ("Sample", { { "download_link", at ("/files/full.wav") } }), "/files/full.wav" },
        { node ("Sample", { { "download_link", at ("/files/full.wav") }, { "preview_link", at ("/files/pre_p.mp3") } }), "/files/pre_p.mp3" },
        { node ("Sample", { { "installer_link_win", at ("/files/setup.exe") }, { "download_link", at ("/files/full.wav") }, { "preview_link", at ("/files/pre_p.mp3") } }), "/files/setup.exe" },
        { node ("Sample", { { "download_link", "no address here" }, { "marvessa_asset_id", 42 } }), API_Adaptor::audioInfoPath },
        { node ("Sample", { { "download_link", "no address here" } }), {} },
    };

    for (const auto& c : cases)
    {
        service.clearRecords();
        auto& r = hostRow (c.n);
        r.buttonClicked (&r.getDownloadButton());

        if (c.expectedPath.empty())
        {
            // With no request expected, the test waits 300 ms and then checks that none arrived.
            pumpMessagesFor (300);
            EXPECT_TRUE (service.requests().empty());
            continue;
        }

        ASSERT_TRUE (service.waitForRequests (c.expectedPath, 1)) << c.expectedPath;
        // Waits up to 5000 ms for the download to finish, so it cannot add requests to the next
        // case's records.
        pumpMessagesUntil ([this] { return ! library().api.downloader.isBusy(); }, 5000);

        if (c.expectedPath == API_Adaptor::audioInfoPath)
        {
            // The asset id lookup sends the id as the field "id".
            EXPECT_EQ (service.requestsTo (c.expectedPath).front().field ("id"), "42");
        }
    }
}

TEST_F (LibraryRowTest, ADownloadThatCannotStartBecauseAnotherRunsSaysSo)
{
    const auto first = juce::URL (service.getAddress() + "/files/first.wav");
    const auto second = service.getAddress() + "/files/second.wav";
    LocalTestService::Script slow;
    // The first file's reply is delayed 2000 ms, so its download is still running when the row's
    // button is pressed.
    slow.delayMs = 2000;
    slow.body = std::string (2000, 'a');
    service.script ("/files/first.wav", slow);
    service.serveFile ("/files/second.wav", std::string (2000, 'b'));

    // A row without a web address asks the service for its clip's address first.
    LocalTestService::Script clipInfo;
    // The service's clip information reply names the second file, so the asset-id case also ends
    // up wanting that file.
    clipInfo.body = "{\"download_link\": \"" + second.toStdString() + "\"}";
    clipInfo.contentType = "application/json";
    service.script (API_Adaptor::audioInfoPath, clipInfo);

    struct Case
    {
        const char* what;
        juce::ValueTree row;
    };

    const Case cases[] {
        { "a row with a web address", node ("Sample", { { "download_link", second } }) },
        { "a row with an asset id only", node ("Sample", { { "marvessa_asset_id", 42 } }) },
    };

    for (const auto& c : cases)
    {
        // Each case empties the downloads folder and the records, so the file and request checks
        // below see only this case.
        downloadsFolder.deleteRecursively();
        service.clearRecords();
        closeNotices();

        // The library starts the slow download itself, outside any row.
        ASSERT_NE (library().downloadFile (first, {}), nullptr) << c.what;

        auto& r = hostRow (c.row);
        r.buttonClicked (&r.getDownloadButton());
        EXPECT_TRUE (pumpMessagesUntil ([] { return notices().contains (CustomTreeComponent::downloadNotStartedNotice); })) << c.what;

        // The running download goes on to its end; the refused one is never fetched.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! library().api.downloader.isBusy(); })) << c.what;
        EXPECT_TRUE (findLocalAudioFile (first).existsAsFile()) << c.what;
        EXPECT_EQ (library().api.downloader.getDownloadedSource().toString (false), first.toString (false)) << c.what;
        EXPECT_TRUE (service.requestsTo ("/files/second.wav").empty()) << c.what;
        EXPECT_FALSE (findLocalAudioFile (juce::URL (second)).exists()) << c.what;
        // Exactly one notice: the refusal, and nothing else.
        EXPECT_EQ (notices().size(), 1) << c.what << ": " << notices().joinIntoString (" | ");
    }
}

TEST_F (LibraryRowTest, BuyStoresTheOutcomeOnTheLibrarysPresetEntry)
{
    // A preset with id 7 in the processor's presets is what the library finds as the entry the
    // row's purchase updates.
    processorPresets().appendChild (node ("Preset", { { "name", "Lead" }, { "id", 7 } }), nullptr);
    auto entry = library().findPresetById (7);
    ASSERT_TRUE (entry.isValid());
    auto& r = hostRow (node ("object", { { "preset_name", "Lead" }, { "id", 7 } }));

    // Signed out: nothing is bought.
    r.buttonClicked (&r.getBuyButton());
    EXPECT_TRUE (service.requestsTo (API_Adaptor::purchasePath).empty());
    EXPECT_EQ (entry["owned"], juce::var (false));

    // A user id in the shared user data is what counts as signed in here.
    processor->getSharedData().userData.setProperty ("id", 5, nullptr);
    r.buttonClicked (&r.getBuyButton());
    ASSERT_EQ (service.requestsTo (API_Adaptor::purchasePath).size(), 1u);
    EXPECT_EQ (service.requestsTo (API_Adaptor::purchasePath)[0].field ("preset_id"), "7");
    EXPECT_EQ (entry["owned"], juce::var (true));

    // A 500 reply makes the next purchase fail.
    LocalTestService::Script refused;
    refused.status = 500;
    service.script (API_Adaptor::purchasePath, refused);
    r.buttonClicked (&r.getBuyButton());
    EXPECT_EQ (entry["owned"], juce::var (false)) << "a failed purchase is stored as not owned";

    // A row without an id buys nothing.
    auto& noId = hostRow (node ("object", { { "preset_name", "Lead" } }));
    noId.buttonClicked (&noId.getBuyButton());
    // Two requests in all, the successful one and the refused one, so the row without an id added
    // none.
    EXPECT_EQ (service.requestsTo (API_Adaptor::purchasePath).size(), 2u);
}

//==============================================================================
TEST_F (LibraryRowTest, ADoubleClickOnAPresetLoadsItIntoTheProcessor)
{
    // The preset file carries the values checked after loading, its scale mask and base note.
    writeLoadablePreset (folder().getChildFile ("Warm.fx"), 0x0a5, 50, attributes ({ { "preset_name", "Warm" } }));
    scanAndWait();
    makeView();
    open ({ "Presets", "No Pack" });

    auto* r = row ("Warm");
    ASSERT_NE (r, nullptr);
    // A click count of 2 makes a double-click.
    click (*r, juce::ModifierKeys::leftButtonModifier, 2);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->scaleMask.load() == 0x0a5 && ! processor->isLoading(); }));
    EXPECT_EQ (processor->baseNote.load(), 50);
    EXPECT_EQ (processor->getProgramName (processor->getCurrentProgram()), "Warm");

    // Folders do nothing on a double-click.
    auto* folderRow = row ("No Pack");
    ASSERT_NE (folderRow, nullptr);
    click (*folderRow, juce::ModifierKeys::leftButtonModifier, 2);
    // The program name still reads "Warm", so the folder row loaded nothing.
    EXPECT_EQ (processor->getProgramName (processor->getCurrentProgram()), "Warm");
}

TEST_F (LibraryRowTest, ADragHandsThePathOrThePluginIdentifierToTheView)
{
    addPreset ("Dragged");
    addPlugin ("Echo", false);
    auto& v = makeView();
    open ({ "Presets", "No Pack" });
    open ({ "Effects" });

    // Presses on the row's centre, moves by distance pixels after 50 ms, reads the drag
    // description while the button is still down, then releases at the same spot after another 50
    // ms; void means no drag had started.
    const auto drag = [&] (const juce::String& label, int distance) {
        auto* r = row (label);
        EXPECT_NE (r, nullptr) << label;

        if (r == nullptr)
            return juce::var();

        const auto start = centreOf (*r);
        auto time = juce::Time::currentTimeMillis();
        pointer (start, juce::ModifierKeys::leftButtonModifier, time);
        pointer (start + juce::Point<int> (distance, 0), juce::ModifierKeys::leftButtonModifier, time + 50);
        const auto description = v.isDragAndDropActive() ? v.getCurrentDragDescription() : juce::var();
        pointer (start + juce::Point<int> (distance, 0), {}, time + 100);
        pumpMessagesUntil ([&] { return ! v.isDragAndDropActive(); }, 2000);
        return description;
    };

    // 3 pixels starts no drag and 6 pixels does, so the threshold lies between them.
    EXPECT_TRUE (drag ("Dragged", 3).isVoid()) << "shorter than the threshold";
    // A preset hands its file's full path; an effect hands its identifier.
    EXPECT_EQ (drag ("Dragged", 6).toString(), folder().getChildFile ("Dragged.fx").getFullPathName());
    EXPECT_TRUE (drag ("Echo", 8).toString().startsWith ("VST3-Echo-"));
    EXPECT_TRUE (drag ("No Pack", 8).isVoid()) << "folders are not dragged";
}

TEST_F (LibraryRowTest, APressPlaysThePreviewAndOnlyStaffGetTheMenu)
{
    const auto path = localPreview ("press.wav");
    const auto file = findLocalAudioFile (juce::URL (path)).getFullPathName();
    auto& player = processor->getSharedData().getAudioPlayer();

    auto& r = hostRow (node ("Sample", { { "title", "Press" }, { "path", file } }));
    ASSERT_FALSE (processor->getSharedData().isAdminUser());

    click (r, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (player.getCurrentPath(), file);
    // dismissAllActiveMenus returns true only when it closed a menu, so polling it both checks for
    // a menu and closes one that opened.
    EXPECT_FALSE (pumpMessagesUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }, 500)) << "no menu for other accounts";

    player.stopPlaying();
    // The staff check is a replaceable function on the row, so the test grants staff access
    // without an account.
    r.isStaffAccount = [] { return true; };
    click (r, juce::ModifierKeys::leftButtonModifier);
    EXPECT_FALSE (pumpMessagesUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }, 500)) << "a left press opens no menu";

    click (r, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (pumpMessagesUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }, 2000)) << "staff get the menu";
    EXPECT_EQ (player.getCurrentPath(), file) << "and the preview plays as well";

    // Play preference: "path", then "download_link", then "preview_link".
    auto& web = hostRow (node ("object", { { "preview_link", "http://127.0.0.1:1/p_p.mp3" }, { "download_link", "http://127.0.0.1:1/d.wav" } }));
    click (web, juce::ModifierKeys::leftButtonModifier);
    // With no "path", a row plays its "download_link" before its "preview_link".
    EXPECT_EQ (player.getCurrentPath(), "http://127.0.0.1:1/d.wav");
}

TEST_F (LibraryRowTest, TheStaffMenuListsTheItemsDataWithLongValuesCut)
{
    const juce::String longValue ("abcdefghijklmnopqrstuvwxyz");

    // The library's own id of one entry equals the store's asset id of another: the menu lists the
    // entry the store knows by that id.
    library().samplesTree.appendChild (node ("Sample", { { "UID", 55 }, { "path", "/own/entry.wav" } }), nullptr);
    library().samplesTree.appendChild (node ("Sample", { { "id", 55 }, { "path", longValue } }), nullptr);

    auto n = node ("Preset", { { "marvessa_asset_id", 55 }, { "preset_name", longValue.substring (0, 20) }, { "comments", longValue.substring (0, 21) } });
    n.appendChild (node ("asset", { { "download_link", longValue } }), nullptr);
    auto& r = hostRow (n);

    juce::StringArray texts;
    juce::Array<int> ids;
    // Records every item's text, with the parent submenu's text as prefix and "---" for a
    // separator, and each non-separator item's id; std::function lets the lambda call itself for
    // submenus.
    std::function<void (const juce::PopupMenu&, const juce::String&)> walk = [&] (const juce::PopupMenu& menu, const juce::String& prefix) {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();

            if (item.isSeparator)
            {
                texts.add (prefix + "---");
                continue;
            }

            texts.add (prefix + item.text);
            ids.add (item.itemID);

            if (item.subMenu != nullptr)
                walk (*item.subMenu, prefix + item.text + " > ");
        }
    };

    walk (r.createStaffMenu(), {});

    // Values of the row's own data longer than 20 characters keep only their last 20: the
    // 26-letter download link shows its last 20 and the 21-letter comment drops its first letter,
    // while the 20-letter name shows whole; the library entry's path is listed uncut.
    const juce::StringArray expected {
        "Preset",
        "Delete",
        "---",
        "MV in library",
        "MV in library > id: 55",
        "MV in library > path: " + longValue,
        "ASSET META",
        "ASSET META > download_link: " + longValue.getLastCharacters (20),
        "marvessa_asset_id: 55",
        "preset_name: " + longValue.substring (0, 20),
        "comments: " + longValue.substring (1, 21),
    };

    EXPECT_EQ (texts, expected);
    // Separators are left out of ids, so ids[0] is the title item, with id -1, and ids[1] is
    // "Delete", with id 1, the item the delete tests choose.
    EXPECT_EQ (ids[1], 1);
    EXPECT_EQ (ids.getFirst(), -1);
}

TEST_F (LibraryRowTest, ALabelOrMenuTextOfAnyLengthShowsOnlyItsStart)
{
    // 10 MB of a reply's text in each field a row or its staff menu shows.
    const auto huge = juce::String::repeatedString ("long name ", 1024 * 1024);

    // A text counts as its start when it is at most longestShownText plus 3 long, ends in "...",
    // and with that "..." removed begins the full value with its prefix.
    const auto isShownStart = [&huge] (const juce::String& text, const juce::String& prefix) {
        return text.length() <= CustomTreeComponent::longestShownText + 3 && text.endsWith ("...")
               && (prefix + huge).startsWith (text.dropLastCharacters (3));
    };

    // A library entry with id 56 and a huge path, which the preset with asset id 56 below lists in
    // its staff menu.
    library().samplesTree.appendChild (node ("Sample", { { "id", 56 }, { "path", huge } }), nullptr);

    const juce::ValueTree nodes[] {
        node ("pack", { { "name", huge } }),
        node ("Artist", { { "artist", huge } }),
        node ("Preset", { { "preset_name", huge }, { "marvessa_asset_id", 56 } }),
        node ("Sample", { { "title", huge } }),
        node ("Track", { { "title", huge } }),
        node ("effect", { { "name", huge } }),
    };

    for (const auto& n : nodes)
    {
        auto& r = hostRow (n);
        // Each row's label is cut however long the field is, and the row must still paint.
        EXPECT_TRUE (isShownStart (r.getLabel(), {})) << n.getType().toString() << ": " << r.getLabel().length() << " characters";
        paintRow (r);
    }

    auto& r = hostRow (nodes[2]);
    const auto menu = r.createStaffMenu();

    int longItems = 0;

    // The second argument makes the iterator walk into submenus as well.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& text = it.getItem().text;
        // The key, with its ": ", is the prefix the cut text must begin with.
        const auto key = text.upToFirstOccurrenceOf (": ", true, false);

        // Short items are the values the menu cuts to their ends on purpose.
        if (text.length() > 100)
        {
            ++longItems;
            EXPECT_TRUE (isShownStart (text, key)) << key << " " << text.length() << " characters";
        }
    }

    // The only item over 100 characters is the library entry's path, because the row's own values
    // are cut to their last 20.
    EXPECT_EQ (longItems, 1) << "the library entry's path";
}

//==============================================================================
// The staff delete removes the preset from the service and its own local file, and nothing else.
TEST_F (LibraryRowTest, TheStaffDeleteRemovesOnlyThatPresetsOwnFile)
{
    const auto plugin = folder();
    // Files with similar names in different folders, and under other plug-ins and the user base
    // folder, around the one a case may delete.
    const juce::File files[] = {
        plugin.getChildFile ("A/x.fx"),
        plugin.getChildFile ("B/x.fx"),
        plugin.getChildFile ("A/xy.fx"),
        plugin.getChildFile ("A/b.fx"),
        plugin.getChildFile ("A/'.fx"),
        presetsFolder.getChildFile ("x.fx"),
        presetsFolder.getChildFile ("Other Plugin/x.fx"),
        userBaseFolder.getChildFile ("x.fx"),
    };

    const auto overlong = juce::String::fromUTF8 ("..\xc0\xafx");

    struct Case
    {
        juce::String name;
        juce::String path;    // the row's "path"
        juce::String deleted; // relative to the plug-in folder; empty: nothing
    };

    // Each case gives a row name, an optional row path, and the only file that may go; a row with
    // a path deletes exactly that file, and among the names alone only "'" deletes a file.
    const Case cases[] = {
        { "*", {}, {} },
        { "?", {}, {} },
        { "x?", {}, {} },
        { "../x", {}, {} },
        { "../../x", {}, {} },
        { "a/b", {}, {} },
        { "A/b", {}, {} },
        { "'", {}, "A/'.fx" },
        { overlong, {}, {} },
        { {}, {}, {} },
        { "X", {}, {} },
        { "x", plugin.getChildFile ("B/x.fx").getFullPathName(), "B/x.fx" },
    };

    addPreset ("Anchor");
    makeView();

    for (const auto& c : cases)
    {
        // The files are written afresh for each case, so a file one case deleted cannot hide a
        // deletion by a later one.
        for (const auto& f : files)
        {
            f.getParentDirectory().createDirectory();
            f.replaceWithText ("<Preset/>");
        }

        service.clearRecords();
        auto n = node ("Preset", { { "preset_name", c.name }, { "id", 31 } });

        if (c.path.isNotEmpty())
            n.setProperty ("path", c.path, nullptr);

        // The node gets a parent so the test can see it removed.
        juce::ValueTree parent ("pack");
        parent.appendChild (n, nullptr);

        CustomTreeComponent r (n);
        view->addAndMakeVisible (r);
        // Item 1 is the staff menu's "Delete", chosen for this row as the menu's callback would
        // choose it.
        CustomTreeComponent::menuItemChosen (1, &r);
        // The row lives on the stack, so it is taken out of the view before it is destroyed at the
        // end of this iteration.
        view->removeChildComponent (&r);

        for (const auto& f : files)
        {
            const auto expectGone = c.deleted.isNotEmpty() && f == plugin.getChildFile (c.deleted);
            EXPECT_EQ (f.existsAsFile(), ! expectGone) << "name \"" << c.name << "\": " << f.getFullPathName();
        }

        // Whether or not a file went, the node always leaves its parent.
        EXPECT_FALSE (n.getParent().isValid()) << "the node leaves its parent";

        const auto sent = service.requestsTo ("/presets/delete/");
        ASSERT_EQ (sent.size(), 1u) << c.name;
        // The request carries exactly these three fields, in this order.
        EXPECT_EQ (sent[0].fieldNames(), (std::vector<std::string> { "id", "preset_name", "email" }));
        EXPECT_EQ (sent[0].field ("id"), "31");
        if (c.name != overlong)
        {
            EXPECT_EQ (juce::String::fromUTF8 (sent[0].field ("preset_name").c_str()), c.name);
        }
        EXPECT_EQ (sent[0].field ("email"), MySharedData::placeholderEmail.toStdString());
    }

    // A choice that arrives after its row was deleted does nothing, and nor does any other item.
    CustomTreeComponent::menuItemChosen (1, nullptr);
    auto& r = hostRow (node ("Preset", { { "preset_name", "x" } }));
    CustomTreeComponent::menuItemChosen (-1, &r);
    // Still only the last case's request, since the records were cleared at its start: a null row
    // and item -1 send nothing.
    EXPECT_TRUE (service.requestsTo ("/presets/delete/").size() == 1u);
}

TEST_F (LibraryRowTest, AStaffDeleteTheServiceDidNotTakeIsToldOnceAndKeepsTheEntryAndItsFile)
{
    addPreset ("Anchor");
    makeView();
    const auto file = folder().getChildFile ("A/Lead.fx");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText ("<Preset/>"));

    // Each failure case supplies the service's scripted reply, the notice expected and a
    // description.
    for (const auto& c : presetDeleteFailures())
    {
        service.script ("/presets/delete/", c.script);
        auto n = node ("Preset", { { "preset_name", "Lead" }, { "id", 31 }, { "path", file.getFullPathName() } });
        juce::ValueTree parent ("pack");
        parent.appendChild (n, nullptr);

        CustomTreeComponent r (n);
        view->addAndMakeVisible (r);
        // Marks the notices shown so far, so only this case's notices are compared.
        markNotices();
        CustomTreeComponent::menuItemChosen (1, &r);
        view->removeChildComponent (&r);
        // Two display ticks give the notice time to appear.
        pumpMessagesFor (2 * DisplayWindow::tickMilliseconds);

        // The failed delete raises exactly one notice, its own.
        EXPECT_EQ (noticesShownSinceMark(), juce::StringArray (c.notice)) << c.what;
        EXPECT_EQ (n.getParent(), parent) << c.what << ": the entry went as if deleted";
        EXPECT_TRUE (file.existsAsFile()) << c.what << ": the file went as if deleted";
        closeNoticesOnDesktop();
    }
}

TEST_F (LibraryRowTest, WholeNumbersFromHostileValues)
{
    struct Case
    {
        juce::var value;
        int expected;
    };

    // The cases show read's clamp mode: fractions drop toward zero (3.9 gives 3), numbers beyond
    // int's range become its nearest limit, a number text is parsed and clamped too, and a NaN, a
    // non-number text or a void value comes out as 0.
    const Case cases[] = {
        { juce::var(), 0 },
        { 12, 12 },
        { -1, -1 },
        { 3.9, 3 },
        { 1.0e300, std::numeric_limits<int>::max() },
        { -1.0e300, std::numeric_limits<int>::min() },
        { std::nan (""), 0 },
        { (juce::int64) 1 << 40, std::numeric_limits<int>::max() },
        { "42", 42 },
        { "99999999999999999999999", std::numeric_limits<int>::max() },
        { "abc", 0 },
        { true, 1 },
    };

    // value_or(0) makes an empty result and a zero look alike.
    for (const auto& c : cases)
        EXPECT_EQ (WholeNumber::read (c.value, WholeNumber::clamp).value_or (0), c.expected) << c.value.toString();
}

//==============================================================================
// A node's links are outside text of any length and shape: a row painted on every repaint
// walked a 65,536-letter preview link from its start for each letter, 4.7 s a paint. What the
// row shows of its links is worked out when it gets the node, through the one address rule; a
// refused link names no file, and asking to download one says so once.
TEST_F (LibraryRowTest, LinksOfAnyLengthOrShapeAreJudgedOnceAndADownloadOfARefusedOneSaysSo)
{
    if (! RealPointer::isAvailable())
        GTEST_SKIP() << "the display has no XTest";

    const auto at = [this] (const juce::String& path) { return service.getAddress() + path; };
    // A family of link values derived from the service's address, each with a description, which
    // no row may turn into a file.
    const auto refused = HostileAddress::family (service.getAddress());

    const auto assetWith = [] (const juce::var& link) {
        auto preset = node ("Preset", { { "preset_name", "Lead" } });
        preset.appendChild (node ("asset", { { "preview_link", link } }), nullptr);
        return preset;
    };

    // Replaces the library's samples with a single entry with id 77 holding the link, and returns
    // a track row whose asset id finds that entry.
    const auto inLibraryWith = [this] (const juce::var& link) {
        library().samplesTree.removeAllChildren (nullptr);
        library().samplesTree.appendChild (node ("Sample", { { "id", 77 }, { "preview_link", link } }), nullptr);
        return node ("Track", { { "marvessa_asset_id", 77 } });
    };

    // The library's own files hold no objects, so its entries never do.
    struct Field
    {
        const char* what;
        std::function<juce::ValueTree (const juce::var&)> rowWith;
        bool mayHoldObjects;
    };

    // Each field is where a row can find its preview link: on the node itself, on its asset child,
    // or on the library entry its asset id names.
    const Field fields[] {
        { "the node's preview link", [] (const juce::var& link) { return node ("Sample", { { "title", "Loop" }, { "preview_link", link } }); }, true },
        { "the asset data's preview link", assetWith, true },
        { "the library entry's preview link", inLibraryWith, false },
    };

    for (const auto& f : fields)
    {
        // An ordinary link names its download.
        auto& ordinary = hostRow (f.rowWith (at ("/media/clips/Loop.wav")));
        // The download of an ordinary link lands under the downloads folder at the link's path:
        // "/media/clips/Loop.wav" becomes "media/clips/Loop.wav" there.
        EXPECT_EQ (ordinary.getDownloadedPreview(), downloadsFolder.getChildFile ("media/clips/Loop.wav")) << f.what;

        for (const auto& v : refused)
        {
            // Library entries never hold objects, so object values are skipped for that field.
            if (v.value.isObject() && ! f.mayHoldObjects)
                continue;

            auto& r = hostRow (f.rowWith (v.value));
            // The row must paint with a refused link before its download file is checked.
            paintRow (r);
            EXPECT_EQ (r.getDownloadedPreview(), juce::File()) << f.what << ", " << v.what;
        }
    }

    // A link that arrives later is worked out then, the asset data's first.
    auto& later = hostRow (node ("Sample", { { "title", "Later" } }));
    EXPECT_EQ (later.getDownloadedPreview(), juce::File());
    // A link set on the node after the row exists is taken up by the row at once.
    later.getNode().setProperty ("preview_link", at ("/media/Later.wav"), nullptr);
    EXPECT_EQ (later.getDownloadedPreview(), downloadsFolder.getChildFile ("media/Later.wav"));
    // Once an asset child with a link is added, its link is used before the node's own.
    later.getNode().appendChild (node ("asset", { { "preview_link", at ("/media/Asset.wav") } }), nullptr);
    EXPECT_EQ (later.getDownloadedPreview(), downloadsFolder.getChildFile ("media/Asset.wav"));

    // An installer's link shows the download button; a refused one is never fetched, and the
    // user who asked is told once.
    for (const auto& v : refused)
    {
        closeNotices();
        auto& r = hostRow (node ("Sample", { { "title", "Tool" }, { "installer_link_win", v.value } }));
        // The real pointer is moved over the row, so the hover that shows the Download button
        // comes from the display itself.
        RealPointer::moveTo (r);
        ASSERT_TRUE (pumpMessagesUntil ([&r] { return r.getDownloadButton().isShowing(); })) << v.what;

        ASSERT_TRUE (RealPointer::click (r.getDownloadButton())) << v.what;
        ASSERT_TRUE (pumpMessagesUntil ([] { return ! notices().isEmpty(); })) << v.what;
        // Another 100 ms gives any second notice time to appear.
        pumpMessagesFor (100);
        EXPECT_EQ (notices(), juce::StringArray (CustomTreeComponent::unusableAddressNotice)) << v.what;
        // The downloader is not busy afterwards, so the refused link started no download.
        EXPECT_FALSE (library().api.downloader.isBusy()) << v.what;
    }

    EXPECT_TRUE (service.requests().empty()) << "nothing was fetched";
    // The library's samples are emptied so the entry the last field left does not stay behind.
    library().samplesTree.removeAllChildren (nullptr);
}
