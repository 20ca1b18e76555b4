#include "core/HostStateTesting.h"
#include "core/MySharedData.h"
#include "core/PresetTesting.h"
#include "core/SettingsFile.h"
#include "platform/CheckedXml.h"
#include "support/DocumentOfNames.h"
#include "support/Fixtures.h"
#include "web/JsonToJuceReader.h"

#include <string>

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

    bool reads (const std::string& text)
    {
        return CheckedXml::parse (text.data(), text.size()) != nullptr;
    }

    /** Names no test has used: each call gives another prefix. */
    std::string freshPrefix()
    {
        static int next = 0;
        return "outside" + std::to_string (next++) + "n";
    }

    /** Reads outside documents of new names until one is refused; false if none was. */
    bool useUpTheBound()
    {
        for (int d = 0; d < 2 * CheckedXml::maxNamesPerProcess / 4000 + 2; ++d)
            if (! reads (documentOfNames (freshPrefix(), 4000)))
                return true;

        return false;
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
    ASSERT_TRUE (useUpTheBound()) << "outside documents brought new names without end";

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

    // A new name from outside is still refused.
    EXPECT_FALSE (reads ("<r><" + freshPrefix() + "/></r>"));
}

TEST (OutsideNames, RepliesBringNewMemberNamesOnlyUpToTheBoundThatDocumentsShare)
{
    // A reply within a reply's own bounds, of names the program holds, reads whatever came before.
    std::vector<juce::Identifier> held;

    for (int i = 0; i < 4000; ++i)
        held.emplace_back ("known" + juce::String (i));

    juce::ValueTree first ("reply");
    ASSERT_TRUE (JsonToJuceReader().parse (replyOfNames ("known", 4000), first));

    // Replies of the same shape, each with names of its own.

    int read = 0;

    for (int r = 0; r < 2 * CheckedXml::maxNamesPerProcess / 4000 + 2; ++r)
    {
        juce::ValueTree tree ("reply");
        const auto ok = JsonToJuceReader().parse (replyOfNames (freshPrefix(), 4000), tree);

        if (! ok)
        {
            EXPECT_EQ (tree.getNumChildren(), 0) << "a refused reply changed the tree";
            break;
        }

        ++read;
    }

    EXPECT_LE (read * 4000, CheckedXml::maxNamesPerProcess) << "replies brought new names past the bound";

    // Outside documents and replies share the bound.
    EXPECT_FALSE (reads ("<r><" + freshPrefix() + "/></r>"));
}

TEST (OutsideNames, MemberNamesTheProgramKnowsStillReadAndEmptyOrOverlongOnesAreRefused)
{
    ASSERT_TRUE (useUpTheBound());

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
        { "{\"name\": 1, \"" + juce::String (freshPrefix()) + "\": 2}", false },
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
