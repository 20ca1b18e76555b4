/*
 * Checks SettingsFile against juce::PropertiesFile's XML form: a file the framework wrote reads
 * back with the framework's values and is saved again byte for byte, values holding markup come
 * back as text or as XML as the framework keeps them, and unreadable or oversized files give empty
 * settings and stay untouched until a change is saved. The later tests drive saves through a delay
 * run by the message loop, from several threads at once, while a save is held at the disk, and
 * from two objects on one file, where the last save keeps the other's changes. The second
 * constructor argument is the save delay in milliseconds, and a settings object with a pending
 * change saves it when destroyed. Each test deletes its file at the end.
 */
#include "core/SettingsFile.h"
#include "platform/CheckedXml.h"
#include "support/DiskSyncWatch.h"
#include "support/HostileXml.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    // One path for the single-file tests. Several tests delete it first, so nothing left over from
    // an earlier test is read.
    juce::File settingsFile()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("test.settings");
    }

    // The file's bytes, or an empty block if it cannot be read, so that it can be compared with
    // what was written before.
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    /** Every kind of value the program stores, and the characters JUCE's writer escapes. */
    juce::StringPairArray everyKindOfValue()
    {
        // Every C0 control character except NUL: the loop starts at 1 because a juce::String ends
        // at a NUL.
        juce::String controls;

        for (juce::juce_wchar c = 1; c < 0x20; ++c)
            controls += juce::String::charToString (c);

        // Keys are compared with their case (false), so "Upper And lower" keeps its spelling as a
        // key of its own.
        juce::StringPairArray values (false);
        values.set ("plain", "/opt/plug-ins;/usr/lib/vst3");
        values.set ("empty", "");
        values.set ("number", "3000");
        values.set ("markup characters", "a < b & c > \"d\" 'e'");
        values.set ("controls", controls + "end");
        values.set ("beyond ASCII", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbe")));
        // Values that parse as XML, which the framework stores as child elements of the value
        // rather than as text.
        values.set ("DEVICESETUP", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Out &amp; more\"><MIDIINPUT name=\"Pad\"/></DEVICESETUP>");
        values.set ("KNOWNPLUGINS", "<KNOWNPLUGINS><PLUGIN name=\"A\" format=\"VST3\"/><PLUGIN name=\"B\" format=\"VST3\"/></KNOWNPLUGINS>");
        // An unclosed tag does not parse, so it stays a text value.
        values.set ("not quite XML", "<DEVICESETUP deviceType=\"ALSA\"");
        values.set ("Upper And lower", "2");
        return values;
    }
} // namespace

// The framework writes the file, SettingsFile reads it and saves it, and the bytes must be as the
// framework left them.
TEST (SettingsFile, AFileTheFrameworksPropertiesFileWroteReadsBackAndIsWrittenAgainAsItWas)
{
    const auto file = settingsFile();
    const auto values = everyKindOfValue();

    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile written (file, options);

        for (int i = 0; i < values.size(); ++i)
            written.setValue (values.getAllKeys()[i], values.getAllValues()[i]);

        ASSERT_TRUE (written.save());
    }

    // Taken before SettingsFile opens the file, for the byte comparison at the end.
    const auto frameworksBytes = bytesOf (file);
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // The framework's own reading is the reference for every value, including the XML ones as it
    // gives them back.
    juce::PropertiesFile frameworksReading (file, options);

    {
        SettingsFile settings (file, 0);
        ASSERT_TRUE (settings.loadedOk());
        EXPECT_EQ (settings.getAllProperties(), frameworksReading.getAllProperties());

        // Text as it was; what the framework took for XML as it gives it back.
        for (int i = 0; i < values.size(); ++i)
        {
            const auto& key = values.getAllKeys()[i];

            // Only values that do not parse as XML must equal the text that was set. The XML ones
            // are held to the framework's reading by the comparison above.
            if (juce::parseXML (values.getAllValues()[i]) == nullptr)
            {
                EXPECT_EQ (settings.getValue (key), values.getAllValues()[i]) << key;
            }
        }

        ASSERT_NE (settings.getXmlValue ("DEVICESETUP"), nullptr);
        EXPECT_EQ (settings.getXmlValue ("DEVICESETUP")->getChildByName ("MIDIINPUT")->getStringAttribute ("name"), "Pad");
        // A plain text value has no XML form.
        EXPECT_EQ (settings.getXmlValue ("plain"), nullptr);

        // Saved again, byte for byte what the framework wrote.
        ASSERT_TRUE (settings.save());
    }

    // The save must reproduce the framework's file exactly, escapes and layout included.
    EXPECT_EQ (bytesOf (file), frameworksBytes);
    file.deleteFile();
}

