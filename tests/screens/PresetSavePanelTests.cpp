#include "core/PresetTesting.h"
#include "core/PresetFolderScan.h"
#include "support/DesktopComponents.h"
#include "screens/PresetSavePanel.h"
#include "support/FileSizeLimit.h"
#include "support/OrdinaryFileSystemUser.h"
#include "support/PeerProgram.h"
#include "support/Snapshots.h"
#include "support/UserFolders.h"
#include "ui/Screen.h"
#include "ui/SettingsWindow.h"
#include "ui/StyleSheet.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace
{
    /** The processor of a signed-in staff account. */
    struct StaffProcessor : public PresetProcessor
    {
        bool isStaffAccount() override { return true; }
    };

    juce::String contentOf (const juce::File& file)
    {
        return file.loadFileAsString();
    }

    juce::String textOf (const std::string& bytes)
    {
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    }
} // namespace

/** The instrument with a loaded preset, a signed-in user, and the save panel opened as the
    editor's save button opens it.
*/
class SavePanelTest : public PresetTest
{
protected:
    void SetUp() override
    {
        PresetTest::SetUp();

        if (StyleSheet::getDefault() == nullptr)
            juce::LookAndFeel::setDefaultLookAndFeel (new StyleSheet());

        signIn();
        startWith (*processor);
    }

    void TearDown() override
    {
        for (auto* overlay : componentsOnDesktop<Screen>())
            delete overlay;

        PresetTest::TearDown();
    }

    void signIn()
    {
        auto user = processor->getSharedData().getUserData();
        user.setProperty ("id", 7, nullptr);
        user.setProperty ("email", "player@example.test", nullptr);
        user.setProperty ("name", "Pat Player", nullptr);
    }

    /** Replaces the processor by one of another kind, with the same starting preset. */
    template <typename Kind>
    void useProcessor()
    {
        processor = nullptr;
        processor = std::make_unique<Kind>();
        processor->finishCreation();
        startWith (*processor);
    }

    void startWith (PresetProcessor& p)
    {
        writeLoadablePreset (folder().getChildFile ("User/Start.fx"), 1453, 50, attributes ({ { "pack", "User" }, { "product_version", "6.85" } }));
        scanAndWait();
        loadProgram ("Start");
        p.getMetaTree().setProperty ("userId", 5, nullptr);
        service.clearRecords();
    }

    PresetSavePanel& openPanel()
    {
        panel = PresetSavePanel::open (processor.get());
        return *panel;
    }

    /** Types the texts and presses "save"; waits until the panel is gone or a notice shows. */
    void saveAs (const juce::String& name, const juce::String& pack = {})
    {
        auto& p = panel != nullptr ? *panel : openPanel();
        p.nameEditor.setText (name);
        p.tagsEditor.setText ("warm lead");
        p.commentsEditor.setText ("for the second set");

        if (pack.isNotEmpty())
            p.packBox.setText (pack, juce::dontSendNotification);

        p.saveButton.triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return panel == nullptr || ! noticesShownSinceMark().isEmpty(); }));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); }));
        runPostedMessages();
    }

    std::vector<LocalTestService::RecordedRequest> uploads() const { return service.requestsTo ("/presets/upload_preset/"); }

    /** Ends the program: its processor goes, and with it the shared data, which saves the
        library. */
    void endProgram()
    {
        processor = nullptr;
        ASSERT_EQ (MySharedData::countLiveObjects(), 0);
    }

    /** The next program on the same HOME: a processor of a user who is staff or not, with the
        shared data read afresh from the files. */
    void startAnother (bool staff)
    {
        endProgram();
        processor = staff ? std::make_unique<StaffProcessor>() : std::make_unique<PresetProcessor>();
        processor->finishCreation();
        signIn();
    }

    /** A first program on an empty HOME. */
    void startAfresh (bool staff)
    {
        endProgram();
        wipeUserFolders();
        startAnother (staff);
    }

    /** After a scan: the programs listed, the scale a name plays, and the files told as not
        listed for another of their name since the mark, by their place ("": none). */
    void expectAfterScan (const juce::String& programs, const juce::String& name, int scale, const juce::String& unlisted)
    {
        scanAndWait();
        EXPECT_EQ (unlistedNotices(), unlisted.isEmpty() ? unlisted : juce::String (PresetFolderScan::unlistedNotice) + " " + unlisted);
        EXPECT_EQ (processor->getProgramNames().joinIntoString (", "), programs);
        processor->setCurrentProgram (-1);
        loadProgram (name);
        EXPECT_EQ (processor->getCurrentPresetName(), name);
        EXPECT_EQ (processor->scaleMask.load(), scale);
    }

    /** The notice of preset files not listed for another of their name, shown since the mark. */
    static juce::String unlistedNotices()
    {
        juce::StringArray found;

        for (const auto& notice : notices())
            if (notice.startsWith (PresetFolderScan::unlistedNotice))
                found.add (notice);

        return found.joinIntoString ("\n");
    }

    juce::File userFolder() const { return folder().getChildFile ("User"); }

    juce::Component::SafePointer<PresetSavePanel> panel;
};

