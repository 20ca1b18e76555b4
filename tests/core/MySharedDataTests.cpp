/*
 * Tests of MySharedData, the object that SharedData holders share: one live object at a time, made
 * on the first acquisition and saved on the last release, and usable from any thread. The
 * SharedDataTest fixture, aliased under several names to group the tests, provides the user
 * folders used here, and the helpers read and write the settings file directly and add a fake
 * device type. The tests cover where the settings file lives and how an older one is moved, how
 * broken or unwritable files are kept aside and reported once, address overrides, the stored
 * device set-up, the plug-in list file, the two commands, MIDI map files and the defaults of a
 * fresh object.
 */
#include "core/SharedDataTesting.h"
#include "core/FolderLayout.h"
#include "core/UnreadFile.h"
#include "core/UnwrittenFileMarks.h"
#include "library/LibraryManager.h"
#include "support/FakeAudioDeviceType.h"
#include "support/DesktopNotices.h"
#include "support/FileSizeLimit.h"
#include "support/Fixtures.h"
#include "support/HostileXml.h"
#include "support/MessagePump.h"
#include "support/LocalTestService.h"
#include "support/RecordingLauncher.h"
#include "ui/StyleSheet.h"
#include "web/API_Adaptor.h"
#include "web/AutoUpdater.h"
#include "web/ServiceAddresses.h"

#include <thread>

namespace
{
    // The user's home folder from the HOME variable; the expected settings path is built under it.
    juce::File home()
    {
        return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    }

    /** Stands in the preview player's slot and records how it was prepared. */
    std::unique_ptr<juce::XmlElement> storedSettings()
    {
        // Parses the settings file as XML, giving null when it is missing or not XML.
        return juce::parseXML (MySharedData::settingsFileLocation());
    }

    // Returns the stored device set-up as text, or a marker string when the file or the key is
    // absent, so a test can tell a key never written from an empty value.
    juce::String storedDeviceSetup()
    {
        if (auto xml = storedSettings())
            for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                if (value->getStringAttribute ("name") == MySharedData::deviceSetupKey.toString())
                {
                    // An XML value is stored as a child element, anything else as "val".
                    if (auto* element = value->getFirstChildElement())
                        return element->toString();

                    // A value with neither a child element nor a val attribute gives its own
                    // marker.
                    return value->getStringAttribute ("val", "<no val>");
                }

        return "<missing>";
    }

    // Writes one key through a PropertiesFile of its own, so the shared object later reads it from
    // disk; a failed save fails the test but only ends this helper.
    void writeSettings (const juce::String& key, const juce::String& value)
    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile file (MySharedData::settingsFileLocation(), options);
        file.setValue (key, value);
        ASSERT_TRUE (file.save());
    }

    /** Adds the fake device type first, so the manager makes no ALSA or JACK types. */
    juce::AudioDeviceManager& fakeDevices (MySharedData& shared)
    {
        auto& devices = shared.getAudioDeviceManager();
        devices.addAudioDeviceType (std::make_unique<FakeAudioDeviceType>());
        return devices;
    }
}

using SharedDataHolder = SharedDataTest;

// Two holders alive together point at one object; once both go no object lives, and the next
// holder reads back what the last release saved.
TEST_F (SharedDataHolder, HoldersShareOneObjectAndTheNextAcquisitionAfterTheLastReleaseReadsTheFilesAgain)
{
    {
        SharedData first;
        SharedData second;
        EXPECT_EQ (&first.get(), &second.get());
        EXPECT_EQ (MySharedData::countLiveObjects(), 1);

        // Changed through the first holder only, yet seen by the new object after a save and a
        // fresh read.
        first->userData.setProperty ("email", "player@example.org", nullptr);
    }

    EXPECT_EQ (MySharedData::countLiveObjects(), 0);

    SharedData again;
    EXPECT_EQ (again->getUserEmail(), "player@example.org") << "the last release saved, the new object read";
}

// Six threads take and drop holders 25 times each, 150 in all; while each holder is held exactly
// one object must live, never zero and never two.
TEST_F (SharedDataHolder, HoldersTakenAndReleasedFromManyThreadsNeverMakeTwoObjects)
{
    std::atomic<int> violations { 0 };
    std::atomic<int> acquisitions { 0 };

    finishesWithin (
        120000, [&] {
            std::vector<std::thread> threads;

            for (int t = 0; t < 6; ++t)
                threads.emplace_back ([&] {
                    for (int i = 0; i < 25; ++i)
                    {
                        SharedData holder;
                        ++acquisitions;

                        // Counts a null object, or any live count other than one, seen while this
                        // holder is held.
                        if (static_cast<MySharedData*> (holder) == nullptr || MySharedData::countLiveObjects() != 1)
                            ++violations;

                        // Touches the shared object, so each holder does work while other threads
                        // acquire and release.
                        holder->position.setBpm (100.0 + i);
                        std::this_thread::yield();
                    }
                });

            for (auto& thread : threads)
                thread.join();
        },
        "holders on six threads");

    EXPECT_EQ (acquisitions.load(), 150);
    EXPECT_EQ (violations.load(), 0);
    EXPECT_EQ (MySharedData::countLiveObjects(), 0);
}

