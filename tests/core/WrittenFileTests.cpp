#include "core/HostStateTesting.h"
#include "core/PresetFile.h"
#include "core/SettingsFile.h"
#include "core/ValueTreeFile.h"
#include "platform/CheckedXml.h"
#include "platform/CheckedXmlWriter.h"
#include "support/DesktopNotices.h"
#include "support/HostileXml.h"

#include <functional>

namespace
{
    using Result = InternalPlugin::StateResult;

    /** Text whose bytes the framework took as they came (a file's name on Linux is bytes), and
        what it is once written: each ill-formed sequence one replacement character. */
    struct OutsideText
    {
        const char* what;
        const char* bytes;
        const char* written;
    };

    const OutsideText outsideTexts[] {
        { "a high surrogate", "a\xed\xa0\x80z", "a\xef\xbf\xbdz" },
        { "a low surrogate", "a\xed\xbf\xbfz", "a\xef\xbf\xbdz" },
        { "a code point beyond Unicode in five bytes", "a\xf8\x88\x80\x80\x80z", "a\xef\xbf\xbdz" },
        { "a code point beyond Unicode in four bytes", "a\xf4\x90\x80\x80z", "a\xef\xbf\xbdz" },
        { "a stray continuation byte", "a\x80z", "a\xef\xbf\xbdz" },
        { "a sequence cut short", "a\xe2\x82z", "a\xef\xbf\xbdz" },
        { "a surrogate between characters beyond ASCII", "\xc3\xa9\xed\xa0\x80\xf0\x9f\x98\x80", "\xc3\xa9\xef\xbf\xbd\xf0\x9f\x98\x80" },
        { "well-formed text", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80" },
    };

    juce::String fromBytes (const char* bytes)
    {
        return juce::String (juce::CharPointer_UTF8 (bytes));
    }

    juce::File fileNamed (const char* name)
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (name);
    }

    struct WrittenValue
    {
        juce::String what, text, expected;
        bool isXml = false; // a settings value that is XML is kept as XML, not as its text
    };

    /** The texts above, and the markup that broke the framework's parser, as values. */
    std::vector<WrittenValue> rows()
    {
        std::vector<WrittenValue> all;

        for (const auto& c : outsideTexts)
            all.push_back ({ c.what, fromBytes (c.bytes), fromBytes (c.written) });

        for (const auto& markup : HostileXml::family ("DEVICESETUP"))
            all.push_back ({ markup.what, markup.text, markup.text, markup.isContent });

        return all;
    }
} // namespace

