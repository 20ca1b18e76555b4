#include "core/HostStateTesting.h"
#include "core/MySharedData.h"
#include "core/PresetTesting.h"
#include "core/SettingsFile.h"
#include "platform/CheckedXml.h"
#include "platform/CheckedXmlWriter.h"
#include "platform/OutsideNames.h"
#include "platform/StringPoolLookup.h"
#include "support/DocumentOfNames.h"
#include "support/Fixtures.h"
#include "web/JsonToJuceReader.h"

#include <memory>
#include <string>
#include <vector>

// The bound on the names that outside documents bring holds for the whole process, so these
// tests have a program of their own. Each test uses the bound up itself, whatever ran before.

namespace
{
    /** A reply of a list of objects, within a reply's own bounds, whose members are named the
        prefix and a number each. */
    juce::String replyOfNames (const std::string& prefix, int count)
    {
        std::string text ("[{");

        for (int i = 0; i < count; ++i)
        {
            if (i > 0)
                text += i % 100 == 0 ? "},{" : ",";

            text += "\"" + prefix + std::to_string (i) + "\":" + std::to_string (i);
        }

        return juce::String::fromUTF8 ((text + "}]").c_str());
    }

    /** Names no test has used: each call gives another prefix. */
    std::string freshPrefix()
    {
        static int next = 0;
        return "outside" + std::to_string (next++) + "n";
    }

    /** Reads outside documents of new names and holds them, until one is read with names left
        out; none if none was. */
    std::vector<std::unique_ptr<juce::XmlElement>> useUpTheBound()
    {
        std::vector<std::unique_ptr<juce::XmlElement>> held;

        for (int d = 0; d < 2 * CheckedXml::maxNamesPerProcess / 4000 + 2; ++d)
        {
            auto xml = CheckedXml::parse (documentOfNames (freshPrefix(), 4000));

            if (xml == nullptr)
                return {};

            const auto cut = xml->getNumChildElements() < 4000;
            held.push_back (std::move (xml));

            if (cut)
                return held;
        }

        return {};
    }

    /** A plug-in list as the framework writes it, every field of a description set, with a
        file that failed its scan: the text only, so that nothing holds its names. */
    juce::String pluginListText()
    {
        juce::PluginDescription plugin;
        plugin.name = "Lead Synth";
        plugin.descriptiveName = "Lead Synth (stereo)";
        plugin.pluginFormatName = "VST3";
        plugin.category = "Instrument|Synth";
        plugin.manufacturerName = "Varnwell";
        plugin.version = "1.2.3";
        plugin.fileOrIdentifier = "/usr/lib/vst3/Lead Synth.vst3";
        plugin.lastFileModTime = juce::Time (1700000000000);
        plugin.lastInfoUpdateTime = juce::Time (1700000001000);
        plugin.deprecatedUid = 0x1234;
        plugin.uniqueId = 0x5678;
        plugin.isInstrument = true;
        plugin.numInputChannels = 2;
        plugin.numOutputChannels = 2;
        plugin.hasSharedContainer = true;
        plugin.hasARAExtension = true;

        juce::KnownPluginList plugins;
        plugins.addType (plugin);
        plugins.addToBlacklist ("/usr/lib/vst3/Crashed.vst3");
        return CheckedXmlWriter::toString (*plugins.createXml(), {});
    }

    /** A device set-up as the audio device manager writes it, with the MIDI output the program
        adds. */
    std::unique_ptr<juce::XmlElement> deviceSetup()
    {
        auto setup = std::make_unique<juce::XmlElement> (MySharedData::deviceSetupKey);
        setup->setAttribute ("deviceType", "ALSA");
        setup->setAttribute ("audioOutputDeviceName", "Out");
        setup->setAttribute ("audioInputDeviceName", "In");
        setup->setAttribute ("audioDeviceRate", 48000.0);
        setup->setAttribute ("audioDeviceBufferSize", 256);
        setup->setAttribute ("audioDeviceInChans", "11");
        setup->setAttribute ("audioDeviceOutChans", "11");
        auto* input = setup->createNewChildElement ("MIDIINPUT");
        input->setAttribute ("name", "Launchpad X");
        input->setAttribute ("identifier", "hw:1,0,0");
        setup->setAttribute (MySharedData::midiOutputAttribute, "hw:1,0,1");
        return setup;
    }
} // namespace