TEST_F (SharedDataHolder, FirstAndLastHolderOnAWorkerFinishWhileOtherThreadsWaitForTheLock)
{
    // Construction and destruction run under the holder's spin lock: nothing they create or
    // delete (style sheet, settings file, library manager and its reader, device manager) may
    // take a holder of its own. If one did, these would never finish.
    std::atomic<bool> stop { false };

    finishesWithin (
        60000, [&] {
            std::thread contender ([&] {
                while (! stop)
                {
                    {
                        SharedData holder;
                        juce::ignoreUnused (holder->getProductName());
                    }

                    // A short pause, so that a loaded machine still gives the owner its turns.
                    juce::Thread::sleep (2);
                }
            });

            // Each round runs a holder on a fresh thread and makes the library and device
            // managers, so the destruction that may follow has them to tear down under the lock.
            for (int round = 0; round < 3; ++round)
            {
                std::thread owner ([] {
                    SharedData holder;
                    holder->getLibraryManager();
                    holder->getAudioDeviceManager();
                    holder->settingsFile->setValue ("round", juce::Random().nextInt());
                });
                owner.join();
            }

            stop = true;
            contender.join();
        },
        "construction and destruction with a library and a device manager");

    EXPECT_EQ (MySharedData::countLiveObjects(), 0);
}

// A holder made on a worker thread: the parts that belong to the message thread (the style sheet,
// the command registration, listening to the device manager and the plug-in list) still end up
// there.
TEST_F (SharedDataHolder, ObjectMadeAndDroppedOnWorkersKeepsItsMessageThreadPartsOnTheMessageThread)
{
    // Remembers the default look-and-feel, so the wait below can see it replaced.
    const auto* before = &juce::LookAndFeel::getDefaultLookAndFeel();
    const auto file = MySharedData::pluginListFile();
    std::unique_ptr<SharedData> holder;

    std::thread ([&] {
        holder = std::make_unique<SharedData>();
        (*holder)->getAudioDeviceManager();
    }).join();

    auto& shared = holder->get();

    // The style sheet is made and installed by the message thread.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return &juce::LookAndFeel::getDefaultLookAndFeel() != before; }));
    EXPECT_NE (StyleSheet::getDefault(), nullptr);

    auto& commands = shared.getCommandManager();
    EXPECT_NE (commands.getCommandForID (MySharedData::managePluginsCommand), nullptr);
    // The command manager names the shared object as the target of the commands.
    EXPECT_EQ (commands.getFirstCommandTarget (MySharedData::downloadPluginsCommand), static_cast<juce::ApplicationCommandTarget*> (&shared));

    // The device manager and the plug-in list made on the worker are listened to from the
    // message thread.
    auto& devices = fakeDevices (shared);
    shared.initialiseAudioDevice();
    auto setup = devices.getAudioDeviceSetup();
    setup.sampleRate = 48000.0;
    ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");
    // The rate reaches audioSetup only once the message thread has handled the manager's change.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return shared.audioSetup.getSampleRate() == 48000.0; }));

    juce::PluginDescription description;
    description.pluginFormatName = "VST3";
    description.name = description.fileOrIdentifier = "First";
    shared.getKnownPlugins().addType (description);
    // The plug-in list file is written after a change, once messages are pumped.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return file.loadFileAsString().contains ("First"); }));

    // The last change before a release on a worker still reaches the file.
    description.name = description.fileOrIdentifier = "Last";
    shared.getKnownPlugins().addType (description);
    // The release runs on a worker; the wait after it shows the pending write of the last entry
    // still reaches the file after the object is gone.
    std::thread ([&] { holder.reset(); }).join();
    EXPECT_EQ (MySharedData::countLiveObjects(), 0);

    EXPECT_TRUE (pumpMessagesUntil ([&] { return file.loadFileAsString().contains ("Last"); }));
}

TEST_F (SharedDataHolder, AStyleSheetPostedByAnOlderObjectNeverReplacesANewerOnesStyleSheet)
{
    // An object made and dropped on a worker leaves its style sheet to the message thread; a
    // newer object made on the message thread meanwhile installs its own at once.
    std::thread ([] { SharedData holder; }).join();
    SharedData shared;
    // The newer object's sheet, installed at once on this thread.
    auto* newer = StyleSheet::getDefault();
    ASSERT_NE (newer, nullptr);

    // Messages are delivered in order: once this one has run, the older post has too.
    std::atomic<bool> delivered { false };
    juce::MessageManager::callAsync ([&] { delivered = true; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return delivered.load(); }));

    EXPECT_EQ (StyleSheet::getDefault(), newer);
}