TEST_F (SavePanelTest, OpensInItsTitledWindowOnAnOverlayFilledFromTheCurrentPreset)
{
    auto meta = processor->getMetaTree();
    meta.setProperty ("tags", "bright", nullptr);
    auto& p = openPanel();

    auto* window = dynamic_cast<SettingsWindow*> (p.getParentComponent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getTitle(), "Save Preset");
    EXPECT_EQ (componentsOnDesktop<Screen>().size(), 1);
    EXPECT_EQ (componentsOnDesktop<Screen>()[0]->getContent(), window);

    EXPECT_EQ (p.getWidth(), 300);
    EXPECT_EQ (p.getHeight(), 420);
    EXPECT_EQ (p.nameEditor.getText(), "Start");
    EXPECT_EQ (p.tagsEditor.getText(), "bright");
    EXPECT_EQ (p.commentsEditor.getText(), "comments");
    EXPECT_TRUE (p.commentsEditor.isMultiLine());
    EXPECT_EQ (p.nameEditor.getBounds(), juce::Rectangle<int> (0, 30, 300, 20));
    EXPECT_EQ (p.packBox.getBounds(), juce::Rectangle<int> (0, 75, 300, 20));
    EXPECT_EQ (p.saveButton.getBounds(), juce::Rectangle<int> (0, 229, 300, 30));
    EXPECT_TRUE (p.saveButton.isEnabled()) << "a user is signed in";

    // Other users file into "User" only.
    EXPECT_FALSE (p.packBox.isEnabled());
    EXPECT_FALSE (p.packBox.isTextEditable());
    EXPECT_EQ (p.packBox.getText(), "User");
    EXPECT_EQ (service.requestsTo ("/presets/get_preset/").size(), 0u) << "the preset has a user id";

    // Closing with "X" closes the window and the overlay, and the panel with them.
    window->getCloseButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return panel == nullptr; }));
    EXPECT_TRUE (componentsOnDesktop<Screen>().isEmpty());
}

TEST_F (SavePanelTest, APresetWithoutNameOrUserIdOpensWithThePlaceholdersAndAsksNothing)
{
    auto meta = processor->getMetaTree();
    meta.removeAllProperties (nullptr);
    processor->getSharedData().getUserData().removeProperty ("id", nullptr);

    auto& p = openPanel();
    EXPECT_TRUE (service.requestsTo ("/presets/get_preset/").empty()) << "a preset without a name has nothing to look up";
    EXPECT_EQ (p.nameEditor.getText(), "name");
    EXPECT_EQ (p.tagsEditor.getText(), "tags");
    EXPECT_FALSE (p.saveButton.isEnabled()) << "nobody is signed in";
}

TEST_F (SavePanelTest, TheFormShowsTheCurrentPresetsOwnDataAndNeverAnotherPresetsReply)
{
    // The service answers every question with another preset.
    service.script ("/presets/get_preset/",
                    { 200, 0, LocalTestService::Failure::none, 50, 0,
                      R"({"id": 99, "name": "Night Drive", "preset_name": "Night Drive", "tags": "night", "comments": "from the store", "userId": 3})",
                      "application/json" });

    struct Case
    {
        const char* name;
        bool loaded;
        size_t questions;
        const char *title, *tags, *comments;
    };

    const Case cases[] = {
        { "nothing loaded: nothing to look up", false, 0, "name", "tags", "comments" },
        { "a preset loaded: the reply is about another", true, 1, "Start", "own tags", "own comments" },
    };

    for (const auto& c : cases)
    {
        service.clearRecords();
        auto meta = processor->getMetaTree();
        meta.removeAllProperties (nullptr);

        if (c.loaded)
        {
            meta.setProperty ("name", "Start", nullptr);
            meta.setProperty ("tags", "own tags", nullptr);
            meta.setProperty ("comments", "own comments", nullptr);
        }

        auto& p = openPanel();
        EXPECT_EQ (service.requestsTo ("/presets/get_preset/").size(), c.questions) << c.name;
        EXPECT_EQ (p.nameEditor.getText(), c.title) << c.name;
        EXPECT_EQ (p.tagsEditor.getText(), c.tags) << c.name;
        EXPECT_EQ (p.commentsEditor.getText(), c.comments) << c.name;
        EXPECT_NE (meta["name"].toString(), "Night Drive") << c.name;
        EXPECT_FALSE (meta.hasProperty ("id")) << c.name;

        // Saved without retyping the tags or comments: the file and the upload carry the form's.
        p.nameEditor.setText ("Keeper");
        p.saveButton.triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return panel == nullptr || ! noticesShownSinceMark().isEmpty(); })) << c.name;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); })) << c.name;
        runPostedMessages();

        const auto saved = contentOf (userFolder().getChildFile ("Keeper.fx"));
        EXPECT_FALSE (saved.contains ("night") || saved.contains ("from the store") || saved.contains ("Night Drive")) << c.name;

        const auto sent = uploads();
        ASSERT_EQ (sent.size(), 1u) << c.name;
        EXPECT_EQ (sent[0].field ("tags"), c.tags) << c.name;
        EXPECT_EQ (sent[0].field ("comments"), c.comments) << c.name;
        EXPECT_FALSE (sent[0].hasField ("id")) << c.name;
        closeNotices();
    }
}