using OwnFilesTest = PresetTest;

TEST_F (OwnFilesTest, TheProgramsOwnFilesStillReadOnceOutsideDocumentsHaveUsedUpTheNames)
{
    processor->setScale (1453, 50);
    processor->metaTree = meta ({ { "name", "Bass" } });
    ASSERT_TRUE (processor->savePreset());

    juce::MemoryBlock state;
    processor->getStateInformation (state);

    const auto settingsFile = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Padmira.settings");

    {
        SettingsFile settings (settingsFile, -1);
        settings.setValue ("lastPreset", "Bass");
        settings.setValue (MySharedData::deviceSetupKey, deviceSetup().get());
        ASSERT_TRUE (settings.save());
    }

    // Nothing of the program that wrote them is left while outside documents use the names up.
    processor = nullptr;
    ASSERT_EQ (MySharedData::countLiveObjects(), 0);
    const auto held = useUpTheBound();
    ASSERT_FALSE (held.empty()) << "outside documents brought new names without end";

    {
        Padmira_AP restored;
        restored.finishCreation();
        EXPECT_EQ (restored.applyStateInformation (state.getData(), (int) state.getSize()), InternalPlugin::StateResult::restoring);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! restored.isLoading(); }));
        EXPECT_EQ (restored.scaleMask.load(), 1453);
        EXPECT_EQ (restored.baseNote.load(), 50);
    }

    processor = std::make_unique<PresetProcessor>();
    processor->finishCreation();
    EXPECT_TRUE (processor->getSharedData().settingsFile->loadedOk()) << "the program's settings are refused";

    const auto preset = PresetFile::read (folder().getChildFile ("Bass.fx"));
    ASSERT_NE (preset, nullptr) << "the saved preset is refused";
    scanAndWait();
    loadProgram ("Bass");
    EXPECT_EQ (processor->scaleMask.load(), 1453);
    EXPECT_EQ (processor->getCurrentPresetName(), "Bass");

    SettingsFile settings (settingsFile, -1);
    EXPECT_TRUE (settings.loadedOk());
    EXPECT_EQ (settings.getValue ("lastPreset"), "Bass");
    const auto setup = settings.getXmlValue (MySharedData::deviceSetupKey);
    ASSERT_NE (setup, nullptr);
    EXPECT_TRUE (setup->isEquivalentTo (deviceSetup().get(), false));

    // A new name from outside is still left out.
    const auto fresh = CheckedXml::parse ("<Preset><" + freshPrefix() + "/></Preset>");
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->getNumChildElements(), 0);
}

TEST (OutsideNames, RepliesHoldNewMemberNamesOnlyUpToTheBoundThatDocumentsShare)
{
    // A reply within a reply's own bounds, of names the program holds, reads whatever came before.
    std::vector<juce::Identifier> held;

    for (int i = 0; i < 4000; ++i)
        held.emplace_back ("known" + juce::String (i));

    juce::ValueTree first ("reply");
    ASSERT_TRUE (JsonToJuceReader().parse (replyOfNames ("known", 4000), first));

    // Replies of the same shape, each with names of its own, all held: past the bound their
    // members are left out, and no reply is refused.
    std::vector<juce::ValueTree> replies;
    int replied = 0, kept = 0;

    for (int r = 0; r < 2 * CheckedXml::maxNamesPerProcess / 4000 + 2; ++r)
    {
        juce::ValueTree tree ("reply");
        ASSERT_TRUE (JsonToJuceReader().parse (replyOfNames (freshPrefix(), 4000), tree));
        replied += 4000;

        for (const auto& row : tree)
            kept += row.getNumProperties();

        replies.push_back (tree);
    }

    EXPECT_LE (kept, CheckedXml::maxNamesPerProcess) << "replies brought new names past the bound";
    EXPECT_LT (kept, replied);

    // Outside documents and replies share the bound.
    const auto fresh = CheckedXml::parse ("<Preset><" + freshPrefix() + "/></Preset>");
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->getNumChildElements(), 0);
}