TEST_F (SharedDataHolder, LibraryManagerIsMadeOnceWhenManyThreadsAskAtOnce)
{
    SharedData shared;
    // One slot per thread; each thread writes only its own.
    std::array<LibraryManager*, 8> seen {};
    std::atomic<int> ready { 0 };

    finishesWithin (
        30000, [&] {
            std::vector<std::thread> threads;

            for (size_t t = 0; t < seen.size(); ++t)
                threads.emplace_back ([&, t] {
                    // Each thread counts itself in and spins until all eight are ready, so the
                    // eight requests start together.
                    ++ready;
                    while (ready < (int) seen.size())
                        std::this_thread::yield();

                    seen[t] = &shared->getLibraryManager();
                });

            for (auto& thread : threads)
                thread.join();
        },
        "eight threads asking for the library");

    // Every thread got the same manager, so it was made once.
    for (auto* manager : seen)
        EXPECT_EQ (manager, &shared->getLibraryManager());
}

using SharedDataSettings = SharedDataTest;

// The settings file sits under the .config folder in HOME and is written when the last holder
// goes.
TEST_F (SharedDataSettings, SettingsFileLiesInTheConfigurationFolderUnderTheMakersSettingsFolder)
{
    const auto expected = home().getChildFile (".config/Varnwell Software/Settings/Padmira.settings");
    EXPECT_EQ (MySharedData::settingsFileLocation(), expected);
    EXPECT_EQ (MySharedData::getProductName(), "Padmira");

    {
        SharedData shared;
        EXPECT_EQ (shared->settingsFile->getFile(), expected);
        // Set so the saved file has a value to find.
        shared->settingsFile->setValue ("lastPluginScanPath_VST3", "/opt/plugins");
    }

    ASSERT_TRUE (expected.existsAsFile());
    EXPECT_TRUE (expected.loadFileAsString().contains ("/opt/plugins"));
    // Searches the whole home folder for any file or folder with a backslash in its name; none may
    // exist.
    EXPECT_FALSE (home().findChildFiles (juce::File::findFilesAndDirectories, true, "*\\*").size() > 0)
        << "no path with a backslash in a name";
}

// An older settings file is moved into the settings folder, beside the file that is read, and its
// values never replace the newer ones.
TEST_F (SharedDataSettings, AnOlderSettingsFileIsMovedBesideAndNothingNewerIsLost)
{
    const auto older = MySharedData::olderSettingsFileLocation();
    const auto movedTo = settingsFolder.getChildFile ("Padmira.settings");
    // The older file sits in the user base folder, with a name that ends in a dot.
    EXPECT_EQ (older, userBaseFolder.getChildFile ("Padmira."));
    ASSERT_NE (movedTo, MySharedData::settingsFileLocation()) << "the older file's place is not the file that is read";

    const std::pair<const char*, const char*> newer[] {
        { "DEVICESETUP", "<DEVICESETUP deviceType=\"Fake\"/>" },
        { "serviceAddress", "http://127.0.0.1:9" },
        { "lastPluginScanPath_VST3", "/new" },
    };

    // The newer values go into the file that is read.
    for (const auto& [key, value] : newer)
        writeSettings (key, value);

    const auto readFileBefore = MySharedData::settingsFileLocation().loadFileAsString();

    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile file (older, options);

        // The older file gets the same keys with prefixed values, so the two files differ in every
        // value.
        for (const auto& [key, value] : newer)
            file.setValue (key, juce::String ("older ") + value);

        ASSERT_TRUE (file.save());
    }

    const auto olderText = older.loadFileAsString();

    {
        SharedData shared;

        for (const auto& [key, value] : newer)
            EXPECT_EQ (shared->settingsFile->getValue (key), value) << key;
    }

    // After the start the older file is gone from its place, its bytes sit unchanged in the
    // moved-to file, and the read file still holds the newer value.
    EXPECT_FALSE (older.exists());
    EXPECT_EQ (movedTo.loadFileAsString(), olderText) << "the older settings are kept beside";
    EXPECT_EQ (juce::parseXML (MySharedData::settingsFileLocation())->getChildByAttribute ("name", "lastPluginScanPath_VST3")->getStringAttribute ("val"), "/new");
    // Confirms the two files held different text, so the comparison above shows the move and not
    // two equal files.
    EXPECT_NE (readFileBefore, olderText);
}

// When the move cannot happen nothing is deleted or overwritten: a folder at either place keeps
// its content, and the newer settings are still read.
TEST_F (SharedDataSettings, AnOlderSettingsFileThatCannotMoveStaysAndReplacesNoFolder)
{
    writeSettings ("lastPluginScanPath_VST3", "/new");
    const auto older = MySharedData::olderSettingsFileLocation();
    const auto movedTo = settingsFolder.getChildFile ("Padmira.settings");

    // A folder in the older file's place, and a folder with the user's file in the target's.
    ASSERT_TRUE (older.getChildFile ("kept.txt").create());
    ASSERT_TRUE (movedTo.getChildFile ("kept.txt").create());

    {
        SharedData shared;
        EXPECT_EQ (shared->settingsFile->getValue ("lastPluginScanPath_VST3"), "/new");
    }

    EXPECT_TRUE (older.getChildFile ("kept.txt").existsAsFile());
    EXPECT_TRUE (movedTo.getChildFile ("kept.txt").existsAsFile());

    // A file in the older place, and the user's folder in the target's: the file stays too.
    ASSERT_TRUE (older.deleteRecursively() && older.replaceWithText ("older"));

    {
        SharedData shared;
        EXPECT_EQ (shared->settingsFile->getValue ("lastPluginScanPath_VST3"), "/new");
    }

    EXPECT_EQ (older.loadFileAsString(), "older");
    EXPECT_TRUE (movedTo.getChildFile ("kept.txt").existsAsFile());
}