// For each hostile markup text, a value is set and left to the destructor to save, then read back
// by a fresh object.
TEST (SettingsFile, ValuesFromOutsideAreSavedAsTextAndReadBackWhole)
{
    const auto file = settingsFile();

    for (const auto& markup : HostileXml::family ("PROPERTIES"))
    {
        {
            // Scoped so that the destructor saves the pending change. The assertion below checks
            // that a save is still due at that point.
            SettingsFile settings (file, -1);
            settings.setValue ("a", markup.text);
            settings.setValue ("b", "kept");
            ASSERT_TRUE (settings.needsToBeSaved()) << markup.what;
        }

        const SettingsFile reread (file, -1);
        ASSERT_TRUE (reread.loadedOk()) << markup.what;
        EXPECT_EQ (reread.getValue ("b"), "kept") << markup.what;

        // Content that is XML is kept as XML, as the framework keeps it.
        if (markup.isContent)
        {
            ASSERT_NE (reread.getXmlValue ("a"), nullptr) << markup.what;
            // Compared by the text inside, since the markup is written again in the writer's own
            // form.
            EXPECT_EQ (reread.getXmlValue ("a")->getAllSubText(), CheckedXml::parse (markup.text)->getAllSubText()) << markup.what;
        }
        else
        {
            EXPECT_EQ (reread.getValue ("a"), markup.text) << markup.what;
        }
    }

    file.deleteFile();
}

TEST (SettingsFile, ValuesOfMixedContentAndLongAttributesAreReadAndWrittenAgainAsTheyWere)
{
    // The reader keeps an XML value as text, written again in the single-line form. The
    // framework's writer reads a null pointer there at an element with children, or with
    // attributes past its wrap length, that follows a text: a family of such values, beside and
    // inside one another.
    const auto longText = juce::String::repeatedString ("x", 70);
    // 5 befores, 5 elements and 3 afters make 75 combinations. Each is added twice below, plainly
    // and nested inside a long-attributed element after a text, so there are 150 values.
    const juce::String befores[] { "", "t", "<![CDATA[s]]>", "<!-- c -->t", "t<e/>u" };
    const juce::String elements[] { "<b/>", "<b><c/></b>", "<b x=\"" + longText + "\" y=\"1\"/>",
                                    "<b x=\"" + longText + "\" y=\"1\"><c/></b>", "<b>u<c><d z=\"" + longText + "\" w=\"2\"/></c>v</b>" };
    const juce::String afters[] { "", "v", "<f><g/></f>" };

    juce::StringArray values;

    for (const auto& before : befores)
        for (const auto& element : elements)
            for (const auto& after : afters)
            {
                values.add ("<a>" + before + element + after + "</a>");
                // The second form puts the whole combination after the text "w" inside an element
                // whose attributes, 70 characters each, pass the wrap length.
                values.add ("<a q=\"" + longText + "\" r=\"" + longText + "\">w<z>" + before + element + after + "</z></a>");
            }

    const auto file = settingsFile();

    for (const auto& value : values)
    {
        // The value under test as child markup of "k", next to a plain attribute value under
        // "other".
        const auto text = "<PROPERTIES><VALUE name=\"k\">" + value + "</VALUE><VALUE name=\"other\" val=\"1\"/></PROPERTIES>";
        ASSERT_TRUE (file.replaceWithText (text));
        const auto expected = CheckedXml::parse (value);
        ASSERT_NE (expected, nullptr) << value;

        {
            SettingsFile settings (file, -1);
            ASSERT_TRUE (settings.loadedOk()) << value;
            EXPECT_EQ (settings.getValue ("other"), "1") << value;
            const auto read = settings.getXmlValue ("k");
            ASSERT_NE (read, nullptr) << value;
            // false: attribute order counts as well.
            EXPECT_TRUE (read->isEquivalentTo (expected.get(), false)) << value << "\nread as " << settings.getValue ("k");

            // A change is needed so that the destructor saves, which writes "k" again through the
            // writer.
            settings.setValue ("other", "2");
        }

        // After the save, "k" must still parse to the same tree.
        const SettingsFile saved (file, -1);
        ASSERT_TRUE (saved.loadedOk()) << value;
        EXPECT_EQ (saved.getValue ("other"), "2") << value;
        const auto savedValue = saved.getXmlValue ("k");
        ASSERT_NE (savedValue, nullptr) << value;
        EXPECT_TRUE (savedValue->isEquivalentTo (expected.get(), false)) << value << "\nsaved as " << saved.getValue ("k");
    }

    file.deleteFile();
}