TEST_F (SavePanelTest, TheDefaultOrAnEmptyNameIsRefusedWithNothingWritten)
{
    for (const auto* name : { "name", "" })
    {
        const auto before = filesBelowHome();
        const auto metaBefore = processor->getMetaTree().createCopy();

        saveAs (name);
        EXPECT_EQ (notices().joinIntoString (" | "), "You must name the preset") << name;
        closeNotices();

        EXPECT_TRUE (panel != nullptr) << "the panel stays open";
        EXPECT_EQ (filesBelowHome(), before);
        EXPECT_TRUE (processor->getMetaTree().isEquivalentTo (metaBefore));
        EXPECT_TRUE (uploads().empty());
        EXPECT_FALSE (processor->isSaving());
    }
}

TEST_F (SavePanelTest, SavingWritesUploadsRegistersAndLoadsThePresetUnderItsLegalName)
{
    saveAs ("Night: Lead?");

    const auto file = userFolder().getChildFile ("Night Lead.fx");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (panel == nullptr) << "the panel hid itself";
    EXPECT_TRUE (componentsOnDesktop<Screen>().isEmpty());
    EXPECT_FALSE (processor->isSaving());
    EXPECT_TRUE (notices().contains ("Preset Saved"));

    const auto sent = uploads();
    ASSERT_EQ (sent.size(), 1u);
    const auto& upload = sent.front();
    EXPECT_EQ (upload.field ("name"), "Night Lead");
    EXPECT_EQ (upload.field ("preset_name"), "Night Lead");
    EXPECT_EQ (upload.field ("tags"), "warm lead");
    EXPECT_EQ (upload.field ("comments"), "for the second set");
    EXPECT_EQ (upload.field ("pack"), "User");
    EXPECT_EQ (upload.field ("product_name"), "VW Padmira");
    EXPECT_EQ (upload.field ("product_version"), "6.85");
    EXPECT_EQ (upload.field ("user_email"), "player@example.test");
    ASSERT_NE (upload.part ("preset_file"), nullptr);
    EXPECT_EQ (upload.part ("preset_file")->fileName, "Night Lead.fx");
    EXPECT_EQ (textOf (upload.part ("preset_file")->content), contentOf (file));

    const auto entry = processor->presetsTree.getChildWithProperty ("name", "Night Lead");
    EXPECT_EQ (entry["path"].toString(), file.getFullPathName());
    EXPECT_EQ (processor->getProgramName (processor->getCurrentProgram()), "Night Lead");
}

// The upload waits for the service on the message thread. It does not hold the processor: a host
// deleting the processor on its own thread meanwhile is not kept waiting, and the save, once the
// upload has ended, never reaches the processor again.
TEST_F (SavePanelTest, AnUploadDoesNotHoldTheProcessorWhichAHostMayDeleteMeanwhile)
{
    LocalTestService::Script slow;
    slow.delayMs = 3000;
    service.script ("/presets/upload_preset/", slow);

    const auto file = userFolder().getChildFile ("Late.fx");
    const auto lifetime = processor->getLifetime();
    auto& p = openPanel();
    p.nameEditor.setText ("Late");

    std::atomic<bool> uploading { false }, heldWhileUploading { false }, hostDone { false };
    std::thread host ([&] {
        if (service.waitForRequests ("/presets/upload_preset/", 1))
        {
            uploading = true;

            // What deleting the processor does first: its lifetime ends once no use of it is under way.
            heldWhileUploading = ! lifetime.end (200);
            processor = nullptr;
        }

        hostDone = true;
    });

    p.saveButton.triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return hostDone.load(); }, 20000));
    host.join();
    runPostedMessages();

    ASSERT_TRUE (uploading.load()) << "the upload never began";
    EXPECT_FALSE (heldWhileUploading.load()) << "the upload held the processor";
    EXPECT_EQ (processor, nullptr);
    EXPECT_TRUE (file.existsAsFile()) << "written before the upload";
    EXPECT_NE (panel, nullptr) << "nothing hides the form of a processor that has gone";
}