// Every file the program writes is read back by the reader it is read with: text the reader
// would refuse reaches no writer, and never makes the rest of its file unreadable. A name that
// no XML may hold (a property named by a web reply's key, say) is left out of an XML file; a
// binary file holds it, with its text mended as any other.
TEST_F (HostStateTest, TextNoReaderTakesIsWrittenInEveryFileSoThatTheFileReadsBack)
{
    for (const auto& row : rows())
    {
        SCOPED_TRACE (row.what);
        const auto& text = row.text;
        const auto& expected = row.expected;
        const juce::Identifier outsideName (text), keyName ("1st key");

        // The host state, restored into a new instance.
        {
            SCOPED_TRACE ("host state");
            StatefulInstrument source;
            source.setValues ({ 4.0f, -3.5f, -9.25f });
            source.setMeta ("name", text);
            source.setMeta ("comments", text);
            source.setMeta (outsideName, "named from outside");
            source.setMeta (keyName, "named by a key");
            markNotices();
            const auto state = stateOf (source);
            stateOf (source);

            // Told once, however often the host saves.
            const juce::String leftOut ("Details whose names no file can hold are left out of what VW Padmira saves");
            EXPECT_TRUE (pumpMessagesUntil ([] { return ! noticesShownSinceMark().isEmpty(); }));
            pumpMessagesFor (50);
            EXPECT_EQ (noticesShownSinceMark().joinIntoString ("\n"), leftOut);

            StatefulInstrument target;
            EXPECT_EQ (target.applyStateInformation (state.getData(), (int) state.getSize()), Result::restoring);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! target.isLoading(); }));
            EXPECT_NEAR (target.getValues()[1], -3.5f, 1e-5f);
            EXPECT_EQ (target.getMeta ("name").toString(), expected);
            EXPECT_EQ (target.getMeta ("comments").toString(), expected);
        }

        // A preset file.
        {
            SCOPED_TRACE ("preset file");
            const auto file = fileNamed ("outside.fx");
            juce::ValueTree preset (PresetFile::rootType);
            preset.setProperty (PresetFile::nameKey, text, nullptr);
            preset.setProperty (outsideName, "named from outside", nullptr);
            preset.setProperty (keyName, "named by a key", nullptr);
            preset.appendChild (juce::ValueTree (PresetFile::assetType).setProperty ("title", text, nullptr), nullptr);
            EXPECT_TRUE (PresetFile::write (file, preset));

            const auto read = PresetFile::read (file);
            EXPECT_NE (read, nullptr);

            if (read != nullptr)
            {
                EXPECT_EQ (read->getStringAttribute (PresetFile::nameKey), expected);
                EXPECT_EQ (read->getChildByName (PresetFile::assetType)->getStringAttribute ("title"), expected);
            }
        }

        // The settings file: a value, a key and an XML value. (A settings file holds a few
        // kilobytes; a value larger than any read is left out of it, as its own tests show.)
        if (text.getNumBytesAsUTF8() < 100'000)
        {
            SCOPED_TRACE ("settings file");
            const auto file = fileNamed ("outside.settings");

            {
                SettingsFile settings (file, -1);
                settings.setValue ("text", text);
                settings.setValue (text, "keyed");
                settings.setValue ("other", "kept");
                juce::XmlElement device ("DEVICESETUP");
                device.setAttribute ("audioOutputDeviceName", text);
                settings.setValue ("DEVICESETUP", &device);
            }

            const SettingsFile settings (file, -1);
            EXPECT_TRUE (settings.loadedOk());

            if (const auto value = settings.getXmlValue ("text"); row.isXml)
            {
                EXPECT_TRUE (value != nullptr && value->getAllSubText() == CheckedXml::parse (text)->getAllSubText()) << settings.getValue ("text");
            }
            else
            {
                EXPECT_EQ (settings.getValue ("text"), expected);
            }

            EXPECT_EQ (settings.getValue (expected), "keyed");
            EXPECT_EQ (settings.getValue ("other"), "kept");
            const auto device = settings.getXmlValue ("DEVICESETUP");
            EXPECT_NE (device, nullptr) << settings.getValue ("DEVICESETUP");

            if (device != nullptr)
            {
                EXPECT_EQ (device->getStringAttribute ("audioOutputDeviceName"), expected);
            }
        }

        // A binary value-tree file: the library's, the user data, a MIDI map.
        {
            SCOPED_TRACE ("binary value-tree file");
            const auto file = fileNamed ("outside.bin");
            juce::ValueTree tree ("Library");
            tree.setProperty ("name", text, nullptr);
            tree.setProperty (outsideName, text, nullptr);
            tree.setProperty ("list", juce::Array<juce::var> { text, 7 }, nullptr);
            tree.appendChild (juce::ValueTree (outsideName).setProperty ("title", text, nullptr), nullptr);
            EXPECT_TRUE (ValueTreeFile::write (file, tree, ValueTreeFile::smallFile, ValueTreeFile::Excess::refuse));

            const auto read = ValueTreeFile::read (file);
            EXPECT_EQ (read.status, ValueTreeFile::Status::read);

            if (read.status == ValueTreeFile::Status::read)
            {
                EXPECT_EQ (read.tree["name"].toString(), expected);
                EXPECT_EQ (read.tree[juce::Identifier (expected)].toString(), expected);
                EXPECT_EQ (read.tree["list"], juce::var (juce::Array<juce::var> { expected, 7 }));
                EXPECT_EQ (read.tree.getChild (0).getType().toString(), expected);
                EXPECT_EQ (read.tree.getChild (0)["title"].toString(), expected);
            }
        }
    }
}