// With no older file, the start leaves the stored settings as they were written.
TEST_F (SharedDataSettings, WithoutAnOlderFileTheSettingsStayAsTheyWere)
{
    writeSettings ("lastPluginScanPath_VST3", "/kept");

    SharedData shared;
    EXPECT_EQ (shared->settingsFile->getValue ("lastPluginScanPath_VST3"), "/kept");
}

// The service address reaches the web client, the marketplace address is used, and the site
// address sets the products page unless it fails the checks, in which case the built-in site
// address is used.
TEST_F (SharedDataSettings, AddressOverridesInTheSettingsFileReachTheRequestsAndTheProductsPage)
{
    LocalTestService service;
    writeSettings (ServiceAddresses::serviceAddressKey, service.getAddress());
    writeSettings (ServiceAddresses::marketplaceAddressKey, "https://market.override.example/");

    // The built-in site address, expected whenever a stored one is refused.
    const juce::String built (PADMIRA_SITE_ADDRESS);

    // An https address is trimmed of spaces and of a trailing slash and keeps its port; plain http
    // passes only for the loopback host, while a host that merely begins with the loopback digits,
    // another host over http, an address with a user part, other schemes, an address without a
    // host and an empty value all fall back.
    const std::vector<std::pair<juce::String, juce::String>> sites {
        { "https://site.override.example/", "https://site.override.example" },
        { "  https://site.override.example:8443  ", "https://site.override.example:8443" },
        { "http://127.0.0.1:9", "http://127.0.0.1:9" },
        { "http://www.evil.example", built },
        { "http://127.0.0.1.evil.example", built },
        { "https://user@evil.example", built },
        { "javascript:alert('x')", built },
        { "file:///etc/passwd", built },
        { "https://", built },
        { "", built },
    };

    for (auto& [stored, expected] : sites)
    {
        writeSettings (ServiceAddresses::siteAddressKey, stored);
        // Collects the pages the command asks to open, so the test can compare them.
        RecordingLauncher launcher;
        // A fresh shared object per case, so it reads the site address just written.
        SharedData shared;

        EXPECT_TRUE (shared->getCommandManager().invokeDirectly (MySharedData::downloadPluginsCommand, false));
        ASSERT_EQ (launcher.opened.size(), 1) << stored;
        EXPECT_EQ (launcher.opened[0], expected + "/products/") << stored;
    }

    SharedData shared;
    // The marketplace override loses its trailing slash.
    EXPECT_EQ (ServiceAddresses::getActive().getMarketplaceAddress(), "https://market.override.example");

    API_Adaptor adaptor;
    // One preset request must reach the local service, showing that the service address override
    // is in use.
    adaptor.getPresetInfoById (7, true);
    EXPECT_EQ (service.requestsTo ("/presets/get_preset/").size(), 1u) << "the web client talks to the address from the settings";
}