TEST_F (SavePanelTest, OtherUsersAlwaysSaveIntoUser)
{
    processor->packFoldersEnabled = true;
    folder().getChildFile ("Keys").createDirectory();
    processor->getMetaTree().setProperty ("pack", "Keys", nullptr);

    auto& p = openPanel();
    EXPECT_EQ (p.packBox.getNumItems(), 3) << "the pack folders Keys and User, then the item User";
    EXPECT_EQ (p.packBox.getText(), "User");
    EXPECT_FALSE (p.packBox.isEnabled());

    saveAs ("Mine");
    EXPECT_TRUE (userFolder().getChildFile ("Mine.fx").existsAsFile());
    EXPECT_FALSE (folder().getChildFile ("Keys/Mine.fx").exists());
    EXPECT_EQ (processor->getMetaTree()["pack"].toString(), "User");
}

TEST_F (SavePanelTest, StaffChooseAListedPackOrTypeANewOne)
{
    useProcessor<StaffProcessor>();
    processor->packFoldersEnabled = true;

    for (auto* pack : { "Keys", "Pads" })
        folder().getChildFile (pack).createDirectory();

    processor->getMetaTree().setProperty ("pack", "Pads", nullptr);

    struct Case
    {
        const char* typedPack;
        const char* expectedFolder;
    };

    for (const auto& c : { Case { "", "Pads" }, Case { "Keys", "Keys" }, Case { "Brass Section", "Brass Section" } })
    {
        auto& p = openPanel();
        EXPECT_TRUE (p.packBox.isEnabled());
        EXPECT_TRUE (p.packBox.isTextEditable());
        EXPECT_EQ (p.packBox.getText(), "Pads") << "the preset's own pack is chosen";

        const auto name = juce::String ("Staff ") + c.expectedFolder;
        saveAs (name, c.typedPack);
        EXPECT_TRUE (panel == nullptr) << c.expectedFolder;
        EXPECT_TRUE (folder().getChildFile (c.expectedFolder).getChildFile (name + ".fx").existsAsFile()) << c.expectedFolder;
        EXPECT_FALSE (userFolder().getChildFile (name + ".fx").exists()) << c.expectedFolder;
        closeNotices();

        // The saved preset is now current; the next save starts from the pack the case left.
        processor->getMetaTree().setProperty ("pack", "Pads", nullptr);
        processor->getMetaTree().setProperty ("userId", 5, nullptr);
    }
}

TEST_F (SavePanelTest, AFailedSaveStopsTheSequenceAndSaysSo)
{
    const auto older = writeLoadablePreset (userFolder().getChildFile ("Keep.fx"), 1453, 60, attributes ({ { "pack", "User" } }));
    const auto olderText = contentOf (older);

    struct Case
    {
        const char* name;
        std::function<std::shared_ptr<void>()> breakFolder;
    };

    const Case cases[] = {
        { "read-only presets folder",
          [&] {
              ::chmod (userFolder().getFullPathName().toRawUTF8(), 0555);
              return std::make_shared<OrdinaryFileSystemUser>();
          } },
        { "full disk", [] { return std::make_shared<FileSizeLimit> (64); } },
    };

    for (const auto& c : cases)
    {
        openPanel();
        {
            const auto broken = c.breakFolder();
            saveAs ("Keep");
        }
        ::chmod (userFolder().getFullPathName().toRawUTF8(), 0755);

        const auto shown = notices();
        EXPECT_TRUE (shown.contains ("Could not save the preset Keep")) << c.name << ": " << shown.joinIntoString (" | ").toStdString();
        EXPECT_FALSE (shown.contains ("Preset Saved")) << c.name;
        EXPECT_TRUE (uploads().empty()) << c.name;
        EXPECT_EQ (contentOf (older), olderText) << c.name;
        EXPECT_TRUE (panel != nullptr) << c.name << ": the panel stays open for another try";
        EXPECT_FALSE (processor->isSaving()) << c.name;
        closeNotices();

        if (panel != nullptr)
            panel->setVisible (false);
    }
}

TEST_F (SavePanelTest, UploadsTheFileThisSaveWroteNotAnotherPacksOfTheSameName)
{
    for (auto* pack : { "Arps", "Keys", "Pads", "Strings", "Zither" })
        writeLoadablePreset (folder().getChildFile (pack).getChildFile ("Lead.fx"), 1453, 40, attributes ({ { "pack", pack } }));

    saveAs ("Lead");

    const auto written = userFolder().getChildFile ("Lead.fx");
    ASSERT_TRUE (written.existsAsFile());
    ASSERT_EQ (uploads().size(), 1u);
    ASSERT_NE (uploads().front().part ("preset_file"), nullptr);
    EXPECT_EQ (textOf (uploads().front().part ("preset_file")->content), contentOf (written));
}