namespace
{
    /** Adds count of something a reader bounds to a tree: attributes, names, nodes, levels or
        bytes. Names and nodes are made with the prefix, so that two parts never share them. */
    using Part = std::function<void (juce::ValueTree&, juce::int64 count, const juce::String& prefix)>;

    const Part attributes = [] (juce::ValueTree& t, juce::int64 count, const juce::String& prefix) {
        for (int i = 0; i < count; ++i)
            t.setProperty (prefix + juce::String (i), i, nullptr);
    };

    const Part names = [] (juce::ValueTree& t, juce::int64 count, const juce::String& prefix) {
        for (int i = 0; i < count; i += 200)
        {
            juce::ValueTree child (prefix + "part" + juce::String (i));
            attributes (child, juce::jmin ((juce::int64) 200, count - i - 1), prefix + juce::String (i) + "n");
            t.appendChild (child, nullptr);
        }
    };

    const Part nodes = [] (juce::ValueTree& t, juce::int64 count, const juce::String& prefix) {
        for (int i = 0; i < count; ++i)
            t.appendChild (juce::ValueTree (prefix), nullptr);
    };

    const Part levels = [] (juce::ValueTree& t, juce::int64 count, const juce::String& prefix) {
        auto level = t;

        for (int i = 0; i < count; ++i)
        {
            juce::ValueTree below (prefix);
            level.appendChild (below, nullptr);
            level = below;
        }
    };

    const Part bytes = [] (juce::ValueTree& t, juce::int64 count, const juce::String&) {
        t.setProperty ("comments", juce::String::repeatedString ("x", (int) count), nullptr);
    };

    /** A part that takes a whole document just past one of its reader's bounds, given the
        largest file of the writer's kind. */
    struct PastABound
    {
        const char* what;
        Part part;
        std::function<juce::int64 (juce::int64 maxBytes)> count;
    };

    const PastABound pastEachBound[] {
        { "attributes on one element", attributes, [] (juce::int64) { return CheckedXml::maxAttributesPerElement + 1; } },
        { "names in one document", names, [] (juce::int64) { return CheckedXml::maxNamesPerDocument + 1; } },
        { "nodes in one document", nodes, [] (juce::int64) { return CheckedXml::maxNodesPerDocument + 1; } },
        { "levels", levels, [] (juce::int64) { return CheckedXml::maxDepth + 1; } },
        { "bytes", bytes, [] (juce::int64 maxBytes) { return maxBytes; } },
    };

    /** Where a part of a host state lies: among the preset's metadata (its properties, or its
        asset, the one child the metadata has), or in the sound. */
    enum class Place
    {
        metadata,
        asset,
        sound
    };

    /** The instrument with its whole metadata and its own state within the test's reach. */
    struct MetaInstrument : public StatefulInstrument
    {
        /** Metadata named "Bass" with the part, or the part in the sound: given whole, as a
            preset's load gives it, since the processor copies its metadata at every change. */
        void setPart (const PastABound& row, Place place)
        {
            juce::ValueTree withPart (metaTree.getType());

            if (place == Place::metadata)
                row.part (withPart, row.count (maxStateBytes), "meta");
            else if (place == Place::asset)
                withPart.appendChild (partOf (row, PresetFile::assetType), nullptr);
            else
                soundPart = partOf (row, "Extra");

            const juce::ScopedLock sl (stateLock);
            metaTree = withPart;
            metaTree.setProperty ("name", "Bass", nullptr);
            metaTree.setProperty ("pack", "Keys", nullptr);
        }

        void saveExtraState (juce::ValueTree state) override
        {
            StatefulInstrument::saveExtraState (state);

            if (soundPart.isValid())
                state.appendChild (soundPart.createCopy(), nullptr);
        }

        static juce::ValueTree partOf (const PastABound& row, const juce::Identifier& type)
        {
            juce::ValueTree part (type);
            row.part (part, row.count (maxStateBytes), type.toString());
            return part;
        }

        juce::ValueTree soundPart;
    };

