#include "core/HostStateTesting.h"
#include "core/MySharedData.h"
#include "core/PresetTesting.h"
#include "core/SettingsFile.h"
#include "platform/CheckedXml.h"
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