TEST_F (SavePanelTest, ADownloadedPresetSavedUnderANewNameKeepsItsOwnEntryAndGivesTheNewOneNoStoreIdentity)
{
    const auto downloaded = folder().getChildFile ("Store/Dark Pad.fx");
    writeLoadablePreset (downloaded, 1453, 52,
                         attributes ({ { "pack", "Store" }, { "product_version", "6.85" }, { "id", "51" }, { "userId", "9" }, { "producer", "Someone" }, { "price", "3" }, { "marvessa_asset_id", "12" }, { "SampleBankName", "Strings" }, { "path", "/elsewhere/Dark Pad.fx" } }));
    scanAndWait();
    loadProgram ("Dark Pad");
    processor->getMetaTree().setProperty ("owned", true, nullptr);
    const auto downloadedText = downloaded.loadFileAsString();
    service.clearRecords();

    saveAs ("My Minor Pad");

    const auto file = userFolder().getChildFile ("My Minor Pad.fx");
    ASSERT_TRUE (file.existsAsFile());
    const auto root = PresetFile::read (file);
    ASSERT_NE (root, nullptr);

    // The new preset is the user's own: nothing of the store's identity of the other one.
    for (const auto* key : { "id", "userId", "producer", "price", "owned" })
    {
        EXPECT_FALSE (root->hasAttribute (key)) << key;
        ASSERT_EQ (uploads().size(), 1u);
        EXPECT_EQ (uploads().front().field (key), "") << key;
    }

    // What the sound uses stays, and a "path" names no other file.
    EXPECT_EQ (root->getStringAttribute ("marvessa_asset_id"), "12");
    EXPECT_EQ (root->getStringAttribute ("SampleBankName"), "Strings");
    EXPECT_EQ (root->getStringAttribute ("tags"), "warm lead");
    EXPECT_TRUE (! root->hasAttribute ("path") || root->getStringAttribute ("path") == file.getFullPathName()) << root->getStringAttribute ("path");
    EXPECT_TRUE (uploads().front().field ("path").empty() || uploads().front().field ("path") == file.getFullPathName().toStdString());

    // The downloaded preset keeps its file, its entry, its name and what the store gave it.
    EXPECT_EQ (downloaded.loadFileAsString(), downloadedText);
    const auto original = processor->presetsTree.getChildWithProperty ("name", "Dark Pad");
    ASSERT_TRUE (original.isValid());
    EXPECT_EQ (original["id"].toString(), "51");
    EXPECT_TRUE ((bool) original["owned"]);
    EXPECT_EQ (original["path"].toString(), downloaded.getFullPathName());

    const auto saved = processor->presetsTree.getChildWithProperty ("name", "My Minor Pad");
    ASSERT_TRUE (saved.isValid());
    EXPECT_EQ (saved["path"].toString(), file.getFullPathName());
    EXPECT_FALSE (saved.hasProperty ("id"));
    EXPECT_EQ (processor->getProgramName (processor->getCurrentProgram()), "My Minor Pad");

    // Saved again under its own name, a preset keeps what it has.
    processor->getMetaTree().setProperty ("id", 60, nullptr);
    saveAs ("My Minor Pad");
    EXPECT_EQ (PresetFile::read (file)->getStringAttribute ("id"), "60");
    EXPECT_TRUE (! PresetFile::read (file)->hasAttribute ("path") || PresetFile::read (file)->getStringAttribute ("path") == file.getFullPathName());
}