    /** The notice shown since the mark, waiting for it with a bound. */
    juce::String noticeShown()
    {
        pumpMessagesUntil ([] { return ! noticesShownSinceMark().isEmpty(); });
        pumpMessagesFor (50);
        return noticesShownSinceMark().joinIntoString ("\n");
    }

    /** XML values, each within the reader's bounds, that take a settings file past one. */
    struct SettingsPastABound
    {
        const char* what;
        Part part;
        juce::int64 countPerValue;
        int values;
    };

    const SettingsPastABound settingsPastEachBound[] {
        // A settings value's own element holds two attributes and one child.
        { "names in one document", names, CheckedXml::maxNamesPerDocument / 2 + 100, 2 },
        { "nodes in one document", nodes, CheckedXml::maxNodesPerDocument / 2 + 100, 2 },
        { "levels", levels, CheckedXml::maxDepth - 2, 1 },
        { "bytes", bytes, SettingsFile::maxBytes, 1 },
    };
} // namespace

// A host saves whatever it is given; a state too large to be read back is told of when it is
// saved, not when the project is opened again.
TEST_F (HostStateTest, AStateLargerThanAnyStateReadIsToldOnceWhenItIsSaved)
{
    MetaInstrument source;
    source.setPart (pastEachBound[4], Place::sound);
    ASSERT_STREQ (pastEachBound[4].what, "bytes");
    markNotices();
    stateOf (source);
    stateOf (source);

    EXPECT_EQ (noticeShown(), "The state of VW Padmira is larger than the largest state read back: a host that saves it cannot restore it");
}

// A state always reads back: what of the preset's metadata would take it past a bound of its
// reader is left out, the user is told once, and the sound and the name are kept.
TEST_F (HostStateTest, MetadataPastABoundOfTheStatesReaderIsLeftOutAndTheStateReadsBack)
{
    for (const auto place : { Place::metadata, Place::asset })
    {
        for (const auto& row : pastEachBound)
        {
            // Properties hold attributes and bytes only.
            if (place == Place::metadata && juce::String (row.what) != "attributes on one element" && juce::String (row.what) != "bytes")
                continue;

            SCOPED_TRACE (juce::String (row.what) + (place == Place::asset ? ", in the asset" : ", in the properties"));
            MetaInstrument source;
            source.setValues ({ 1.5f, -2.0f, 3.25f });
            source.setPart (row, place);
            markNotices();
            const auto state = stateOf (source);
            stateOf (source);

            EXPECT_EQ (noticeShown(), "Details of the preset that a host state cannot hold are left out of what VW Padmira saves; its sound and name are kept");

            StatefulInstrument restored;
            EXPECT_EQ (restored.applyStateInformation (state.getData(), (int) state.getSize()), Result::restoring);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! restored.isLoading(); }));
            EXPECT_TRUE (valuesAre (restored.getValues(), { 1.5f, -2.0f, 3.25f }));
            EXPECT_EQ (restored.getMeta ("name").toString(), "Bass");
            EXPECT_EQ (restored.getMeta ("pack").toString(), "Keys") << "what fits is kept";
        }
    }
}