TEST_F (SharedDataSettings, BrokenSettingsFileGivesEmptySettingsAndIsKeptAsideAndToldOnce)
{
    // A fixed seed, so the random bytes are the same on every run.
    juce::Random random (7);
    const auto file = MySharedData::settingsFileLocation();

    // Wraps C text without its terminating zero; the blocks below that are given explicit byte
    // counts keep the truncated header and the text with a zero byte inside at their exact
    // lengths.
    const auto text = [] (const char* t) { return juce::MemoryBlock (t, std::strlen (t)); };

    // The parser reads past bytes that are no UTF-8 and loops for ever on some: such a file is
    // never parsed, though every value but one is well formed.
    std::vector<juce::MemoryBlock> files { juce::MemoryBlock(), randomBytes (random, 300), juce::MemoryBlock ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=", 44),
                                           fixtureBytes ("hostile/preset-parser-never-ends.fx"), fixtureBytes ("hostile/preset-invalid-utf8-overread.fx"),
                                           fixtureBytes ("hostile/preset-processing-instruction-hang.fx"),
                                           text ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"a\" val=\"1\"/><VALUE name=\"b\" val=\"\xff\xfe\"/></PROPERTIES>"),
                                           text ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"a\" val=\"\xc0\xaf\"/></PROPERTIES>"),
                                           juce::MemoryBlock ("<PROPERTIES><VALUE name=\"a\" val=\"1\"/>\0</PROPERTIES>", 51) };

    // The same markup as the file's own.
    for (const auto& markup : HostileXml::family ("PROPERTIES"))
        if (! markup.isContent)
            files.push_back (text (markup.text.toRawUTF8()));

    // As a value's text, the same markup is a setting like any other: no parser sees it again
    // when the file is saved.
    std::vector<std::pair<juce::MemoryBlock, juce::String>> readable;

    for (const auto& markup : HostileXml::family ("PROPERTIES"))
    {
        // Builds a well-formed file whose single value is the markup, escaped by the XML writer,
        // paired with the text that value must read back as.
        juce::XmlElement properties ("PROPERTIES");
        auto* value = properties.createNewChildElement ("VALUE");
        value->setAttribute ("name", "a");
        value->setAttribute ("val", markup.text);
        readable.push_back ({ text (properties.toString().toRawUTF8()), markup.text });
    }

    // Where an unread file is expected to be moved: the settings file's name with the unread
    // suffix, in the same folder.
    const auto keptAside = file.getSiblingFile (file.getFileName() + UnreadFile::suffix);

    for (const auto& bytes : files)
    {
        // Each case starts from empty folders and a fresh notice mark, so a kept-aside file or a
        // notice from the case before cannot satisfy the checks.
        wipeUserFolders();
        writeBytes (file, bytes);
        markNotices();

        {
            SharedData shared;
            // Whatever the bytes, the start gets no settings at all.
            EXPECT_EQ (shared->settingsFile->getAllProperties().size(), 0);
            EXPECT_EQ (shared->settingsFile->getValue (MySharedData::deviceSetupKey), "");

            // What is saved from now on never replaces the file that was not read.
            shared->settingsFile->setValue ("fresh", "value");
        }

        juce::MemoryBlock after;

        if (bytes.isEmpty())
        {
            // An empty file holds nothing to keep or tell.
            pumpMessagesFor (50);
            EXPECT_FALSE (keptAside.exists());
            EXPECT_TRUE (noticesShownSinceMark().isEmpty()) << noticesShownSinceMark().joinIntoString ("\n");
            continue;
        }

        // The unread bytes are kept aside unchanged, and exactly one notice names the kept-aside
        // file.
        ASSERT_TRUE (keptAside.loadFileAsData (after)) << asString (bytes);
        EXPECT_EQ (asString (after), asString (bytes)) << "kept aside as it was";
        EXPECT_TRUE (pumpMessagesUntil ([] { return ! noticesShownSinceMark().isEmpty(); })) << asString (bytes);
        pumpMessagesFor (50);
        EXPECT_EQ (noticesShownSinceMark(), juce::StringArray (MySharedData::unreadSettingsNotice + keptAside.getFileName())) << asString (bytes);
        // The fresh value was saved into the settings file itself.
        EXPECT_EQ (storedSettings()->getChildByAttribute ("name", "fresh")->getStringAttribute ("val"), "value");

        // The next start reads the new file and tells nothing more.
        markNotices();
        {
            SharedData shared;
            EXPECT_EQ (shared->settingsFile->getValue ("fresh"), "value");
        }
        pumpMessagesFor (50);
        EXPECT_TRUE (noticesShownSinceMark().isEmpty()) << noticesShownSinceMark().joinIntoString ("\n");
        // The kept-aside file remains after the second start.
        EXPECT_TRUE (keptAside.existsAsFile());
    }

    for (const auto& [bytes, value] : readable)
    {
        writeBytes (file, bytes);

        {
            SharedData shared;
            // The markup comes back as the one value's text.
            EXPECT_EQ (shared->settingsFile->getAllProperties().size(), 1);
            EXPECT_EQ (shared->settingsFile->getValue ("a"), value);
        }

        juce::MemoryBlock after;
        file.loadFileAsData (after);
        EXPECT_EQ (asString (after), asString (bytes)) << "nothing changed, so nothing was written";
    }
}

TEST_F (SharedDataSettings, ASettingsFileWhoseValueMixesTextAndElementsIsReadAtStart)
{
    // Valid XML that a fuzz round found: the value's element follows a text and has children.
    const auto bytes = fixtureBytes ("hostile/settings-mixed-content-single-line-writer.settings");
    const auto file = MySharedData::settingsFileLocation();
    writeBytes (file, bytes);
    markNotices();

    {
        SharedData shared;
        // The file is read without error, and the value comes back as an element equivalent to the
        // mixed content, text and children included.
        ASSERT_TRUE (shared->settingsFile->loadedOk());
        const auto value = shared->settingsFile->getXmlValue ("k");
        ASSERT_NE (value, nullptr) << shared->settingsFile->getValue ("k");
        EXPECT_TRUE (value->isEquivalentTo (juce::parseXML ("<a>t<b><c/></b></a>").get(), false)) << value->toString();
    }

    pumpMessagesFor (50);
    // A file that was read brings no notice.
    EXPECT_TRUE (noticesShownSinceMark().isEmpty()) << noticesShownSinceMark().joinIntoString ("\n");

    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (asString (after), asString (bytes)) << "nothing changed, so nothing was written";
}