// A preset saved under its own name into another pack (a user's "User", a pack that a staff user
// types) is a preset of its own: from then on its name plays the file saved, in this program and
// in the next one on the HOME, and the other file of that name is the one told as not listed.
// The preset it was read from keeps its file and its library entry: pack, path, id and purchase.
TEST_F (SavePanelTest, APresetSavedUnderItsNameIntoAnotherPackPlaysFromThenOnAndItsOriginalKeepsItsEntry)
{
    struct Case
    {
        const char* what;
        bool staff;
        const char* typedPack; // "": the pack box as it opens
        const char* expected;
    };

    const Case cases[] {
        { "a user, into the user's own presets", false, "", "User/Pad.fx" },
        { "a staff user, into a typed pack", true, "Mine", "Mine/Pad.fx" },
        { "a staff user, into the user's own presets", true, "User", "User/Pad.fx" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startAfresh (c.staff);
        const auto store = writeLoadablePreset (folder().getChildFile ("Keys/Pad.fx"), 1453, 50,
                                                attributes ({ { "pack", "Keys" }, { "product_version", "6.85" }, { "id", "51" }, { "price", "3" } }));
        const auto storeText = contentOf (store);
        const auto saved = folder().getChildFile (c.expected);
        scanAndWait();
        loadProgram ("Pad");
        processor->setCurrentPresetOwned (true);
        processor->getMetaTree().setProperty ("userId", 5, nullptr);
        processor->setScale (2741, 60);
        closeNotices();

        saveAs ("Pad", c.typedPack);
        ASSERT_TRUE (panel == nullptr) << notices().joinIntoString (" | ");
        ASSERT_TRUE (saved.existsAsFile());
        EXPECT_EQ (contentOf (store), storeText);

        const auto expectKeptEntries = [&] (const juce::String& when) {
            const auto original = libraryPresets().getChildWithProperty ("path", store.getFullPathName());
            EXPECT_EQ (original["pack"].toString(), "Keys") << when;
            EXPECT_EQ (original["id"].toString(), "51") << when;
            EXPECT_TRUE ((bool) original["owned"]) << when;
            const auto own = libraryPresets().getChildWithProperty ("path", saved.getFullPathName());
            EXPECT_EQ (own["pack"].toString(), saved.getParentDirectory().getFileName()) << when;
            EXPECT_FALSE (own.hasProperty ("id")) << when;
        };

        EXPECT_EQ (processor->scaleMask.load(), 2741);
        expectKeptEntries ("after the save");
        expectAfterScan ("Pad", "Pad", 2741, "Keys/Pad.fx");

        // The next program on the HOME, as a standalone program or a plug-in starts.
        {
            SCOPED_TRACE ("in the next program");
            startAnother (c.staff);
            markNotices();
            expectAfterScan ("Pad", "Pad", 2741, "Keys/Pad.fx");
            expectKeptEntries ("in the next program");
        }

        closeNotices();
    }
}

// A staff user files the user's own preset into a pack that holds a preset of its name: the save
// replaces that pack's preset, and from then on the name plays it, here and in the next program,
// while the user's own file is the one told as not listed.
TEST_F (SavePanelTest, AStaffSaveOfTheUsersOwnPresetIntoAPackHoldingItsNamePlaysFromThenOn)
{
    startAfresh (true);
    const auto store = writeLoadablePreset (folder().getChildFile ("Keys/Pad.fx"), 1453, 50, attributes ({ { "pack", "Keys" } }));
    store.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (30));
    const auto own = writeLoadablePreset (userFolder().getChildFile ("Pad.fx"), 1193, 40, attributes ({ { "pack", "User" } }));
    const auto ownText = contentOf (own);
    scanAndWait();
    loadProgram ("Pad");
    ASSERT_EQ (processor->scaleMask.load(), 1193) << "the user's own copy plays first";
    processor->getMetaTree().setProperty ("userId", 5, nullptr);
    processor->setScale (2741, 60);
    closeNotices();

    saveAs ("Pad", "Keys");
    ASSERT_TRUE (panel == nullptr) << notices().joinIntoString (" | ");
    EXPECT_EQ (contentOf (own), ownText);
    expectAfterScan ("Pad", "Pad", 2741, "User/Pad.fx");

    SCOPED_TRACE ("in the next program");
    startAnother (true);
    markNotices();
    expectAfterScan ("Pad", "Pad", 2741, "User/Pad.fx");
    closeNotices();
}

// One program buys a store preset while another saves it under its name into the user's own
// presets. Whichever of them ends last, the purchase stays on the store preset's entry and the
// next program plays what was saved under that name.
TEST_F (SavePanelTest, APurchaseByAnotherProgramStaysWhileThePresetIsSavedIntoAnotherPack)
{
    for (const auto buyerEndsLast : { false, true })
    {
        SCOPED_TRACE (buyerEndsLast ? "the buyer ends last" : "the saver ends last");
        startAfresh (false);

        // A store preset installed long before; the library knows it once a program has ended.
        const auto store = writeLoadablePreset (folder().getChildFile ("Keys/Pad.fx"), 1453, 50, attributes ({ { "pack", "Keys" }, { "id", "51" } }));
        store.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (30));
        scanAndWait();
        startAnother (false);

        const auto ready = userBaseFolder.getChildFile ("buyer.ready"), go = userBaseFolder.getChildFile ("buyer.go");
        PeerProgram buyer ({ PADMIRA_LIBRARY_PEER, ready.getFullPathName(), go.getFullPathName(), "bought", "Pad" }, ready);
        ASSERT_TRUE (buyer.hasStarted());
        ASSERT_TRUE (PeerProgram::becomesTrue ([&] { return buyer.isReady() || buyer.hasFailed(); }));
        ASSERT_TRUE (buyer.isReady()) << buyer.errorText();

        scanAndWait();
        loadProgram ("Pad");
        processor->getMetaTree().setProperty ("userId", 5, nullptr);
        processor->setScale (2741, 60);
        saveAs ("Pad");
        ASSERT_TRUE (panel == nullptr) << notices().joinIntoString (" | ");

        if (buyerEndsLast)
            endProgram();

        ASSERT_TRUE (go.create());
        ASSERT_TRUE (buyer.endsWell()) << buyer.errorText();

        if (! buyerEndsLast)
            endProgram();

        startAnother (false);
        scanAndWait();
        const auto original = libraryPresets().getChildWithProperty ("path", store.getFullPathName());
        EXPECT_EQ (original["pack"].toString(), "Keys");
        EXPECT_TRUE ((bool) original["owned"]) << "the purchase was lost";
        EXPECT_TRUE (libraryPresets().getChildWithProperty ("path", userFolder().getChildFile ("Pad.fx").getFullPathName()).isValid());
        loadProgram ("Pad");
        EXPECT_EQ (processor->scaleMask.load(), 2741) << "the next program plays the other file";
        closeNotices();
    }
}