TEST (OutsideNames, MemberNamesTheProgramKnowsStillReadAndEmptyOrOverlongOnesAreRefused)
{
    const auto held = useUpTheBound();
    ASSERT_FALSE (held.empty());

    const juce::String overlong (std::string (CheckedXml::maxNameBytes + 1, 'n').c_str());

    const struct
    {
        juce::String reply;
        bool reads;
    } cases[] = {
        { R"({"email": "a@b.example", "name": "Bass"})", true },
        { R"({"n\u0061me": "Bass"})", true },
        { R"([{"id": 1}, {"owned_packs": [1, 2]}])", true },
        { R"({"": 1})", false },
        { R"([{"name": "Bass"}, {"": {"id": 1}}])", false },
        { "{\"" + overlong + "\": 1}", false },
        { "{\"name\": 1, \"" + juce::String (freshPrefix()) + "\": 2}", true },
        { "{\"\\u0000\": 1}", false },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree ("reply");
        EXPECT_EQ (JsonToJuceReader().parse (c.reply, tree), c.reads) << c.reply;

        if (! c.reads)
        {
            EXPECT_TRUE (tree.getNumProperties() == 0 && tree.getNumChildren() == 0) << c.reply;
        }
    }
}

// What the bound guards against is what the names cost while they are held: documents read and
// let go leave no names behind, and past the bound only what new names name is left out.
TEST_F (OwnFilesTest, OnceDocumentsOfNewNamesAreLetGoAPresetAStateAndRepliesWithNamesNewToTheProcessRead)
{
    // More new names than the bound holds at once.
    for (int d = 0; d < CheckedXml::maxNamesPerProcess / 4000 + 1; ++d)
        EXPECT_NE (CheckedXml::parse (documentOfNames (freshPrefix(), 4000)), nullptr);

    // A user's preset with an attribute name new to the process.
    const auto presetFile = writeLoadablePreset (folder().getChildFile ("Odd.fx"), 1453, 50, attributes ({ { "name", "Odd" } }));
    {
        const auto withNewName = presetFile.loadFileAsString().replace ("<Preset ", "<Preset " + juce::String (freshPrefix()) + "=\"1\" ");
        presetFile.replaceWithText (withNewName);
    }
    const auto preset = PresetFile::read (presetFile);
    ASSERT_NE (preset, nullptr) << "the preset is refused";
    EXPECT_EQ (preset->getNumAttributes(), 3);

    // A host state of a newer version, with a part unknown here.
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    xml->createNewChildElement (juce::String (freshPrefix()))->setAttribute ("level", 3);
    juce::MemoryBlock newer;
    juce::AudioProcessor::copyXmlToBinary (*xml, newer);
    EXPECT_EQ (processor->applyStateInformation (newer.getData(), (int) newer.getSize()), InternalPlugin::StateResult::restoring)
        << "the state could not be read";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); }));

    // The service's replies, each with a member new to the process.
    for (const auto* reply : { R"({"success":1,"id":99})", R"({"email":"a@b.example","updated_at":"2024-01-01"})",
                               R"({"email":"a@b.example","created_at":"2024-01-01"})", R"({"email":"a@b.example","token":"t"})",
                               R"({"email":"a@b.example","avatar_url":"/a.png"})" })
    {
        juce::ValueTree tree ("reply");
        EXPECT_TRUE (JsonToJuceReader().parse (reply, tree)) << reply;
        EXPECT_EQ (tree.getNumProperties(), 2) << reply;
    }
}