// A writer checks what it wrote with every rule of its reader: what the reader would refuse is
// never written over a file that reads, and the user is told.
TEST_F (HostStateTest, WhatTheReaderWouldRefuseIsNotSavedOverTheFileBeforeAndIsTold)
{
    for (const auto& row : pastEachBound)
    {
        SCOPED_TRACE (row.what);

        {
            SCOPED_TRACE ("preset file");
            const auto file = fileNamed ("past.fx");
            juce::ValueTree preset (PresetFile::rootType);
            preset.setProperty (PresetFile::nameKey, "Bass", nullptr);
            ASSERT_TRUE (PresetFile::write (file, preset));
            const auto before = file.loadFileAsString();

            row.part (preset, row.count (PresetFile::maxBytesFromOutside), "preset");
            const auto written = PresetFile::write (file, preset);
            EXPECT_FALSE (written);
            EXPECT_TRUE (written.tooLarge || written.beyondReader);
            EXPECT_EQ (file.loadFileAsString(), before);
            EXPECT_NE (PresetFile::read (file), nullptr);
        }

        {
            SCOPED_TRACE ("host state, the part in the sound");
            MetaInstrument source;
            source.setPart (row, Place::sound);
            markNotices();
            stateOf (source);
            const juce::String tooLarge ("The state of VW Padmira is larger than the largest state read back: a host that saves it cannot restore it"),
                beyond ("The state of VW Padmira holds more than any state read back: a host that saves it cannot restore it");
            EXPECT_EQ (noticeShown(), juce::String (row.what) == "bytes" ? tooLarge : beyond);
        }
    }

    // One value its reader would refuse leaves out that value alone (told once), never every
    // other setting, at this save or a later one.
    for (const auto& row : settingsPastEachBound)
    {
        SCOPED_TRACE (row.what);
        SCOPED_TRACE ("settings file");
        const auto file = fileNamed ("past.settings");
        file.deleteFile();
        SettingsFile settings (file, -1);
        settings.setValue ("lastPreset", "Bass");
        // Keys are told apart by case: a setting whose key differs only so is no refused value.
        settings.setValue ("PAST0", "kept");
        ASSERT_TRUE (settings.save());

        for (int v = 0; v < row.values; ++v)
        {
            juce::ValueTree value ("VALUE_XML");
            row.part (value, row.countPerValue, "v" + juce::String (v));
            int leftOut = 0;
            settings.setValue ("past" + juce::String (v), CheckedXmlWriter::fromTree (value, leftOut).get());
            ASSERT_NE (settings.getXmlValue ("past" + juce::String (v)), nullptr) << "the value itself reads";
        }

        settings.setValue ("lastPack", "Keys");
        markNotices();
        EXPECT_TRUE (settings.save());
        EXPECT_FALSE (settings.needsToBeSaved());

        {
            const SettingsFile written (file, -1);
            EXPECT_TRUE (written.loadedOk());
            EXPECT_EQ (written.getValue ("lastPreset"), "Bass");
            EXPECT_EQ (written.getValue ("lastPack"), "Keys");
            EXPECT_EQ (written.getValue ("PAST0"), "kept");

            // The largest of the values that only together pass a bound; with one value, that one.
            EXPECT_FALSE (written.containsKey ("past0"));

            for (int v = 1; v < row.values; ++v)
                EXPECT_NE (written.getXmlValue ("past" + juce::String (v)), nullptr);
        }

        EXPECT_EQ (noticeShown(), "Not saved, as the reader of past.settings would refuse it; every other setting is saved: past0");

        // Told once while it stays; a later change is saved.
        markNotices();
        settings.setValue ("lastPreset", "Lead");
        EXPECT_TRUE (settings.save());
        pumpMessagesFor (50);
        EXPECT_TRUE (noticesShownSinceMark().isEmpty());
        EXPECT_EQ (SettingsFile (file, -1).getValue ("lastPreset"), "Lead");

        for (int v = 0; v < row.values; ++v)
            settings.setValue ("past" + juce::String (v), "small");

        EXPECT_TRUE (settings.save());
        EXPECT_EQ (SettingsFile (file, -1).getValue ("past0"), "small");
    }

    // The plug-in list's elements have the framework's few attributes and names and two levels:
    // only its size can pass its reader's bounds.
    {
        SCOPED_TRACE ("plug-in list");
        MetaInstrument owner;
        auto& plugins = owner.getSharedData().getKnownPlugins();
        const auto file = MySharedData::pluginListFile();
        juce::PluginDescription description;
        description.pluginFormatName = "VST3";
        description.name = description.fileOrIdentifier = "First";
        plugins.addType (description);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return file.loadFileAsString().contains ("First"); }));
        const auto before = file.loadFileAsString();

        markNotices();
        description.fileOrIdentifier = "Second";
        description.name = juce::String::repeatedString ("x", (int) MySharedData::maxPluginListBytes);
        plugins.addType (description);
        EXPECT_EQ (noticeShown(), "Not saved, as its reader would refuse it; the file saved before is kept: plugins_nonNative.xml");
        EXPECT_EQ (file.loadFileAsString(), before);
    }
}