// A preset file of the saved name lying loose in the plug-in preset folder (as a download lies)
// goes once the pack's copy is safely written: also when it is the file the preset was read from,
// and whatever preset it holds, as a save replaces the preset of its name. The next program lists
// the name once and plays what was saved. A save that fails leaves it as it was.
TEST_F (SavePanelTest, ALooseFileOfTheSavedNameGoesOnceThePacksCopyIsWrittenAndStaysWhenTheWriteFails)
{
    struct Case
    {
        const char* what;
        bool staff;
        const char* typedPack; // "": the pack box as it opens
        const char* played;
        const char* expected;
        std::function<std::shared_ptr<void> (const juce::File& userFolder)> breakWrite; // nullptr: the write succeeds
    };

    const auto readOnly = [] (const juce::File& user) {
        ::chmod (user.getFullPathName().toRawUTF8(), 0555);
        return std::shared_ptr<void> (new OrdinaryFileSystemUser(), [user] (void* p) {
            delete static_cast<OrdinaryFileSystemUser*> (p);
            ::chmod (user.getFullPathName().toRawUTF8(), 0755);
        });
    };
    const auto fullDisk = [] (const juce::File&) { return std::shared_ptr<void> (std::make_shared<FileSizeLimit> (64)); };

    const Case cases[] {
        { "a user saving the loose preset", false, "", "Lead", "User/Lead.fx", nullptr },
        { "a staff user filing the loose preset into a pack", true, "Keys", "Lead", "Keys/Lead.fx", nullptr },
        { "a user saving another preset under the loose one's name", false, "", "Bass", "User/Lead.fx", nullptr },
        { "a user saving the loose preset into a read-only folder", false, "", "Lead", "User/Lead.fx", readOnly },
        { "a user saving the loose preset onto a full disk", false, "", "Lead", "User/Lead.fx", fullDisk },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startAfresh (c.staff);
        const auto loose = writeLoadablePreset (folder().getChildFile ("Lead.fx"), 1453, 50, attributes ({ { "product_version", "6.85" } }));
        writeLoadablePreset (folder().getChildFile ("Keys/Bass.fx"), 1193, 40, attributes ({ { "pack", "Keys" }, { "product_version", "6.85" } }));
        ASSERT_TRUE (userFolder().createDirectory());
        const auto looseText = contentOf (loose);
        const auto saved = folder().getChildFile (c.expected);
        scanAndWait();
        loadProgram (c.played);
        processor->getMetaTree().setProperty ("userId", 5, nullptr);
        processor->setScale (2741, 60);
        closeNotices();

        {
            const auto broken = c.breakWrite != nullptr ? c.breakWrite (userFolder()) : nullptr;
            saveAs ("Lead", c.typedPack);
        }

        if (c.breakWrite != nullptr)
        {
            EXPECT_TRUE (notices().contains ("Could not save the preset Lead")) << notices().joinIntoString (" | ");
            EXPECT_FALSE (saved.exists());
            EXPECT_EQ (contentOf (loose), looseText) << "removed though nothing was written";
            ASSERT_TRUE (panel != nullptr);
            panel->setVisible (false);
            closeNotices();
            continue;
        }

        ASSERT_TRUE (panel == nullptr) << notices().joinIntoString (" | ");
        EXPECT_TRUE (saved.existsAsFile());
        EXPECT_FALSE (loose.exists()) << "the loose copy stayed";

        // The next program on the HOME.
        startAnother (c.staff);
        markNotices();
        expectAfterScan ("Bass, Lead", "Lead", 2741, "");
        closeNotices();
    }
}