// Past the bound, with every name held, a new name is left out with what it names; nothing is
// refused for it, and the program's own names are read as ever.
TEST (OutsideNames, PastTheBoundOfNamesHeldANewNameIsLeftOutAndTheDocumentOrReplyIsRead)
{
    std::vector<std::unique_ptr<juce::XmlElement>> held;

    for (int d = 0; d < CheckedXml::maxNamesPerProcess / 4000 + 1; ++d)
    {
        auto xml = CheckedXml::parse (documentOfNames (freshPrefix(), 4000));
        ASSERT_NE (xml, nullptr);
        held.push_back (std::move (xml));
    }

    const auto fresh = freshPrefix();
    const auto document = CheckedXml::parse ("<Preset name=\"Bass\" " + fresh + "=\"1\"><" + fresh + " name=\"x\"/><asset id=\"2\"/></Preset>");
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getNumAttributes(), 1);
    EXPECT_EQ (document->getStringAttribute ("name"), "Bass");
    ASSERT_EQ (document->getNumChildElements(), 1);
    EXPECT_EQ (document->getFirstChildElement()->getStringAttribute ("id"), "2");

    juce::ValueTree tree ("reply");
    ASSERT_TRUE (JsonToJuceReader().parse ("{\"email\":\"a@b.example\",\"" + juce::String (fresh) + "\":{\"id\":1}}", tree));
    EXPECT_EQ (tree["email"].toString(), "a@b.example");
    EXPECT_EQ (tree.getNumChildren(), 0);

    // Let go, the names leave the pool, and a new one is taken again.
    held.clear();
    const auto afterwards = CheckedXml::parse ("<r " + freshPrefix() + "=\"1\"/>");
    ASSERT_NE (afterwards, nullptr);
    EXPECT_EQ (afterwards->getNumAttributes(), 1);
}

// A name left out costs nothing while the bound is held: it enters the framework's pool neither
// from a document nor from a reply, while a name something holds is taken as ever.
TEST (OutsideNames, ANameLeftOutAtTheBoundMakesNoEntryInTheFrameworksPool)
{
    const auto held = useUpTheBound();
    ASSERT_FALSE (held.empty());

    // Asked at once after each read: the pool may collect whenever an identifier is made.
    const auto isPooled = [] (const std::string& name) { return StringPoolLookup::find (name.c_str()).isNotEmpty(); };

    const auto element = freshPrefix() + "element", attribute = freshPrefix() + "attribute";
    const auto document = CheckedXml::parse ("<Preset name=\"Bass\" " + attribute + "=\"1\"><" + element + "/><asset id=\"2\"/></Preset>");
    EXPECT_FALSE (isPooled (element)) << "a document's element name left out entered the pool";
    EXPECT_FALSE (isPooled (attribute)) << "a document's attribute name left out entered the pool";
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getNumAttributes(), 1);
    EXPECT_EQ (document->getNumChildElements(), 1);

    const auto member = freshPrefix() + "member";
    juce::ValueTree reply ("reply");
    const auto replyRead = JsonToJuceReader().parse ("[{\"email\": \"a@b.example\", \"" + juce::String (member) + "\": {\"id\": 1}}]", reply);
    EXPECT_FALSE (isPooled (member)) << "a reply's member name left out entered the pool";
    ASSERT_TRUE (replyRead);
    EXPECT_EQ (reply.getChild (0)["email"].toString(), "a@b.example");
    EXPECT_EQ (reply.getChild (0).getNumChildren(), 0);

    const auto asked = freshPrefix() + "asked";
    const auto verdict = OutsideNames::take (asked).verdict;
    EXPECT_FALSE (isPooled (asked)) << "a name left out entered the pool";
    EXPECT_EQ (verdict, OutsideNames::Verdict::leftOut);

    // A name the program holds is in the pool, and is taken at the bound.
    const auto known = freshPrefix() + "known";
    const juce::Identifier holder (known);
    EXPECT_TRUE (isPooled (known));
    const auto taken = OutsideNames::take (known);
    EXPECT_EQ (taken.verdict, OutsideNames::Verdict::taken);
    EXPECT_EQ (taken.identifier, holder);
}