TEST (SettingsFile, AValueWhoseFirstPartIsATextIsThatText)
{
    // As the framework's properties file takes it: the value's first child, written out.
    const auto file = settingsFile();
    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"k\">t &amp; u<b><c/></b></VALUE></PROPERTIES>"));

    const SettingsFile settings (file, -1);
    ASSERT_TRUE (settings.loadedOk());
    // The entity stays escaped because the text node is given back as markup, and the element that
    // follows it is not part of the value.
    EXPECT_EQ (settings.getValue ("k"), "t &amp; u");
    file.deleteFile();
}

TEST (SettingsFile, AFileItCannotReadGivesEmptySettingsAndStaysUntilTheNextSave)
{
    const auto file = settingsFile();
    // The string's UTF-8 bytes without a terminating NUL, exactly as they will be written to the
    // file.
    const auto text = [] (const juce::String& t) { return juce::MemoryBlock (t.toRawUTF8(), t.getNumBytesAsUTF8()); };

    // An unclosed root, a root of another name, and a character reference past the Unicode range.
    std::vector<juce::MemoryBlock> files { text ("<PROPERTIES><VALUE name=\"a\" val=\"1\"/>"), text ("<OTHER><VALUE name=\"a\" val=\"1\"/></OTHER>"),
                                           text ("<PROPERTIES><VALUE name=\"a\" val=\"&#x110000;\"/></PROPERTIES>") };

    for (const auto& markup : HostileXml::family ("PROPERTIES"))
        if (! markup.isContent)
            files.push_back (text (markup.text));

    // Larger than any settings file the program writes: not read at all.
    files.push_back (text ("<PROPERTIES><VALUE name=\"a\" val=\"" + juce::String::repeatedString ("x", (int) SettingsFile::maxBytes) + "\"/></PROPERTIES>"));

    for (const auto& bytes : files)
    {
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        {
            // No change is made, so the destructor has nothing to save. The check below confirms
            // that the file is left as it was.
            SettingsFile settings (file, 0);
            EXPECT_FALSE (settings.loadedOk());
            EXPECT_EQ (settings.getAllProperties().size(), 0);
        }

        EXPECT_EQ (bytesOf (file), bytes) << "nothing changed, so nothing was written";

        {
            // A change replaces the unreadable file with one that reads.
            SettingsFile settings (file, -1);
            settings.setValue ("b", "2");
        }

        const SettingsFile saved (file, -1);
        EXPECT_TRUE (saved.loadedOk());
        EXPECT_EQ (saved.getValue ("b"), "2");
    }

    file.deleteFile();
}