TEST_F (SavePanelTest, TypedNamesPassTheSafeNameHelperBeforeTheyNameAFile)
{
    const auto overlong = juce::String::fromUTF8 ("over\xc0\xaflong\xe0\x80\xae\xe0\x80\xae");

    const juce::String names[] = { "Night: Lead?", "*Star*", "../x", "a/b", "..", ".", "   ",
                                   "say \"hi\" 'there'", juce::String ("tab\there") + juce::String::charToString (1),
                                   overlong, juce::String::repeatedString ("a", 10000),
                                   juce::String::repeatedString (juce::String::charToString (0x00fc), 200),
                                   juce::String::repeatedString (juce::String::charToString (0x1f3b9), 200) };

    for (const auto& typed : names)
    {
        const auto label = typed.substring (0, 24).toStdString();
        const auto before = filesBelowHome();
        saveAs (typed);

        const auto shown = notices();
        closeNotices();
        const auto stored = juce::File::createLegalFileName (typed);
        const auto file = PresetFile::fileFor (userFolder(), stored);
        auto added = filesBelowHome();

        for (const auto& path : before)
            added.removeString (path);

        if (panel == nullptr)
        {
            // Saved: one new file, directly in "User", named through the helper; the preset keeps
            // its legal name.
            EXPECT_EQ (added, juce::StringArray (file.getFullPathName())) << label;
            EXPECT_EQ (file.getParentDirectory(), userFolder()) << label;
            const auto root = PresetFile::read (file);
            ASSERT_NE (root, nullptr) << label;
            EXPECT_EQ (root->getStringAttribute ("preset_name"), stored) << label;
            ASSERT_EQ (uploads().size(), 1u) << label;
            EXPECT_EQ (textOf (uploads().front().field ("name")), stored) << label;
        }
        else
        {
            // Refused: no file, no upload, and the user is told.
            EXPECT_TRUE (added.isEmpty()) << label;
            EXPECT_TRUE (uploads().empty()) << label;
            EXPECT_FALSE (shown.isEmpty()) << label;
            panel->setVisible (false);
        }

        EXPECT_TRUE (componentsOnDesktop<Screen>().isEmpty()) << label;
        EXPECT_FALSE (processor->isSaving()) << label;
        service.clearRecords();
        processor->getMetaTree().setProperty ("userId", 5, nullptr);
    }
}

// Right-to-left writers type direction marks in names: the preset is saved, listed and chosen
// under the name as typed. The controls that turn a name around still name no file.
TEST_F (SavePanelTest, ANameWithDirectionMarksIsSavedUnderThatNameAndOneThatTurnsAroundIsRefused)
{
    const auto with = [] (const char* before, juce::juce_wchar c, const char* after) {
        return juce::String::fromUTF8 (before) + juce::String::charToString (c) + juce::String::fromUTF8 (after);
    };

    struct Case
    {
        const char* what;
        juce::String name;
        bool saved;
    };

    const Case cases[] = {
        { "right-to-left mark", with ("\xd7\xa9\xd7\x99\xd7\xa8", 0x200f, " 2"), true },
        { "left-to-right mark", with ("Lead", 0x200e, " \xd7\xa9"), true },
        { "Arabic letter mark", with ("\xd9\x84\xd8\xad\xd9\x86", 0x061c, " 3"), true },
        { "right-to-left override", with ("Lead", 0x202e, "xf.exe"), false },
        { "right-to-left embedding", with ("Lead", 0x202b, "B"), false },
        { "first strong isolate", with ("Lead", 0x2068, "B"), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = filesBelowHome();
        saveAs (c.name);
        const auto shown = notices();
        closeNotices();

        if (c.saved)
        {
            const auto file = userFolder().getChildFile (c.name + ".fx");
            ASSERT_TRUE (panel == nullptr) << shown.joinIntoString (" | ");
            ASSERT_TRUE (file.existsAsFile());
            EXPECT_TRUE (shown.contains ("Preset Saved"));
            EXPECT_EQ (processor->getProgramName (processor->getCurrentProgram()), c.name);
            EXPECT_EQ (processor->presetsTree.getChildWithProperty ("name", c.name)["path"].toString(), file.getFullPathName());
            ASSERT_EQ (uploads().size(), 1u);
            EXPECT_EQ (uploads().front().field ("name"), c.name.toStdString());
        }
        else
        {
            EXPECT_EQ (shown.joinIntoString (" | "), "You must name the preset");
            EXPECT_EQ (filesBelowHome(), before);
            EXPECT_TRUE (uploads().empty());
            panel->setVisible (false);
        }

        service.clearRecords();
        processor->getMetaTree().setProperty ("userId", 5, nullptr);
    }
}

TEST_F (SavePanelTest, SnapshotsInBothColourModes)
{
    auto* sheet = StyleSheet::getDefault();
    ASSERT_NE (sheet, nullptr);

    for (auto light : { false, true })
    {
        sheet->setColourScheme (juce::Colour (StyleSheet::defaultBaseColour), light, 0.0f);
        auto& p = openPanel();
        auto* window = p.getParentComponent();
        ASSERT_NE (window, nullptr);
        window->sendLookAndFeelChange();

        const auto image = window->createComponentSnapshot (window->getLocalBounds());
        EXPECT_TRUE (writeSnapshot (image, light ? "save-panel-light.png" : "save-panel-dark.png").isValid());

        p.setVisible (false);
        ASSERT_TRUE (panel == nullptr);
    }

    sheet->setColourScheme (juce::Colour (StyleSheet::defaultBaseColour), false, 0.0f);
}