TEST_F (SharedDataSettings, ValuesFromOutsideAreSavedWhenTheSharedDataEndsAndReadBackWhole)
{
    // A value that is no XML the reader takes is kept as text, whatever markup it holds: saving
    // never hands it to a parser that recurses, rescans or reads past it.
    for (const auto& markup : HostileXml::family ("PROPERTIES"))
    {
        // Content-only markup is skipped, as in the broken-file test.
        if (markup.isContent)
            continue;

        {
            // Set during one holder's life and saved at its end; the next holder must read it back
            // unchanged.
            SharedData shared;
            shared->settingsFile->setValue ("a", markup.text);
        }

        SharedData shared;
        EXPECT_EQ (shared->settingsFile->getValue ("a"), markup.text) << markup.what;
    }
}

// When the final save fails, the next start reads the older values and shows one notice naming
// both unwritten files; once a save succeeds, the start after it shows nothing.
TEST_F (SharedDataSettings, SettingsAndUserDataThatCannotBeWrittenAtTheEndAreToldOnceAtTheNextStart)
{
    {
        SharedData shared;
        shared->settingsFile->setValue ("kept", "older");
        shared->userData.setProperty (MySharedData::nameKey, "older", nullptr);
    }

    // Each newer value is 1000 repeats of a five-letter word, 5000 characters, far above the 1024
    // given to the limit below.
    auto shared = std::make_unique<SharedData>();
    (*shared)->settingsFile->setValue ("kept", juce::String::repeatedString ("newer", 1000));
    (*shared)->userData.setProperty (MySharedData::nameKey, juce::String::repeatedString ("newer", 1000), nullptr);

    {
        // The release happens while the limit object lives, and the test expects its writes to
        // fail.
        const FileSizeLimit diskFull (1024);
        shared.reset();
    }

    markNotices();
    shared = std::make_unique<SharedData>();
    EXPECT_EQ ((*shared)->settingsFile->getValue ("kept"), "older");
    EXPECT_EQ ((*shared)->getUserData()[MySharedData::nameKey].toString(), "older");

    // The notice names the settings file and the user data file, separated by a comma and a space.
    const auto notice = UnwrittenFileMarks::notice + MySharedData::settingsFileLocation().getFileName() + ", " + MySharedData::userDataFile().getFileName();
    EXPECT_TRUE (pumpMessagesUntil ([] { return ! noticesShownSinceMark().isEmpty(); }));
    pumpMessagesFor (50);
    EXPECT_EQ (noticesShownSinceMark().joinIntoString ("\n"), notice);

    // Written this time: the start after it has nothing to tell.
    shared.reset();
    markNotices();
    shared = std::make_unique<SharedData>();
    pumpMessagesFor (100);
    EXPECT_TRUE (noticesShownSinceMark().isEmpty()) << noticesShownSinceMark().joinIntoString ("\n");
    shared.reset();
}

// The device set-up key is written only by a device manager that has a state.
TEST_F (SharedDataSettings, DeviceSetupIsStoredOnlyWhenADeviceManagerHasAState)
{
    {
        SharedData shared;
        shared->settingsFile->setValue ("other", 1);
    }
    EXPECT_EQ (storedDeviceSetup(), "<missing>") << "no device manager was made";

    // A stored set-up for the fake type, to see whether a manager that is never opened keeps it.
    writeSettings (MySharedData::deviceSetupKey.toString(), "<DEVICESETUP deviceType=\"Fake\"/>");
    {
        SharedData shared;
        shared->getAudioDeviceManager();
    }
    EXPECT_TRUE (storedDeviceSetup().contains ("deviceType=\"Fake\"")) << "a manager never opened keeps the stored set-up";

    // An empty stored set-up, so the manager opens with its defaults and the set-up saved
    // afterwards comes from the change below.
    writeSettings (MySharedData::deviceSetupKey.toString(), "");
    {
        SharedData shared;
        auto& devices = fakeDevices (*shared);
        shared->initialiseAudioDevice();
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);

        // As the settings page does when the user picks a device.
        auto setup = devices.getAudioDeviceSetup();
        setup.bufferSize = 256;
        ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");
    }
    EXPECT_TRUE (storedDeviceSetup().contains ("<DEVICESETUP deviceType=\"Fake\"")) << storedDeviceSetup();
}

using SharedDataDevices = SharedDataTest;

// Without a usable stored set-up (empty, not XML, or under another tag) the device opens at the
// default 44100; a DEVICESETUP for the fake device opens it at the stored 48000. In every case two
// output channels are active and audioSetup matches the manager.
TEST_F (SharedDataDevices, StoredSetupOrTheDefaultsOpenTheDevice)
{
    const std::vector<std::pair<juce::String, double>> cases {
        { "", 44100.0 },
        { "not xml at all", 44100.0 },
        { "<OTHER outputDeviceName=\"Fake Device\" audioDeviceRate=\"48000\"/>", 44100.0 },
        { "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Fake Device\" audioInputDeviceName=\"Fake Device\" audioDeviceRate=\"48000\" audioDeviceBufferSize=\"256\"/>", 48000.0 },
    };

    for (auto& [stored, rate] : cases)
    {
        writeSettings (MySharedData::deviceSetupKey.toString(), stored);

        SharedData shared;
        auto& devices = fakeDevices (*shared);
        shared->initialiseAudioDevice();

        auto* device = devices.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr) << stored;
        EXPECT_EQ (device->getCurrentSampleRate(), rate) << stored;
        EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2) << stored;

        const auto setup = devices.getAudioDeviceSetup();
        EXPECT_EQ (shared->audioSetup.get(), setup) << stored;
        EXPECT_EQ (shared->audioSetup.getSampleRate(), rate) << stored;
    }
}