TEST (SettingsFile, AValueLargerThanAnySettingsFileReadIsLeftOutAndEveryOtherSettingIsSaved)
{
    // Written, such a file would be refused at the next start with every setting in it.
    const auto file = settingsFile();

    {
        SettingsFile settings (file, -1);
        // Saved first, so that the file holds an earlier "a" that the oversized value could
        // otherwise leave in place.
        settings.setValue ("a", "older");
    }

    {
        SettingsFile settings (file, -1);
        // maxBytes characters: with its markup, this value alone would make the file larger than
        // maxBytes.
        settings.setValue ("a", juce::String::repeatedString ("x", (int) SettingsFile::maxBytes));
        settings.setValue ("b", "saved");
        EXPECT_TRUE (settings.save());
        // Leaving the value out still counts as saved, so nothing remains pending.
        EXPECT_FALSE (settings.needsToBeSaved());
        EXPECT_LE (file.getSize(), SettingsFile::maxBytes);

        {
            const SettingsFile written (file, -1);
            EXPECT_TRUE (written.loadedOk());
            // The key is absent altogether, not held at its older value.
            EXPECT_FALSE (written.containsKey ("a"));
            EXPECT_EQ (written.getValue ("b"), "saved");
        }

        // An ordinary value for the same key afterwards is saved as usual.
        settings.setValue ("a", "newer");
        EXPECT_TRUE (settings.save());
    }

    EXPECT_EQ (SettingsFile (file, -1).getValue ("a"), "newer");
    file.deleteFile();
}

TEST (SettingsFile, AChangeIsSavedOnceTheDelayHasPassed)
{
    const auto file = settingsFile();
    // Deleted first so that the file's absence below shows nothing was written before the delay.
    file.deleteFile();

    SettingsFile settings (file, 50);
    settings.setValue ("a", "1");
    EXPECT_TRUE (settings.needsToBeSaved());
    EXPECT_FALSE (file.exists());

    // The delayed save runs from the message loop, so the loop must be pumped here.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! settings.needsToBeSaved(); }));
    EXPECT_EQ (SettingsFile (file, -1).getValue ("a"), "1");
    file.deleteFile();
}

TEST (SettingsFile, SettingsMadeChangedAndDroppedOnHostThreadsKeepTheLastChangeAndSaveNothingOnceGone)
{
    // Hosts make and delete processors, and with them the shared settings, on threads of their
    // own while the message thread runs the delayed saves.
    constexpr int hostThreads = 4, rounds = 300, delayMilliseconds = 1;
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("host settings");
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());

    const auto fileOf = [&] (int host) { return folder.getChildFile ("host" + juce::String (host) + ".settings"); };
    std::atomic<int> finished { 0 };
    std::vector<std::thread> hosts;

    for (int host = 0; host < hostThreads; ++host)
    {
        hosts.emplace_back ([&, host] {
            for (int round = 0; round < rounds; ++round)
            {
                auto settings = std::make_unique<SettingsFile> (fileOf (host), delayMilliseconds);
                settings->setValue ("round", round);
                settings->setValue ("host", host);

                // Dropped at a different moment around the delay in each round: before, while and
                // after the message thread saves. Which comes first is that thread's business.
                const auto dropAt = juce::Time::getMillisecondCounterHiRes() + (round % 24) * delayMilliseconds * 0.5;

                while (juce::Time::getMillisecondCounterHiRes() < dropAt)
                    std::this_thread::yield();

                // Destroying the settings here races the delayed save that the message loop runs.
                settings.reset();
            }

            ++finished;
        });
    }

    // The delayed saves run only while this thread pumps messages, so it keeps pumping until every
    // host thread is done or 120 s have passed.
    const auto allFinished = pumpMessagesUntil ([&] { return finished.load() == hostThreads; }, 120000);

    // Joined before the assertion: an ASSERT returns early, and destroying a joinable std::thread
    // calls std::terminate.
    for (auto& host : hosts)
        host.join();

    ASSERT_TRUE (allFinished);

    for (int host = 0; host < hostThreads; ++host)
    {
        const SettingsFile saved (fileOf (host), -1);
        EXPECT_TRUE (saved.loadedOk()) << host;
        // The last round is rounds - 1 = 299, so that value must survive every drop.
        EXPECT_EQ (saved.getIntValue ("round", -1), rounds - 1) << host;
        EXPECT_EQ (saved.getIntValue ("host", -1), host) << host;
    }

    // Settings that are gone save nothing more: no file comes back once removed.
    ASSERT_TRUE (folder.deleteRecursively());
    // A save still queued from a destroyed settings object would create the folder again during
    // this time.
    pumpMessagesFor (100);
    EXPECT_FALSE (folder.exists());
}

