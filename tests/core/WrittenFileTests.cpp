#include "core/HostStateTesting.h"
#include "core/PresetFile.h"
#include "core/SettingsFile.h"
#include "core/ValueTreeFile.h"
#include "platform/CheckedXml.h"
#include "support/DesktopNotices.h"
#include "support/HostileXml.h"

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
        // kilobytes; one larger than any read is not written, as its own tests show.)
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

// A host saves whatever it is given; a state too large to be read back is told of when it is
// saved, not when the project is opened again.
TEST_F (HostStateTest, AStateLargerThanAnyStateReadIsToldOnceWhenItIsSaved)
{
    StatefulInstrument source;
    source.setMeta ("comments", juce::String::repeatedString ("x", InternalPlugin::maxStateBytes));
    markNotices();
    stateOf (source);
    stateOf (source);

    EXPECT_TRUE (pumpMessagesUntil ([] { return ! noticesShownSinceMark().isEmpty(); }));
    pumpMessagesFor (50);
    EXPECT_EQ (noticesShownSinceMark().joinIntoString ("\n"),
               "The state of VW Padmira is larger than the largest state read back: a host that saves it cannot restore it");
}