// A device change reaches audioSetup and the preview player once messages are pumped, and empties
// the recent MIDI list; the preview length limit follows the rate, 144000 samples at 48000 being
// three times the rate.
TEST_F (SharedDataDevices, DeviceChangeTakesOverTheSetupAndPreparesThePreviewPlayer)
{
    SharedData shared;
    auto& devices = fakeDevices (*shared);
    shared->initialiseAudioDevice();

    auto& player = shared->getAudioPlayer();
    // The player is made after the device is running, so it is prepared with that device's rate.
    EXPECT_EQ (player.getDeviceSampleRate(), 44100) << "the running device prepares a new player";
    // A message in the recent list, to show that the change empties it.
    shared->recentMidiOutput.add (juce::MidiMessage::noteOn (1, 60, 1.0f));

    auto setup = devices.getAudioDeviceSetup();
    setup.sampleRate = 48000.0;
    setup.bufferSize = 256;
    ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");

    ASSERT_TRUE (pumpMessagesUntil ([&] { return shared->audioSetup.getSampleRate() == 48000.0; }));
    EXPECT_EQ (player.getDeviceSampleRate(), 48000);
    EXPECT_EQ (player.getPreviewLengthLimit(), 144000);
    EXPECT_EQ (shared->audioSetup.getSampleRate(), 48000.0);
    EXPECT_EQ (shared->audioSetup.getBufferSize(), 256);
    EXPECT_EQ (shared->recentMidiOutput.size(), 0);
}

// Closing the device and announcing the change empties the recent MIDI list but leaves the player
// and audioSetup at the old rate.
TEST_F (SharedDataDevices, SwitchingTheDeviceOffOnlyEmptiesTheRecentMidiList)
{
    SharedData shared;
    auto& devices = fakeDevices (*shared);
    shared->initialiseAudioDevice();
    // Handles the messages from opening first, so the list is filled only after they have run.
    pumpMessagesFor (100);

    auto& player = shared->getAudioPlayer();
    shared->recentMidiOutput.add (juce::MidiMessage::noteOn (1, 60, 1.0f));

    devices.closeAudioDevice();
    devices.sendChangeMessage();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return shared->recentMidiOutput.size() == 0; }));
    EXPECT_EQ (player.getDeviceSampleRate(), 44100);
    EXPECT_EQ (shared->audioSetup.getSampleRate(), 44100.0);
}

using SharedDataPluginList = SharedDataTest;

// Each change to the known or blacklisted plug-ins rewrites the XML file; each wait reads the
// whole file again.
TEST_F (SharedDataPluginList, EveryChangeOfTheListRewritesTheWholeFile)
{
    SharedData shared;
    const auto file = MySharedData::pluginListFile();
    EXPECT_EQ (file, userBaseFolder.getChildFile ("plugins_nonNative.xml"));

    juce::PluginDescription description;
    description.name = "Granular Cloud";
    description.pluginFormatName = "VST3";
    description.fileOrIdentifier = "/usr/lib/vst3/GranularCloud.vst3";
    description.uniqueId = 1234;

    shared->getKnownPlugins().addType (description);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return file.loadFileAsString().contains ("Granular Cloud"); }));

    const auto text = file.loadFileAsString();
    // The file starts with an XML declaration, uses CRLF line ends and has a KNOWNPLUGINS root.
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_TRUE (text.contains ("<KNOWNPLUGINS>"));

    shared->getKnownPlugins().addToBlacklist ("/usr/lib/vst3/Broken.vst3");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return file.loadFileAsString().contains ("BLACKLISTED"); }));

    // After both lists are cleared the file holds a KNOWNPLUGINS root with no children.
    shared->getKnownPlugins().clear();
    shared->getKnownPlugins().clearBlacklistedFiles();
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        auto xml = juce::parseXML (file);
        return xml != nullptr && xml->hasTagName ("KNOWNPLUGINS") && xml->getNumChildElements() == 0;
    }));
}

// The format manager holds exactly one format, VST3.
TEST_F (SharedDataPluginList, OnlyVst3PluginsCanBeHosted)
{
    SharedData shared;
    ASSERT_EQ (shared->formatManager.getNumFormats(), 1);
    EXPECT_EQ (shared->formatManager.getFormat (0)->getName(), "VST3");
}

using SharedDataCommands = SharedDataTest;