TEST (SettingsFile, ValuesAreReadAndChangedWhileASaveWaitsForTheDiskAndAChangeThenIsStillToBeSaved)
{
    // A host thread reads and sets values while another thread's save waits for the disk; the
    // watch holds that save in its sync until the host thread is through, or a bound has passed.
    const auto file = settingsFile();
    file.deleteFile();
    SettingsFile settings (file, -1);
    settings.setValue ("a", "1");

    // The watch stops the save whose file has this name at its disk sync until release(), or until
    // its bound has passed.
    DiskSyncWatch syncs;
    syncs.hold (file.getFileName());
    std::atomic<bool> saved { false };
    std::thread saver ([&] { saved = settings.save(); });
    // Ensures that the save is really waiting at the disk before the host thread starts.
    ASSERT_TRUE (syncs.waitUntilHeld()) << "the save reached the disk";

    std::atomic<bool> hostDone { false };
    juce::String read;
    std::thread host ([&] {
        read = settings.getValue ("a");
        settings.setValue ("b", "2");
        hostDone = true;
    });

    // True only if the host thread got through while the save was still held, so reading and
    // setting did not wait for the disk.
    const auto doneDuringTheSave = pumpMessagesUntil ([&] { return hostDone.load(); });
    syncs.release();
    host.join();
    saver.join();

    EXPECT_TRUE (doneDuringTheSave) << "the host thread waited for the disk";
    EXPECT_EQ (read, "1");
    EXPECT_TRUE (saved.load());
    // "b" was set after the save took its values, so the save must not clear the pending flag.
    EXPECT_TRUE (settings.needsToBeSaved()) << "the change made during the save is not on the disk yet";

    {
        const SettingsFile onDisk (file, -1);
        EXPECT_EQ (onDisk.getValue ("a"), "1");
        EXPECT_FALSE (onDisk.containsKey ("b"));
    }

    // The pending change from the host thread is written now.
    ASSERT_TRUE (settings.saveIfNeeded());
    EXPECT_FALSE (settings.needsToBeSaved());
    EXPECT_EQ (SettingsFile (file, -1).getValue ("b"), "2");
    file.deleteFile();
}

TEST (SettingsFile, ChangesAndSavesFromSeveralThreadsLeaveTheLastChangeOnTheDisk)
{
    // In each round several threads change a value of their own and a shared one, and save at
    // once: whichever save lands last, once every save has returned the file holds every change
    // of the round, and nothing is left to save.
    constexpr int threads = 4, rounds = 60;
    const auto file = settingsFile();
    file.deleteFile();

    {
        SettingsFile settings (file, -1);
        std::atomic<int> failedSaves { 0 };

        for (int round = 0; round < rounds; ++round)
        {
            std::vector<std::thread> workers;

            for (int t = 0; t < threads; ++t)
            {
                workers.emplace_back ([&, t] {
                    // Each thread's own key ends at the round number, and "shared" takes whichever
                    // thread set it last.
                    settings.setValue ("thread" + juce::String (t), round);
                    settings.setValue ("shared", juce::String (t) + " in round " + juce::String (round));

                    if (! settings.save())
                        ++failedSaves;
                });
            }

            for (auto& worker : workers)
                worker.join();

            // After every save has returned, the disk must match memory whatever order the saves
            // landed in.
            SettingsFile onDisk (file, -1);
            ASSERT_EQ (onDisk.getAllProperties(), settings.getAllProperties()) << "round " << round;
            ASSERT_FALSE (settings.needsToBeSaved()) << "round " << round;
        }

        EXPECT_EQ (failedSaves.load(), 0);
    }

    const SettingsFile onDisk (file, -1);

    // Each thread's key ends at the last round, 59.
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ (onDisk.getIntValue ("thread" + juce::String (t), -1), rounds - 1) << t;

    file.deleteFile();
}