// At the bound a reply reads as it would without its members of new names, wherever they stand,
// and what the parser refuses is refused still; their names never enter the pool.
TEST (OutsideNames, AtTheBoundAReplyReadsAsWithoutItsMembersOfNewNamesThatStayOutOfThePool)
{
    const auto held = useUpTheBound();
    ASSERT_FALSE (held.empty());

    // "$N" and "$M" stand for names new to the process; without: the same reply without their
    // members, or nullptr when the reply is refused.
    const struct
    {
        const char* reply;
        const char* without;
    } cases[] = {
        { R"({"$N": 1, "email": "a@b.example"})", R"({"email": "a@b.example"})" },
        { R"({"email": "a@b.example", "$N": {"id": [1, {"$M": 2}]}})", R"({"email": "a@b.example"})" },
        { R"([{"$N": 1, "id": 1}, {"id": 2, "$N": 2}, {"$N": 3}])", R"([{"id": 1}, {"id": 2}, {}])" },
        { R"({"$N": 1, "$M": 2, "name": "Bass", "$N": 3})", R"({"name": "Bass"})" },
        { R"({"n\u0061me": "Bass", "$N": "x"})", R"({"name": "Bass"})" },
        { R"([{"id": 1, "$N": 1e99999}, {"id": 2}])", R"([null, {"id": 2}])" },
        { "{\"$N\": 1, \"\x7f\": 2, \"id\": 3}", R"({"id": 3})" },
        { R"({'$N': 1, "id": 2})", nullptr },
        { R"({"$N" 1, "id": 2})", nullptr },
        { R"({"id": 1, "$N": [1 2]})", nullptr },
        { R"({"$N": 1,, "id": 2})", nullptr },
    };

    for (const auto& c : cases)
    {
        const auto n = freshPrefix() + "N", m = freshPrefix() + "M";
        const auto reply = juce::String::fromUTF8 (c.reply).replace ("$N", n).replace ("$M", m);

        juce::ValueTree tree ("reply");
        const auto read = JsonToJuceReader().parse (reply, tree);
        EXPECT_TRUE (StringPoolLookup::find (n.c_str()).isEmpty()) << reply;
        EXPECT_TRUE (StringPoolLookup::find (m.c_str()).isEmpty()) << reply;
        ASSERT_EQ (read, c.without != nullptr) << reply;

        if (c.without != nullptr)
        {
            juce::ValueTree expected ("reply");
            ASSERT_TRUE (JsonToJuceReader().parse (c.without, expected)) << c.without;
            EXPECT_TRUE (tree.isEquivalentTo (expected)) << reply << "\n"
                                                         << tree.toXmlString() << "\n"
                                                         << expected.toXmlString();
        }
    }
}

// Names are judged by those held: documents read and let go leave room for as many new names as
// they took, at once, however many came and went before.
TEST (OutsideNames, NoNameIsLeftOutWhileTheNewNamesHeldAreBelowTheBound)
{
    constexpr int namesPerDocument = 4000;

    for (const int documentsHeld : { 0, 1, 3 })
    {
        std::vector<std::unique_ptr<juce::XmlElement>> held;

        for (int d = 0; d < documentsHeld; ++d)
            held.push_back (CheckedXml::parse (documentOfNames (freshPrefix(), namesPerDocument)));

        // Three times the bound's names, each document let go once read.
        for (int d = 0; d < 3 * CheckedXml::maxNamesPerProcess / namesPerDocument; ++d)
        {
            const auto read = CheckedXml::parse (documentOfNames (freshPrefix(), namesPerDocument));
            ASSERT_NE (read, nullptr);
            ASSERT_EQ (read->getNumChildElements(), namesPerDocument) << documentsHeld << " held, document " << d;
        }

        const auto last = CheckedXml::parse (documentOfNames (freshPrefix(), 1000));
        ASSERT_NE (last, nullptr);
        EXPECT_EQ (last->getNumChildElements(), 1000) << documentsHeld << " held";

        for (const auto& document : held)
            ASSERT_NE (document, nullptr);
    }
}

// At the bound the names held are looked at once more: a new document takes as many new names as
// were let go, and leaves out only those past the bound.
TEST (OutsideNames, ADocumentAtTheBoundTakesTheNamesLetGoAndLeavesOutOnlyThosePastIt)
{
    auto held = useUpTheBound();
    ASSERT_GE (held.size(), 2u);

    const auto full = CheckedXml::parse (documentOfNames (freshPrefix(), 10));
    ASSERT_NE (full, nullptr);
    EXPECT_EQ (full->getNumChildElements(), 0) << "names past the bound were taken";

    // The first document took all its names; the one read after it finds room for as many.
    ASSERT_EQ (held.front()->getNumChildElements(), 4000);
    held.erase (held.begin());

    const auto next = CheckedXml::parse (documentOfNames (freshPrefix(), 4001));
    ASSERT_NE (next, nullptr);
    EXPECT_EQ (next->getNumChildElements(), 4000);

    juce::ValueTree reply ("reply");
    ASSERT_TRUE (JsonToJuceReader().parse (replyOfNames (freshPrefix(), 10), reply));
    int kept = 0;

    for (const auto& row : reply)
        kept += row.getNumProperties();

    EXPECT_EQ (kept, 0) << "names past the bound were taken";
}