// getAllCommands lists the two IDs in order; each gets its name, description and General category
// with no flags, and an unknown ID leaves the info as it was.
TEST_F (SharedDataCommands, TwoCommandsAreOfferedAndDescribed)
{
    SharedData shared;

    juce::Array<juce::CommandID> ids;
    shared->getAllCommands (ids);
    EXPECT_EQ (ids, (juce::Array<juce::CommandID> { 204, 208 }));

    const std::vector<std::tuple<int, const char*, const char*>> cases {
        { 204, "Manage Plugins", "Manage the plugin list" },
        { 208, "Download Plugins", "" },
    };

    for (auto& [id, name, description] : cases)
    {
        juce::ApplicationCommandInfo info (id);
        shared->getCommandInfo (id, info);
        EXPECT_EQ (info.shortName, name);
        EXPECT_EQ (info.description, description);
        EXPECT_EQ (info.categoryName, "General");
        EXPECT_EQ (info.flags, 0);
    }

    juce::ApplicationCommandInfo untouched (999);
    untouched.shortName = "kept";
    shared->getCommandInfo (999, untouched);
    EXPECT_EQ (untouched.shortName, "kept");
    EXPECT_EQ (untouched.categoryName, "");

    // The command manager knows the commands and sends them to the shared object.
    EXPECT_NE (shared->getCommandManager().getCommandForID (204), nullptr);
    EXPECT_EQ (shared->getCommandManager().getFirstCommandTarget (204), static_cast<juce::ApplicationCommandTarget*> (&shared.get()));
}

// The download command opens the products page of the built-in site once.
TEST_F (SharedDataCommands, DownloadPluginsOpensTheProductsPageAndOtherIdsAreNotHandled)
{
    RecordingLauncher launcher;
    SharedData shared;

    EXPECT_TRUE (shared->getCommandManager().invokeDirectly (MySharedData::downloadPluginsCommand, false));
    ASSERT_EQ (launcher.opened.size(), 1);
    EXPECT_EQ (launcher.opened[0], juce::String (PADMIRA_SITE_ADDRESS) + "/products/");

    // Managing plug-ins is reported as handled and opens no page; an unknown ID is not handled.
    EXPECT_TRUE (shared->perform (juce::ApplicationCommandTarget::InvocationInfo (MySharedData::managePluginsCommand)));
    EXPECT_FALSE (shared->perform (juce::ApplicationCommandTarget::InvocationInfo (999)));
    EXPECT_EQ (launcher.opened.size(), 1);
}

using SharedDataMidiMaps = SharedDataTest;

// readMidiMapFile gives an invalid tree for an empty name, a missing file and a folder, and the
// stored tree for a map file written with treeBytes.
TEST_F (SharedDataMidiMaps, MidiMapFileIsReadOrGivesAnInvalidTree)
{
    SharedData shared;
    // A folder with a map's name, which must not be read as a map.
    midiMapsFolder.getChildFile ("a folder").createDirectory();

    juce::ValueTree map ("settings");
    map.setProperty ("pluginName", "VW Padmira", nullptr);
    writeBytes (midiMapsFolder.getChildFile ("VW Padmira"), treeBytes (map));

    EXPECT_FALSE (shared->readMidiMapFile ("").isValid());
    EXPECT_FALSE (shared->readMidiMapFile ("missing").isValid());
    EXPECT_FALSE (shared->readMidiMapFile ("a folder").isValid());
    EXPECT_TRUE (shared->readMidiMapFile ("VW Padmira").isEquivalentTo (map));
}

// A fresh object starts at 120 bpm in 4/4 with no device rate or buffer size, installs the style
// sheet as the default look-and-feel and points the library folder at the desktop.
TEST_F (SharedDataMidiMaps, FreshObjectStartsAt120BeatsPerMinuteIn44WithNoDevices)
{
    SharedData shared;
    EXPECT_EQ (shared->position.getBpm(), 120.0);
    EXPECT_EQ (shared->position.getTimeSigNumerator(), 4);
    EXPECT_EQ (shared->position.getTimeSigDenominator(), 4);
    EXPECT_EQ (shared->audioSetup.getSampleRate(), 0.0);
    EXPECT_EQ (shared->audioSetup.getBufferSize(), 0);
    EXPECT_NE (dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_EQ (shared->libraryDirectory, SpecialFolders::desktop().getFullPathName());
    EXPECT_EQ (MySharedData::getVersionNumber(), 685);

    // 96.5 is exact in a float, so the tempo compares equal as a double.
    shared->setTempo (96.5f);
    EXPECT_EQ (shared->position.getBpm(), 96.5);
}

// Held through a SharedResourcePointer directly, without the fixture: the updater object exists
// from construction but its thread is not started.
TEST (MySharedDataUpdater, UpdateCheckerExistsFromConstructionAndIsNotStarted)
{
    juce::SharedResourcePointer<MySharedData> shared;
    ASSERT_NE (shared->autoUpdater, nullptr);
    EXPECT_FALSE (shared->autoUpdater->isThreadRunning());

    shared->autoUpdater.reset();
    EXPECT_FALSE (shared->getAutoUpdater().isThreadRunning()) << "made again when missing";
}