TEST (SettingsFile, TwoProgramsOnOneFileKeepWhatEitherChangedAndOfAValueBothChangedTheLastSaves)
{
    // Two programs on one HOME read the file, each changes it, and each saves, in either order.
    // A change: "key=value", or "-key" for a removal.
    struct Case
    {
        const char* what;
        juce::StringArray first, second;
        // Space-separated "key=value" pairs sorted by key, in the form onDisk returns.
        const char *firstSavesLast, *secondSavesLast; // the file's values, sorted
    };

    // A value of maxBytes characters, which a save leaves out, as the oversized-value test shows.
    const auto huge = juce::String::repeatedString ("x", (int) SettingsFile::maxBytes);

    const Case cases[] {
        { "each adds one", { "a=1" }, { "b=2" }, "a=1 b=2 kept=0 mine=0 theirs=0", "a=1 b=2 kept=0 mine=0 theirs=0" },
        { "each changes another", { "mine=1" }, { "theirs=2" }, "kept=0 mine=1 theirs=2", "kept=0 mine=1 theirs=2" },
        { "both change one", { "mine=1" }, { "mine=2" }, "kept=0 mine=1 theirs=0", "kept=0 mine=2 theirs=0" },
        { "one removes one", { "-mine" }, {}, "kept=0 theirs=0", "kept=0 theirs=0" },
        { "one removes what the other changes", { "-mine" }, { "mine=2" }, "kept=0 theirs=0", "kept=0 mine=2 theirs=0" },
        { "each removes another", { "-mine" }, { "-theirs", "b=2" }, "b=2 kept=0", "b=2 kept=0" },
        { "one sets a value its reader refuses", { "mine=" + huge }, { "theirs=2" }, "kept=0 theirs=2", "kept=0 theirs=2" },
        { "one changes one twice, back as read", { "mine=1", "mine=0" }, { "mine=2" }, "kept=0 mine=2 theirs=0", "kept=0 mine=2 theirs=0" },
    };

    const auto file = settingsFile();

    // A leading "-" removes the key. Otherwise the text is split at the first "=", so a value may
    // itself contain "=".
    const auto change = [] (SettingsFile& settings, const juce::StringArray& changes) {
        for (const auto& c : changes)
        {
            if (c.startsWithChar ('-'))
                settings.removeValue (c.substring (1));
            else
                settings.setValue (c.upToFirstOccurrenceOf ("=", false, false), c.fromFirstOccurrenceOf ("=", false, false));
        }
    };

    const auto onDisk = [&file] {
        SettingsFile stored (file, -1);
        const auto& values = stored.getAllProperties();
        juce::StringArray pairs;

        for (int i = 0; i < values.size(); ++i)
            pairs.add (values.getAllKeys()[i] + "=" + values.getAllValues()[i]);

        // Sorted with case, so the comparison does not depend on the order in which keys are
        // stored.
        pairs.sort (false);
        return pairs.joinIntoString (" ");
    };

    for (const auto& c : cases)
        for (const auto firstLast : { false, true })
        {
            file.deleteFile();

            {
                // The shared starting file, with "kept", "mine" and "theirs" all at "0", saved by
                // the destructor.
                SettingsFile stored (file, -1);

                for (const auto* key : { "kept", "mine", "theirs" })
                    stored.setValue (key, "0");
            }

            {
                // Both objects are built before either one changes anything, so each reads the
                // same stored file.
                SettingsFile first (file, -1), second (file, -1);
                change (first, c.first);
                change (second, c.second);

                // firstLast chooses the save order: when it is true, the second program saves
                // first and the first program saves last.
                auto& earlier = firstLast ? second : first;
                auto& later = firstLast ? first : second;
                EXPECT_TRUE (earlier.save()) << c.what;
                EXPECT_TRUE (later.save()) << c.what;
            }

            EXPECT_EQ (onDisk(), juce::String (firstLast ? c.firstSavesLast : c.secondSavesLast)) << c.what << (firstLast ? ", the first saved last" : ", the second saved last");
        }

    file.deleteFile();
}