// The framework's own names in the program's files are always known: a plug-in list as the
// framework writes it reads whole whatever names outside documents hold.
TEST (OutsideNames, APluginListAsTheFrameworkWritesItReadsWholeWithTheNamesUsedUp)
{
    const auto text = pluginListText();
    const auto held = useUpTheBound();
    ASSERT_FALSE (held.empty());

    const auto read = CheckedXml::parse (text);
    ASSERT_NE (read, nullptr) << "the plug-in list is refused";
    EXPECT_EQ (CheckedXmlWriter::toString (*read, {}), text);
}

// The library keeps the root attributes of the presets it lists: odd preset files fill the bound
// with names in use, and the program's own files read and write as ever.
TEST_F (OwnFilesTest, PresetFilesOfOddAttributesFillTheBoundAndThePresetsPluginListAndSettingsStillRead)
{
    const auto state = stateText (1453, 50);

    for (int f = 0; f < CheckedXml::maxNamesPerProcess / 250 + 2; ++f)
    {
        auto preset = attributes ({ { "name", "" }, { "pack", "Odd" } });
        preset.set ("name", "Odd " + juce::String (f));
        preset.set ("state", state);

        for (int a = 0; a < 250; ++a)
            preset.set ("odd" + juce::String (f) + "n" + juce::String (a), "1");

        writePresetFile (folder().getChildFile ("Odd/Odd " + juce::String (f) + ".fx"), preset);
    }

    writeLoadablePreset (folder().getChildFile ("Bass.fx"), 1453, 50, attributes ({ { "name", "Bass" } }));
    scanAndWait();

    // Every file is listed, with what the program knows of it.
    auto listed = processor->getProgramNames();
    EXPECT_EQ (listed.size(), CheckedXml::maxNamesPerProcess / 250 + 3);
    EXPECT_TRUE (listed.contains ("Bass"));
    EXPECT_EQ (libraryPresets().getChildWithProperty (PresetFile::nameKey, "Odd 0")[PresetFile::packKey].toString(), "Odd");

    // The library holds the bound's names: a new one from outside is left out.
    const auto fresh = CheckedXml::parse ("<Preset><" + freshPrefix() + "/></Preset>");
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->getNumChildElements(), 0);

    const auto plugins = CheckedXml::parse (pluginListText());
    ASSERT_NE (plugins, nullptr) << "the plug-in list is refused";
    EXPECT_EQ (CheckedXmlWriter::toString (*plugins, {}), pluginListText());

    // A preset added now is listed with what the program knows of it, its new names left out.
    writeLoadablePreset (folder().getChildFile ("Late.fx"), 2741, 48, attributes ({ { "name", "Late" }, { "pack", "Later" }, { "lateOddName", "1" } }));
    scanAndWait();
    EXPECT_TRUE (processor->getProgramNames().contains ("Late"));
    EXPECT_EQ (libraryPresets().getChildWithProperty (PresetFile::nameKey, "Late")[PresetFile::packKey].toString(), "Later");
    EXPECT_FALSE (libraryPresets().getChildWithProperty (PresetFile::nameKey, "Late").hasProperty ("lateOddName"));

    loadProgram ("Bass");
    EXPECT_EQ (processor->scaleMask.load(), 1453);

    SettingsFile settings (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Odd.settings"), -1);
    settings.setValue (MySharedData::deviceSetupKey, deviceSetup().get());
    ASSERT_TRUE (settings.save());
    const auto setup = SettingsFile (settings.getFile(), -1).getXmlValue (MySharedData::deviceSetupKey);
    ASSERT_NE (setup, nullptr);
    EXPECT_TRUE (setup->isEquivalentTo (deviceSetup().get(), false));
}
