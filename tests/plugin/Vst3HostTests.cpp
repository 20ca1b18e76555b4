#include "core/FolderLayout.h"
#include "core/MySharedData.h"
#include "core/PresetFile.h"
#include "core/ProcessorFactory.h"
#include "support/FocusChurn.h"
#include "support/HostXWindow.h"
#include "support/RealPointer.h"
#include "ui/AP_Editor.h"
#include "standalone/TopLevelWindowWatch.h"
#include "support/LocalTestService.h"
#include "support/MessagePump.h"
#include "support/NotUtf8Names.h"
#include "support/StandardErrorWatch.h"
#include "support/StuckChildren.h"
#include "web/ServiceAddresses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <public.sdk/source/common/memorystream.h>

namespace
{
    using Bytes = std::vector<juce::uint8>;

    const juce::File bundle { PADMIRA_VST3_BUNDLE };
    const juce::File moduleLibrary = bundle.getChildFile ("Contents/x86_64-linux/VW Padmira.so");

    /** The bundle's module as a host opens it by hand: loaded, entered and its factory taken;
        the test releases the factory and calls exit before the library closes. */
    struct EnteredModule
    {
        bool enter()
        {
            if (! library.open (moduleLibrary.getFullPathName()))
                return false;

            auto entry = reinterpret_cast<bool (*) (void*)> (library.getFunction ("ModuleEntry"));
            exit = reinterpret_cast<bool (*)()> (library.getFunction ("ModuleExit"));
            auto getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*) ()> (library.getFunction ("GetPluginFactory"));

            if (entry == nullptr || exit == nullptr || getFactory == nullptr || ! entry (library.getNativeHandle()))
                return false;

            factory = getFactory();
            return factory != nullptr;
        }

        juce::DynamicLibrary library;
        bool (*exit)() = nullptr;
        Steinberg::IPluginFactory* factory = nullptr;
    };

    /** A host's transport: the processor does nothing in a block without a play head. */
    struct StoppedPlayHead : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setTimeInSamples (0);
            return info;
        }
    };

    std::vector<Bytes> messagesOf (const juce::MidiBuffer& midi)
    {
        std::vector<Bytes> messages;
        for (const auto event : midi)
            messages.emplace_back (event.data, event.data + event.numBytes);
        return messages;
    }

    juce::String describe (const std::vector<Bytes>& messages)
    {
        juce::StringArray texts;
        for (auto& m : messages)
            texts.add (juce::String::toHexString (m.data(), (int) m.size()));
        return "[" + texts.joinIntoString (", ") + "]";
    }

    juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    /** The module asks the web service for its first preset: its settings point it where
        nothing listens, so nothing leaves the machine. */
    bool pointTheModuleAtNothing()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile settings (MySharedData::settingsFileLocation(), options);
        const auto nowhere = LocalTestService::deadAddress();

        for (const auto* key : { ServiceAddresses::serviceAddressKey, ServiceAddresses::marketplaceAddressKey, ServiceAddresses::siteAddressKey })
            settings.setValue (key, nowhere);

        return settings.save();
    }

    /** The processor's own state XML inside a hosted VST3 instance's state, which wraps the
        module's component state in base64.
    */
    std::unique_ptr<juce::XmlElement> processorStateXml (const juce::MemoryBlock& hostState)
    {
        auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
            return {};

        juce::MemoryBlock component;
        if (! component.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText()))
            return {};

        return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    }

    /** The processor's state with the pads laid out chromatically from base note 50: the
        bottom-left pad plays 50, the one right of it 51. */
    std::unique_ptr<juce::XmlElement> withChromaticPadsFrom50 (const juce::XmlElement& processorState)
    {
        auto changed = std::make_unique<juce::XmlElement> (processorState);
        if (auto* player = changed->getChildByName ("LPPlayer"))
        {
            player->setAttribute ("scale", "4095");
            player->setAttribute ("baseNote", 50);
        }
        return changed;
    }

    /** A hosted instance's state with the module's component state replaced by these bytes. */
    juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
    {
        auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        jassert (host != nullptr && host->getChildByName ("IComponent") != nullptr);

        host->getChildByName ("IComponent")->deleteAllTextElements();
        host->getChildByName ("IComponent")->addTextElement (component.toBase64Encoding());

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*host, result);
        return result;
    }

    /** A hosted instance's state with the processor's own state replaced by xml. */
    juce::MemoryBlock withProcessorState (const juce::MemoryBlock& hostState, const juce::XmlElement& xml)
    {
        juce::MemoryBlock component;
        juce::AudioProcessor::copyXmlToBinary (xml, component);
        return withComponentState (hostState, component);
    }
    /** A host's listener on a hosted instance: counts the changes it hears and notes any heard
        off the host's message thread, or while the host is still inside a call of its own into
        the instance (the hosting side hears a restartComponent as a change, at once when it
        comes on the message thread). */
    struct ListeningHost : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override
        {
            if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
                heardOffMessageThread = true;

            if (insideHostCall)
                heardInsideHostCall = true;

            ++changes;
        }

        /** Runs call as one of the host's own calls into the instance. */
        template <typename Call>
        void hostCall (Call&& call)
        {
            insideHostCall = true;
            call();
            insideHostCall = false;
        }

        std::atomic<int> changes { 0 };
        std::atomic<bool> heardOffMessageThread { false }, insideHostCall { false }, heardInsideHostCall { false };
    };

    Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& instance)
    {
        struct Visitor : public juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        } visitor;

        instance.getExtensions (visitor);
        return visitor.component;
    }

    // The SDK's interfaces leave their destructors non-virtual; the frame is never deleted through them.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")
    /** A Linux host's side of a plug-in's view: the frame the view asks to resize, and the run
        loop through which the module serves its messages on the host's message thread (this
        test's) once the view is attached. It outlives the view. */
    class HostFrame : public Steinberg::IPlugFrame,
                      public Steinberg::Linux::IRunLoop
    {
    public:
        virtual ~HostFrame()
        {
            for (const auto& entry : handlers)
                juce::LinuxEventLoop::unregisterFdCallback (entry.first);
        }

        Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* rect) override
        {
            return view != nullptr && rect != nullptr ? view->onSize (rect) : Steinberg::kInvalidArgument;
        }

        Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override
        {
            if (handler == nullptr || handlers.count (fd) != 0)
                return Steinberg::kInvalidArgument;

            handlers[fd] = handler;
            juce::LinuxEventLoop::registerFdCallback (fd, [handler] (int descriptor) { handler->onFDIsSet (descriptor); });
            return Steinberg::kResultTrue;
        }

        Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override
        {
            for (auto it = handlers.begin(); it != handlers.end();)
            {
                if (it->second == handler)
                {
                    juce::LinuxEventLoop::unregisterFdCallback (it->first);
                    it = handlers.erase (it);
                }
                else
                {
                    ++it;
                }
            }

            return Steinberg::kResultTrue;
        }

        Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler*, Steinberg::Linux::TimerInterval) override { return Steinberg::kNotImplemented; }
        Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler*) override { return Steinberg::kNotImplemented; }

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
        {
            if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::IPlugFrame::iid) || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
                *object = static_cast<Steinberg::IPlugFrame*> (this);
            else if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::Linux::IRunLoop::iid))
                *object = static_cast<Steinberg::Linux::IRunLoop*> (this);
            else
                return (*object = nullptr, Steinberg::kNoInterface);

            return Steinberg::kResultOk;
        }

        // Owned by the test, which keeps it until the view is gone.
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

    private:
        std::map<Steinberg::Linux::FileDescriptor, Steinberg::Linux::IEventHandler*> handlers;
    };
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    /** Loads the built VST3 bundle through JUCE's VST3 hosting, as a host on this platform does.
        Everything runs on the test's message thread; the module serves its own messages on a
        thread of its own until one of its editors is shown. The module's JUCE reports its
        assertions on the standard error, so they fail the test there.
    */
    class Vst3Host : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();
            ASSERT_TRUE (pointTheModuleAtNothing());

            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, bundle.getFullPathName());
            ASSERT_EQ (found.size(), 1);
            description = *found[0];
        }

        static void TearDownTestSuite() { endChildrenStuckBeforeExec(); }

        void TearDown() override
        {
            juce::StringArray assertions;

            for (const auto& line : juce::StringArray::fromLines (moduleOutput.takeText()))
                if (line.contains ("JUCE Assertion failure"))
                    assertions.add (line);

            EXPECT_TRUE (assertions.isEmpty()) << "an assertion of the module's own JUCE:\n" << assertions.joinIntoString ("\n");
        }

        std::unique_ptr<juce::AudioPluginInstance> createInstance()
        {
            juce::String error;
            auto instance = format.createInstanceFromDescription (description, 44100.0, 512, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        std::unique_ptr<juce::AudioPluginInstance> createPreparedInstance()
        {
            auto instance = createInstance();
            if (instance != nullptr)
            {
                instance->setPlayHead (&playHead);
                instance->prepareToPlay (44100.0, 512);
            }
            return instance;
        }

        /** A Linux host makes its instances on a thread of its own; the host side's message
            thread (this test's) keeps dispatching meanwhile. */
        std::unique_ptr<juce::AudioPluginInstance> createInstanceOnHostThread()
        {
            std::unique_ptr<juce::AudioPluginInstance> instance;
            finishesWithin (60000, [&] { instance = createInstance(); }, "creating an instance on a host thread");
            return instance;
        }

        /** A Linux host lets go of its instances on a thread of its own. The framework's host
            side here stops its own timers only as its instance is deleted, which is safe on its
            message thread alone: so that goes there, and the host thread lets go of the last
            reference to the plug-in, whose end deletes the processor and, with the module's last
            instance, shuts the module's framework down. */
        void deleteOnHostThread (std::unique_ptr<juce::AudioPluginInstance> instance)
        {
            auto* component = componentOf (*instance);
            ASSERT_NE (component, nullptr);
            component->addRef();
            instance = nullptr;
            finishesWithin (60000, [component] { component->release(); }, "deleting an instance on a host thread");
        }

        static std::vector<Bytes> play (juce::AudioPluginInstance& instance, std::initializer_list<Bytes> input, int numSamples = 512, bool bypassed = false)
        {
            juce::AudioBuffer<float> audio (2, numSamples);
            audio.clear();
            juce::MidiBuffer midi;
            int position = 0;
            for (auto& m : input)
                midi.addEvent (m.data(), (int) m.size(), position++);

            if (bypassed)
                instance.processBlockBypassed (audio, midi);
            else
                instance.processBlock (audio, midi);

            return messagesOf (midi);
        }

        /** Whether the bottom-left pad comes to play the note while the messages are pumped, as
            it does once a restore handed over is in place. */
        static testing::AssertionResult bottomLeftPadComesToPlay (juce::AudioPluginInstance& instance, int note)
        {
            const Bytes press { 0x90, 11, 127 }, release { 0x80, 11, 0 };
            const std::vector<Bytes> expected { { 0x90, (juce::uint8) note, 127 } };
            std::vector<Bytes> out;

            if (pumpMessagesUntil ([&] {
                    out = play (instance, { press });
                    play (instance, { release });
                    return out == expected;
                }))
                return testing::AssertionSuccess();

            return testing::AssertionFailure() << "the bottom-left pad plays " << describe (out);
        }

        /** Whether the instance comes to save a state under that name whose pads are laid out from
            that base note, as writePresets lays them out, while the messages are pumped. */
        static testing::AssertionResult comesToSave (juce::AudioPluginInstance& instance, const juce::String& name, int base)
        {
            std::unique_ptr<juce::XmlElement> saved;

            if (pumpMessagesUntil ([&] {
                    saved = processorStateXml (stateOf (instance));
                    const auto* player = saved != nullptr ? saved->getChildByName ("LPPlayer") : nullptr;
                    return player != nullptr && saved->getStringAttribute ("name") == name && player->getIntAttribute ("baseNote", -1) == base;
                }))
                return testing::AssertionSuccess();

            return testing::AssertionFailure() << "it saves " << (saved != nullptr ? saved->toString() : juce::String ("no state"));
        }

        /** Hands a state that plays base note 52 as Wide over to the instance; once it plays it,
            the session its host saves reopens in a fresh instance with that sound and name. */
        void expectSessionReopensAs52Wide (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::MemoryBlock& handedOver)
        {
            instance->setStateInformation (handedOver.getData(), (int) handedOver.getSize());
            ASSERT_TRUE (bottomLeftPadComesToPlay (*instance, 52));
            ASSERT_TRUE (comesToSave (*instance, "Wide", 52));
            const auto session = stateOf (*instance);
            instance = nullptr;

            auto reopened = createPreparedInstance();
            ASSERT_NE (reopened, nullptr);
            reopened->setStateInformation (session.getData(), (int) session.getSize());
            EXPECT_TRUE (bottomLeftPadComesToPlay (*reopened, 52));
            EXPECT_TRUE (comesToSave (*reopened, "Wide", 52));
        }

        /** The hosted instance's editor, shown on the desktop as a host shows it: the module then
            serves its messages on the host's message thread (this test's), not on its own. */
        static std::unique_ptr<juce::AudioProcessorEditor> showEditor (juce::AudioPluginInstance& instance)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
            if (editor != nullptr)
            {
                editor->setVisible (true);
                editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            }
            return editor;
        }

        /** Writes preset files of the module's own state, each with its name (and as many more
            details in its metadata) and the pads laid out chromatically from its base note, so the
            bottom-left pad plays that note. They are the only presets: those of the tests before go. */
        void writePresets (std::initializer_list<std::pair<const char*, int>> presets, int extraMetadata = 0)
        {
            const juce::File folder = presetsFolder.getChildFile (description.name);
            ASSERT_TRUE (folder.deleteRecursively());

            std::unique_ptr<juce::XmlElement> defaults;
            {
                auto first = createInstance();
                ASSERT_NE (first, nullptr);
                defaults = processorStateXml (stateOf (*first));
                ASSERT_NE (defaults, nullptr);
            }

            for (const auto& [name, base] : presets)
            {
                // As a saved preset's state, it carries its name.
                juce::XmlElement state (*defaults);
                state.setAttribute ("name", name);
                state.setAttribute ("preset_name", name);
                state.getChildByName ("LPPlayer")->setAttribute ("scale", "4095");
                state.getChildByName ("LPPlayer")->setAttribute ("baseNote", base);
                juce::MemoryBlock binary;
                juce::AudioProcessor::copyXmlToBinary (state, binary);

                juce::ValueTree meta ("meta");
                meta.setProperty (PresetFile::nameKey, name, nullptr);
                meta.setProperty (PresetFile::presetNameKey, name, nullptr);

                for (int i = 0; i < extraMetadata; ++i)
                    meta.setProperty ("detail" + juce::String (i), i, nullptr);

                ASSERT_TRUE (PresetFile::write (PresetFile::fileFor (folder, name), PresetFile::build (meta, PresetFile::stateToText (binary))));
            }
        }

        // Made first and destroyed last, so it sees everything the module writes.
        StandardErrorWatch moduleOutput;
        juce::VST3PluginFormat format;
        juce::PluginDescription description;
        StoppedPlayHead playHead;
    };
}

TEST_F (Vst3Host, DescribesThePlugInAsTheProductNamesIt)
{
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.name, "VW Padmira");
    EXPECT_EQ (description.manufacturerName, "Varnwell Software");
    EXPECT_EQ (description.version, "6.8.5");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "VW Padmira");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_TRUE (instance->producesMidi());

    ASSERT_EQ (instance->getBusCount (true), 1);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "In");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Out");
    EXPECT_EQ (instance->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

// A VST3 host lists the module's programs by name, and the VST3 validator fails a nameless one.
TEST_F (Vst3Host, EveryProgramHasAName)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    struct ComponentOf : public juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;

    instance->getExtensions (visitor);
    ASSERT_NE (visitor.component, nullptr);
    Steinberg::Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (visitor.component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units), Steinberg::kResultOk);

    int programs = 0;
    for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
    {
        Steinberg::Vst::ProgramListInfo info {};
        ASSERT_EQ (units->getProgramListInfo (list, info), Steinberg::kResultOk);

        for (Steinberg::int32 k = 0; k < info.programCount; ++k, ++programs)
        {
            Steinberg::Vst::String128 name {};
            EXPECT_EQ (units->getProgramName (info.id, k, name), Steinberg::kResultOk);
            EXPECT_FALSE (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))).isEmpty())
                << "program " << k;
        }
    }

    units->release();
    EXPECT_GE (programs, 1);
}

// A second JUCE plug-in in the same host must not bind to this module's copy of the framework
// or of the product's code, nor this one to another's: only the VST3 entry points are exported.
TEST_F (Vst3Host, ModuleExportsOnlyItsEntryPoints)
{
    juce::DynamicLibrary module;
    ASSERT_TRUE (module.open (moduleLibrary.getFullPathName())) << moduleLibrary.getFullPathName();

    for (auto* name : { "GetPluginFactory", "ModuleEntry", "ModuleExit" })
        EXPECT_NE (module.getFunction (name), nullptr) << name;

    // juce::MessageManager::getInstance(), juce::String::String (const char*), createPluginFilter()
    for (auto* name : { "_ZN4juce14MessageManager11getInstanceEv", "_ZN4juce6StringC1EPKc", "_Z18createPluginFilterv" })
        EXPECT_EQ (module.getFunction (name), nullptr) << name;
}

// What a VST3 host reads before it loads anything: the module's factory and its two classes.
TEST_F (Vst3Host, ModuleListsItsAudioModuleAndControllerUnderTheProductName)
{
    EnteredModule module;
    ASSERT_TRUE (module.enter()) << moduleLibrary.getFullPathName();
    auto* factory = module.factory;

    Steinberg::PFactoryInfo factoryInfo;
    ASSERT_EQ (factory->getFactoryInfo (&factoryInfo), Steinberg::kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, "Varnwell Software");

    Steinberg::IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory2::iid, (void**) &factory2), Steinberg::kResultOk);

    std::map<std::string, Steinberg::PClassInfo2> classes;
    for (Steinberg::int32 i = 0; i < factory2->countClasses(); ++i)
    {
        Steinberg::PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), Steinberg::kResultOk);
        classes[info.category] = info;
    }

    factory2->release();
    factory->release();
    EXPECT_TRUE (module.exit());

    ASSERT_EQ (classes.size(), 2u);
    ASSERT_EQ (classes.count ("Audio Module Class"), 1u);
    ASSERT_EQ (classes.count ("Component Controller Class"), 1u);

    const auto& audioModule = classes["Audio Module Class"];
    EXPECT_STREQ (audioModule.name, "VW Padmira");
    EXPECT_STREQ (audioModule.subCategories, "Fx");
    EXPECT_STREQ (audioModule.vendor, "Varnwell Software");
    EXPECT_STREQ (audioModule.version, "6.8.5");
    EXPECT_STREQ (classes["Component Controller Class"].name, "VW Padmira");
}

TEST_F (Vst3Host, TopLeftPadPlaysItsScaleNoteAndReleasesIt)
{
    const Bytes press { 0x90, 81, 127 };
    const Bytes pressed { 0x90, 71, 127 };
    const Bytes released { 0x80, 71, 0 };

    struct Case
    {
        const char* name;
        Bytes release;
    };

    for (const auto& c : { Case { "note-off", { 0x80, 81, 0 } }, Case { "note-on with velocity 0", { 0x90, 81, 0 } } })
    {
        SCOPED_TRACE (c.name);
        auto instance = createPreparedInstance();
        ASSERT_NE (instance, nullptr);

        auto out = play (*instance, { press });
        EXPECT_EQ (out, std::vector<Bytes> { pressed }) << describe (out);

        out = play (*instance, { c.release });
        EXPECT_EQ (out, std::vector<Bytes> { released }) << describe (out);

        out = play (*instance, {});
        EXPECT_TRUE (out.empty()) << describe (out);
    }
}

// A host sends events without audio in a block of 0 samples (a VST3 events-only process call):
// they play like any other block's, at its start, and a release there ends its note.
TEST_F (Vst3Host, EventsInABlockOfNoSamplesPlay)
{
    const Bytes press { 0x90, 11, 127 }, release { 0x80, 11, 0 }, releaseByVelocity { 0x90, 11, 0 };
    const std::vector<Bytes> noteOnAndOff { { 0x90, 48, 127 }, { 0x80, 48, 0 } };

    struct Case
    {
        const char* name;
        Bytes release;
        int pressSamples, releaseSamples;
    };

    for (const auto& c : { Case { "release without samples", release, 512, 0 },
                           Case { "release by velocity 0 without samples", releaseByVelocity, 512, 0 },
                           Case { "press without samples", release, 0, 512 },
                           Case { "both without samples", release, 0, 0 } })
    {
        SCOPED_TRACE (c.name);
        auto instance = createPreparedInstance();
        ASSERT_NE (instance, nullptr);

        auto out = play (*instance, { press }, c.pressSamples);
        const auto released = play (*instance, { c.release }, c.releaseSamples);
        out.insert (out.end(), released.begin(), released.end());

        for (int block = 0; block < 55; ++block)
        {
            const auto later = play (*instance, {});
            out.insert (out.end(), later.begin(), later.end());
        }

        EXPECT_EQ (out, noteOnAndOff) << describe (out);
    }
}

// A host bypasses the plug-in between blocks, through its bypass parameter. Going into bypass ends
// every note sounding; a bypassed block plays nothing, and the pads' own messages never leave.
TEST_F (Vst3Host, BypassEndsTheNotesSoundingAndLetsNoPadMessageOut)
{
    const Bytes press { 0x90, 11, 127 }, release { 0x80, 11, 0 }, releaseByVelocity { 0x90, 11, 0 };
    const Bytes noteOn { 0x90, 48, 127 }, noteOff { 0x80, 48, 0 };

    struct Block
    {
        Bytes input;
        bool bypassed;
    };

    struct Case
    {
        const char* name;
        std::vector<Block> blocks;
        std::vector<Bytes> expected;
    };

    const std::vector<Case> cases {
        { "released while bypassed", { { press, false }, { release, true }, { {}, false } }, { noteOn, noteOff } },
        { "released by velocity 0 while bypassed", { { press, false }, { releaseByVelocity, true }, { {}, false } }, { noteOn, noteOff } },
        { "held through the bypass", { { press, false }, { {}, true }, { {}, false }, { release, false } }, { noteOn, noteOff } },
        { "pressed and released while bypassed", { { press, true }, { release, true }, { {}, false } }, {} },
        { "pressed while bypassed, released after", { { press, true }, { {}, false }, { release, false } }, {} },
        { "bypass on and off twice mid-note", { { press, false }, { {}, true }, { {}, false }, { {}, true }, { release, false } }, { noteOn, noteOff } },
        { "released while bypassed, pressed again after", { { press, false }, { release, true }, { press, false }, { release, false } }, { noteOn, noteOff, noteOn, noteOff } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto instance = createPreparedInstance();
        ASSERT_NE (instance, nullptr);

        std::vector<Bytes> out;
        const auto playBlock = [&] (const Bytes& input, bool bypassed) {
            const auto blockOut = input.empty() ? play (*instance, {}, 512, bypassed) : play (*instance, { input }, 512, bypassed);
            out.insert (out.end(), blockOut.begin(), blockOut.end());
        };

        for (const auto& block : c.blocks)
            playBlock (block.input, block.bypassed);

        for (int block = 0; block < 20; ++block)
            playBlock ({}, false);

        EXPECT_EQ (out, c.expected) << describe (out);
    }
}

// A host that deactivates the plug-in (Ardour's processor switch, not its bypass) stops calling
// it, and a pad's release meanwhile never arrives. Active again, the plug-in ends every note it
// had sounding in its first block, played or bypassed, of any length; the pad plays again at its
// next press, and a late release ends nothing more.
TEST_F (Vst3Host, ANoteHeldAcrossADeactivationEndsInTheFirstBlockAfterIt)
{
    const Bytes press { 0x90, 11, 127 }, release { 0x80, 11, 0 }, otherPress { 0x90, 12, 127 };
    const Bytes noteOn { 0x90, 48, 127 }, noteOff { 0x80, 48, 0 };
    const Bytes otherOn { 0x90, 50, 127 }, otherOff { 0x80, 50, 0 };

    struct Block
    {
        Bytes input;
        bool bypassed = false;
        int numSamples = 512;
    };

    struct Case
    {
        const char* name;
        Block firstAfter;
        std::vector<Block> later;
        std::vector<Bytes> laterOut;
    };

    const std::vector<Case> cases {
        { "pressed again after", {}, { { press }, { release } }, { noteOn, noteOff } },
        { "released after", {}, { { release }, { press }, { release } }, { noteOn, noteOff } },
        { "first block bypassed", { {}, true }, { { press }, { release } }, { noteOn, noteOff } },
        { "first block without samples", { {}, false, 0 }, { { press }, { release } }, { noteOn, noteOff } },
        { "another pad pressed in the first block", { otherPress }, { { release }, { { 0x80, 12, 0 } } }, { otherOff } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto instance = createPreparedInstance();
        ASSERT_NE (instance, nullptr);

        const auto playBlock = [&] (const Block& block) {
            return block.input.empty() ? play (*instance, {}, block.numSamples, block.bypassed)
                                       : play (*instance, { block.input }, block.numSamples, block.bypassed);
        };

        auto out = play (*instance, { press });
        ASSERT_EQ (out, std::vector<Bytes> { noteOn }) << describe (out);

        instance->releaseResources();
        instance->prepareToPlay (44100.0, 512);

        auto expectedFirst = std::vector<Bytes> { noteOff };
        if (c.firstAfter.input == otherPress)
            expectedFirst.push_back (otherOn);

        out = playBlock (c.firstAfter);
        EXPECT_EQ (out, expectedFirst) << describe (out);

        out.clear();
        for (const auto& block : c.later)
        {
            const auto blockOut = playBlock (block);
            out.insert (out.end(), blockOut.begin(), blockOut.end());
        }

        EXPECT_EQ (out, c.laterOut) << describe (out);
    }
}

TEST_F (Vst3Host, EdgeButtonAloneSendsNothing)
{
    auto instance = createPreparedInstance();
    ASSERT_NE (instance, nullptr);

    auto out = play (*instance, { { 0xb0, 91, 127 } });
    EXPECT_TRUE (out.empty()) << describe (out);

    out = play (*instance, { { 0xb0, 91, 0 } });
    EXPECT_TRUE (out.empty()) << describe (out);
}

// A Linux host makes and deletes instances on a thread of its own, then hands over a project's
// state on its message thread: the instance plays and saves the restored layout.
TEST_F (Vst3Host, StateRestoresIntoANewInstance)
{
    auto first = createInstanceOnHostThread();
    ASSERT_NE (first, nullptr);
    const auto defaults = processorStateXml (stateOf (*first));
    ASSERT_NE (defaults, nullptr);
    auto* player = defaults->getChildByName ("LPPlayer");
    ASSERT_NE (player, nullptr) << defaults->toString();
    EXPECT_EQ (player->getStringAttribute ("scale"), "2741");
    EXPECT_EQ (player->getIntAttribute ("baseNote", -1), 48);

    const auto changed = withChromaticPadsFrom50 (*defaults);
    const auto handedOver = withProcessorState (stateOf (*first), *changed);
    deleteOnHostThread (std::move (first));

    auto second = createInstanceOnHostThread();
    ASSERT_NE (second, nullptr);
    second->setPlayHead (&playHead);
    second->prepareToPlay (44100.0, 512);
    second->setStateInformation (handedOver.getData(), (int) handedOver.getSize());

    // The module restores on threads of its own: the pads play the restored notes once it has.
    EXPECT_TRUE (bottomLeftPadComesToPlay (*second, 50));

    const Bytes nextPad { 0x90, 12, 127 }, nextPadOff { 0x80, 12, 0 };
    auto out = play (*second, { nextPad });
    play (*second, { nextPadOff });
    EXPECT_EQ (out, std::vector<Bytes> ({ { 0x90, 51, 127 } })) << describe (out);

    // Saved again, the state is the one it plays.
    const auto saved = processorStateXml (stateOf (*second));
    ASSERT_NE (saved, nullptr);
    ASSERT_NE (saved->getChildByName ("LPPlayer"), nullptr) << saved->toString();
    EXPECT_EQ (saved->getChildByName ("LPPlayer")->getStringAttribute ("scale"), "4095");
    EXPECT_EQ (saved->getChildByName ("LPPlayer")->getIntAttribute ("baseNote", -1), 50);
    // It is what was handed over. A save while the restore ends returns the handed-over state
    // itself; one after it carries the restore's clean mark.
    if (saved->hasAttribute ("dirty"))
    {
        EXPECT_EQ (saved->getStringAttribute ("dirty"), "0") << saved->toString();
    }

    saved->removeAttribute ("dirty");
    EXPECT_TRUE (saved->isEquivalentTo (changed.get(), true)) << saved->toString() << changed->toString();

    deleteOnHostThread (std::move (second));
}

// A Linux host that shows the module's editor hands its run loop over: the module's message
// thread is then the host's, and a restore reaches the host there as a change once it is in
// place. Until then the module serves its messages on a thread of its own, and nothing it tells
// the host from there may reach the host's listeners.
TEST_F (Vst3Host, TheHostHearsOfARestoreOnlyOnItsOwnThread)
{
    struct Case
    {
        const char* name;
        bool editorShown;
    };

    for (const auto& c : { Case { "editor shown", true }, Case { "no editor", false } })
    {
        SCOPED_TRACE (c.name);
        auto instance = createInstanceOnHostThread();
        ASSERT_NE (instance, nullptr);
        instance->setPlayHead (&playHead);
        instance->prepareToPlay (44100.0, 512);

        const auto defaults = processorStateXml (stateOf (*instance));
        ASSERT_NE (defaults, nullptr);
        ASSERT_NE (defaults->getChildByName ("LPPlayer"), nullptr) << defaults->toString();
        const auto handedOver = withProcessorState (stateOf (*instance), *withChromaticPadsFrom50 (*defaults));

        std::unique_ptr<juce::AudioProcessorEditor> editor;
        if (c.editorShown)
        {
            editor = showEditor (*instance);
            ASSERT_NE (editor, nullptr);
        }

        ListeningHost host;
        instance->addListener (&host);
        instance->setStateInformation (handedOver.getData(), (int) handedOver.getSize());
        const auto heardAtHandOver = host.changes.load();

        EXPECT_TRUE (bottomLeftPadComesToPlay (*instance, 50));

        if (c.editorShown)
            EXPECT_TRUE (pumpMessagesUntil ([&] { return host.changes.load() > heardAtHandOver; })) << "the host never heard the restore end";
        else
            pumpMessagesFor (500);

        EXPECT_FALSE (host.heardOffMessageThread.load());

        instance->removeListener (&host);
        editor = nullptr;
        deleteOnHostThread (std::move (instance));
    }
}

// A host that shows the editor has lent the module its message thread, and calls into the module
// there: a program it chooses through its program parameter (the parameter edits it hands over
// before it saves), a state it sets. The module never calls it back from inside such a call,
// and a program the host chose is not announced back to it at all. A program chosen on the
// module's own screen and a restore's end reach the host later, on its message thread.
TEST_F (Vst3Host, TheHostIsNeverCalledBackFromInsideItsOwnCall)
{
    ASSERT_NO_FATAL_FAILURE (writePresets ({ { "alpha", 40 }, { "Bravo", 50 }, { "Charlie", 60 } }));

    enum class Choice
    {
        programParameter,
        hostState,
        editorButton
    };

    struct Case
    {
        const char* name;
        Choice choice;
        int expectedNote;
        bool hostHearsIt;
    };

    for (const auto& c : { Case { "program parameter", Choice::programParameter, 50, false },
                           Case { "state set by the host", Choice::hostState, 50, true },
                           Case { "next button on the editor", Choice::editorButton, 50, true } })
    {
        SCOPED_TRACE (c.name);
        auto instance = createPreparedInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_EQ (instance->getNumPrograms(), 3);

        auto editor = showEditor (*instance);
        ASSERT_NE (editor, nullptr);

        // A fresh instance plays the first program, which the host shows from the start.
        ASSERT_TRUE (bottomLeftPadComesToPlay (*instance, 40));

        ListeningHost host;
        instance->addListener (&host);

        if (c.choice == Choice::programParameter)
        {
            // JUCE's host hands the parameter's edit to the module as it saves.
            host.hostCall ([&] {
                instance->setCurrentProgram (1);
                stateOf (*instance);
            });
        }
        else if (c.choice == Choice::hostState)
        {
            auto state = processorStateXml (stateOf (*instance));
            ASSERT_NE (state, nullptr);
            juce::MemoryBlock binary;
            juce::AudioProcessor::copyXmlToBinary (*withChromaticPadsFrom50 (*state), binary);
            auto* component = componentOf (*instance);
            ASSERT_NE (component, nullptr);
            Steinberg::MemoryStream stream (binary.getData(), (Steinberg::TSize) binary.getSize());

            host.hostCall ([&] { EXPECT_EQ (component->setState (&stream), Steinberg::kResultOk); });
        }
        else
        {
            ASSERT_TRUE (RealPointer::isAvailable());
            RealPointer::clickEmbedded (*editor, AP_Editor::layOutTopBar (editor->getWidth()).next.getCentre());
        }

        EXPECT_TRUE (bottomLeftPadComesToPlay (*instance, c.expectedNote));

        if (c.hostHearsIt)
            EXPECT_TRUE (pumpMessagesUntil ([&] { return host.changes.load() > 0; })) << "the host never heard of it";
        else
            pumpMessagesFor (500);

        EXPECT_FALSE (host.heardInsideHostCall.load()) << "called back from inside the host's own call";
        EXPECT_FALSE (host.heardOffMessageThread.load());

        instance->removeListener (&host);
        editor = nullptr;
        instance = nullptr;
    }
}

// A VST3 host reads the program list once, when it sets an instance up: the presets on disk
// are its programs from the start, and choosing one loads it.
TEST_F (Vst3Host, PresetsOnDiskAreTheProgramsFromTheStart)
{
    // Chromatic from base notes 40, 50 and 60: the bottom-left pad plays the base note.
    writePresets ({ { "Bravo", 50 }, { "alpha", 40 }, { "Charlie", 60 } });

    auto instance = createPreparedInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->getNumPrograms(), 3);
    EXPECT_EQ (instance->getProgramName (0), "alpha");
    EXPECT_EQ (instance->getProgramName (1), "Bravo");
    EXPECT_EQ (instance->getProgramName (2), "Charlie");

    // The program parameter has no value for "no program": before any is chosen it names one.
    for (auto* parameter : instance->getParameters())
    {
        EXPECT_GE (parameter->getDefaultValue(), 0.0f) << parameter->getName (100);
        EXPECT_LE (parameter->getDefaultValue(), 1.0f) << parameter->getName (100);
    }

    EXPECT_TRUE (juce::isPositiveAndBelow (instance->getCurrentProgram(), 3)) << instance->getCurrentProgram();

    instance->setCurrentProgram (1);
    EXPECT_TRUE (bottomLeftPadComesToPlay (*instance, 50));

    // What it plays is what it saves, under the program's name.
    const auto saved = processorStateXml (stateOf (*instance));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("name"), "Bravo") << saved->toString();
    ASSERT_NE (saved->getChildByName ("LPPlayer"), nullptr) << saved->toString();
    EXPECT_EQ (saved->getChildByName ("LPPlayer")->getIntAttribute ("baseNote", -1), 50);
}

// A session whose preset's metadata is at its reader's bound on attributes plays; saved again by
// the DAW, it holds a few attributes of the instance's own, and reopens with its sound and name,
// whatever of the metadata a state cannot hold left out.
TEST_F (Vst3Host, ASessionAtItsReadersBoundIsSavedAgainAndReopensWithItsSoundAndName)
{
    // No presets: no program of the host's chooses a sound over the session's.
    writePresets ({});

    // With its name, the state holds 253 to 256 attributes.
    for (const auto details : { 252, 253, 254, 255 })
    {
        SCOPED_TRACE (details);
        auto instance = createPreparedInstance();
        ASSERT_NE (instance, nullptr);
        const auto played = processorStateXml (stateOf (*instance));
        ASSERT_NE (played, nullptr);
        juce::XmlElement opened ("VWPadmira");
        opened.setAttribute ("name", "Wide");

        for (int i = 0; i < details; ++i)
            opened.setAttribute ("detail" + juce::String (i), i);

        for (auto* part : played->getChildIterator())
            opened.addChildElement (new juce::XmlElement (*part));

        opened.getChildByName ("LPPlayer")->setAttribute ("scale", "4095");
        opened.getChildByName ("LPPlayer")->setAttribute ("baseNote", 52);
        const auto handedOver = withProcessorState (stateOf (*instance), opened);
        expectSessionReopensAs52Wide (std::move (instance), handedOver);
    }
}

// A preset at its reader's bound on attributes plays; a session a DAW saves with it reopens with
// its sound and name, whatever of its metadata a state cannot hold left out.
TEST_F (Vst3Host, ASessionSavedWithAPresetAtItsReadersBoundReopensWithItsSoundAndName)
{
    // With its name, preset_name and state, the file holds 253 to 256 attributes.
    for (const auto details : { 250, 251, 252, 253 })
    {
        SCOPED_TRACE (details);
        ASSERT_NO_FATAL_FAILURE (writePresets ({ { "Wide", 50 }, { "Zed", 60 } }, details));
        auto instance = createPreparedInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_EQ (instance->getNumPrograms(), 2);
        ASSERT_EQ (instance->getProgramName (0), "Wide");
        instance->setCurrentProgram (0);
        ASSERT_TRUE (bottomLeftPadComesToPlay (*instance, 50));

        // Changed since it was chosen, as a session is: the program alone would not bring the
        // change back, and its file would lose it. The preset's metadata comes with its name.
        const auto played = processorStateXml (stateOf (*instance));
        ASSERT_NE (played, nullptr);
        juce::XmlElement changed ("VWPadmira");
        changed.setAttribute ("name", "Wide");

        for (auto* part : played->getChildIterator())
            changed.addChildElement (new juce::XmlElement (*part));

        changed.getChildByName ("LPPlayer")->setAttribute ("baseNote", 52);
        const auto handedOver = withProcessorState (stateOf (*instance), changed);
        expectSessionReopensAs52Wide (std::move (instance), handedOver);
    }
}

// A session names a preset and holds it changed. However the host hands it over, to a fresh
// instance still starting with its first program or to one playing a program, and whatever it
// does with its program parameter around it (JUCE's client reads the current program twice as
// the host gives its controller the state; a host restoring its project's parameters sets the
// program the session names), the session's own state plays: never the preset's file.
TEST_F (Vst3Host, ASessionPlaysItsOwnStateWhateverTheHostDoesWithItsProgramAroundIt)
{
    // Large files, slow to read, as a preset with much metadata is.
    ASSERT_NO_FATAL_FAILURE (writePresets ({ { "Wide", 50 }, { "Zed", 60 } }, 200));

    juce::MemoryBlock session;
    {
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        auto changed = processorStateXml (stateOf (*instance));
        ASSERT_NE (changed, nullptr);
        changed->setAttribute ("name", "Wide");
        changed->setAttribute ("preset_name", "Wide");
        changed->getChildByName ("LPPlayer")->setAttribute ("scale", "4095");
        changed->getChildByName ("LPPlayer")->setAttribute ("baseNote", 52);
        session = withProcessorState (stateOf (*instance), *changed);
    }

    enum class HandOver
    {
        hostsState,           // the component's state, then the controller's, on the host's message thread
        componentOnHostThread // the component's state alone, on another thread of the host's
    };

    struct Case
    {
        bool fresh; // handed the session at once, else once it plays Zed
        HandOver handOver;
        bool hostSetsProgram;
    };

    std::vector<Case> cases;

    for (const auto fresh : { true, false })
        for (const auto handOver : { HandOver::hostsState, HandOver::componentOnHostThread })
            for (const auto hostSetsProgram : { false, true })
                cases.push_back ({ fresh, handOver, hostSetsProgram });

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.fresh ? juce::String ("a fresh instance") : "playing Zed")
                      + (c.handOver == HandOver::hostsState ? ", the host's state" : ", the component's state on a host thread")
                      + (c.hostSetsProgram ? ", the host sets the program" : ""));

        // The faults lie in the order of threads: each case is handed over a few times.
        for (int round = 0; round < 3; ++round)
        {
            SCOPED_TRACE (round);
            auto instance = createPreparedInstance();
            ASSERT_NE (instance, nullptr);

            if (! c.fresh)
            {
                instance->setCurrentProgram (1);
                ASSERT_TRUE (bottomLeftPadComesToPlay (*instance, 60));
            }

            if (c.handOver == HandOver::hostsState)
            {
                instance->setStateInformation (session.getData(), (int) session.getSize());
            }
            else
            {
                auto component = processorStateXml (session);
                ASSERT_NE (component, nullptr);
                juce::MemoryBlock binary;
                juce::AudioProcessor::copyXmlToBinary (*component, binary);
                auto* vst3 = componentOf (*instance);
                ASSERT_NE (vst3, nullptr);
                Steinberg::MemoryStream stream (binary.getData(), (Steinberg::TSize) binary.getSize());
                finishesWithin (60000, [&] { vst3->setState (&stream); }, "handing a state over on a host thread");
            }

            if (c.hostSetsProgram)
                instance->setCurrentProgram (0);

            ASSERT_TRUE (bottomLeftPadComesToPlay (*instance, 52));
            ASSERT_TRUE (comesToSave (*instance, "Wide", 52));

            // Nothing loads the preset's file over it afterwards.
            pumpMessagesFor (200);
            const auto out = play (*instance, { { 0x90, 11, 127 } });
            play (*instance, { { 0x80, 11, 0 } });
            ASSERT_EQ (out, std::vector<Bytes> ({ { 0x90, 52, 127 } })) << describe (out);
            ASSERT_TRUE (comesToSave (*instance, "Wide", 52));
        }
    }
}

TEST_F (Vst3Host, PresetFilesWhoseNamesAreNotUtf8LeaveEveryOtherAProgramThatPlays)
{
    writePresets ({ { "Bravo", 50 }, { "alpha", 40 } });
    const auto folder = presetsFolder.getChildFile (description.name);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (folder.getChildFile ("Bravo.fx").loadFileAsData (bytes));

    for (const auto& name : namesThatAreNotUtf8 (".fx"))
        ASSERT_TRUE (writeFileNamedByBytes (folder, name, bytes));

    {
        auto instance = createPreparedInstance();
        ASSERT_NE (instance, nullptr);
        EXPECT_EQ (instance->getNumPrograms(), 2);
        EXPECT_EQ (instance->getProgramName (0), "alpha");
        EXPECT_EQ (instance->getProgramName (1), "Bravo");

        instance->setCurrentProgram (1);
        EXPECT_TRUE (bottomLeftPadComesToPlay (*instance, 50));
    }

    deleteFolderByBytes (folder);
}

// The host's program parameter names a program from the start, so each one, the first too, is a
// choice that plays: what the host shows is what plays and what it saves.
TEST_F (Vst3Host, EveryProgramCanBeChosenOnAFreshInstance)
{
    const std::pair<const char*, int> presets[] { { "alpha", 40 }, { "Bravo", 50 }, { "Charlie", 60 } };
    ASSERT_NO_FATAL_FAILURE (writePresets ({ presets[0], presets[1], presets[2] }));

    for (int program = 0; program < 3; ++program)
    {
        const auto& [name, base] = presets[program];
        SCOPED_TRACE (name);
        auto instance = createPreparedInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_EQ (instance->getNumPrograms(), 3);

        // JUCE's host hands the parameter's edit over as it saves.
        instance->setCurrentProgram (program);
        stateOf (*instance);

        EXPECT_TRUE (bottomLeftPadComesToPlay (*instance, base));
        EXPECT_EQ (instance->getCurrentProgram(), program);
        EXPECT_EQ (instance->getProgramName (instance->getCurrentProgram()), name);

        std::unique_ptr<juce::XmlElement> saved;
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            saved = processorStateXml (stateOf (*instance));
            return saved != nullptr && saved->getStringAttribute ("name") == name;
        })) << (saved != nullptr ? saved->toString() : juce::String ("no state"));
        ASSERT_NE (saved->getChildByName ("LPPlayer"), nullptr) << saved->toString();
        EXPECT_EQ (saved->getChildByName ("LPPlayer")->getIntAttribute ("baseNote", -1), base);
    }
}

// The host's program parameter has no value for "no preset": while a state that names none plays
// (a session saved so, or after the host chose no program), the host shows the first program.
// Choosing it, on the host's message thread or another of its threads, plays it and saves it
// under its name, as any other program.
TEST_F (Vst3Host, TheFirstProgramIsAChoiceWhileNoPresetPlays)
{
    ASSERT_NO_FATAL_FAILURE (writePresets ({ { "Alpha", 40 }, { "Bravo", 50 }, { "Charlie", 60 } }));

    enum class NoPreset
    {
        stateNamedProject,
        stateWithoutName,
        noProgramChosen
    };

    struct Case
    {
        const char* name;
        NoPreset how;
        bool onHostThread, editorShown;
    };

    for (const auto& c : { Case { "a state named project", NoPreset::stateNamedProject, false, true },
                           Case { "a state named project, chosen on a host thread", NoPreset::stateNamedProject, true, true },
                           Case { "a state without a name", NoPreset::stateWithoutName, false, true },
                           Case { "no program chosen", NoPreset::noProgramChosen, false, false },
                           Case { "no program chosen, with the editor shown", NoPreset::noProgramChosen, true, true } })
    {
        SCOPED_TRACE (c.name);
        auto instance = createPreparedInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_EQ (instance->getNumPrograms(), 3);
        ASSERT_TRUE (bottomLeftPadComesToPlay (*instance, 40));

        // Shown, the editor lends the module the host's message thread, from which the host hears
        // the restore has ended.
        auto editor = c.editorShown ? showEditor (*instance) : nullptr;
        ListeningHost host;
        instance->addListener (&host);

        juce::String playingName;
        auto playingBase = 40;

        if (c.how == NoPreset::noProgramChosen)
        {
            instance->setCurrentProgram (-1);
        }
        else
        {
            auto project = withChromaticPadsFrom50 (*processorStateXml (stateOf (*instance)));
            playingName = c.how == NoPreset::stateNamedProject ? "project" : "";
            playingBase = 53;
            project->getChildByName ("LPPlayer")->setAttribute ("baseNote", playingBase);
            project->setAttribute ("name", playingName);
            project->setAttribute ("preset_name", playingName);
            const auto hostState = withProcessorState (stateOf (*instance), *project);

            instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
            ASSERT_TRUE (bottomLeftPadComesToPlay (*instance, playingBase));
            ASSERT_TRUE (pumpMessagesUntil ([&] { return host.changes.load() > 0; })) << "the host never heard of the restore";
        }

        ASSERT_TRUE (comesToSave (*instance, playingName, playingBase));
        EXPECT_EQ (instance->getCurrentProgram(), 0) << "the host shows the first program";

        const auto choose = [&] { instance->setCurrentProgram (0); };

        if (c.onHostThread)
            finishesWithin (60000, choose, "choosing a program on a host thread");
        else
            choose();

        EXPECT_TRUE (bottomLeftPadComesToPlay (*instance, 40));
        EXPECT_TRUE (comesToSave (*instance, "Alpha", 40));
        EXPECT_EQ (instance->getCurrentProgram(), 0);

        instance->removeListener (&host);
        editor = nullptr;
        instance = nullptr;
    }
}

// A fresh instance starts with the preset named "Default" where it has one on disk or can fetch
// it from the web service; only otherwise with the first program, which the host shows from the
// start. A preset fetched so was not among the programs the host read as it set the instance up:
// telling the host of it never makes the host's program parameter load another program.
TEST_F (Vst3Host, AFreshInstanceStartsWithTheDefaultPresetWhereItCanBeHadElseWithTheFirstProgram)
{
    ASSERT_NO_FATAL_FAILURE (writePresets ({ { "Alpha", 40 }, { "Bravo", 50 }, { "Default", 45 } }));
    const auto defaultFile = presetsFolder.getChildFile (description.name).getChildFile ("Default.fx");
    const auto defaultText = defaultFile.loadFileAsString();
    ASSERT_TRUE (defaultText.isNotEmpty());

    LocalTestService service;
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile settings (MySharedData::settingsFileLocation(), options);
    settings.setValue (ServiceAddresses::serviceAddressKey, service.getAddress());
    ASSERT_TRUE (settings.save());

    enum class Where
    {
        onDisk,
        fromTheService,
        nowhere
    };

    struct Case
    {
        const char* name;
        Where where;
        int expectedBase;
        const char* expectedName;
    };

    for (const auto& c : { Case { "on disk", Where::onDisk, 45, "Default" },
                           Case { "from the web service", Where::fromTheService, 45, "Default" },
                           Case { "nowhere", Where::nowhere, 40, "Alpha" } })
    {
        SCOPED_TRACE (c.name);

        if (c.where != Where::onDisk)
        {
            ASSERT_TRUE (defaultFile.deleteFile());
        }

        LocalTestService::Script download;
        if (c.where == Where::fromTheService)
        {
            download.body = defaultText.toStdString();
            download.contentType = "application/octet-stream";
        }
        else
        {
            download.status = 404;
        }

        service.script ("/presets/download_preset/", download);

        // Shown, the editor lends the module the host's message thread: the host hears of what
        // the instance starts with.
        auto instance = createPreparedInstance();
        ASSERT_NE (instance, nullptr);
        auto editor = showEditor (*instance);
        EXPECT_TRUE (bottomLeftPadComesToPlay (*instance, c.expectedBase));
        EXPECT_TRUE (comesToSave (*instance, c.expectedName, c.expectedBase));

        EXPECT_EQ (defaultFile.existsAsFile(), c.where != Where::nowhere);
        editor = nullptr;
        instance = nullptr;
    }
}

// A preset whose file was removed while the host shows the list cannot be loaded: the host's
// choice of it keeps what plays, under its own name, and the host is shown that again.
TEST_F (Vst3Host, AProgramWhoseFileHasGoneKeepsWhatPlaysAndWhatTheHostShows)
{
    ASSERT_NO_FATAL_FAILURE (writePresets ({ { "Alpha", 40 }, { "Beta", 50 }, { "Gamma A penta", 60 } }));
    const auto gammaFile = presetsFolder.getChildFile (description.name).getChildFile ("Gamma A penta.fx");
    juce::MemoryBlock gammaBytes;
    ASSERT_TRUE (gammaFile.loadFileAsData (gammaBytes));

    for (const auto onHostThread : { false, true })
    {
        SCOPED_TRACE (onHostThread ? "chosen on a host thread" : "chosen on the host's message thread");
        ASSERT_TRUE (gammaFile.replaceWithData (gammaBytes.getData(), gammaBytes.getSize()));

        auto instance = createPreparedInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_EQ (instance->getNumPrograms(), 3);
        ASSERT_EQ (instance->getProgramName (2), "Gamma A penta");
        auto editor = showEditor (*instance);
        ASSERT_TRUE (bottomLeftPadComesToPlay (*instance, 40));

        ASSERT_TRUE (gammaFile.deleteFile());

        const auto choose = [&] { instance->setCurrentProgram (2); };

        if (onHostThread)
            finishesWithin (60000, choose, "choosing a program on a host thread");
        else
            choose();

        EXPECT_TRUE (pumpMessagesUntil ([&] { return instance->getCurrentProgram() == 0; })) << "the host shows what plays";
        EXPECT_TRUE (bottomLeftPadComesToPlay (*instance, 40));
        EXPECT_TRUE (comesToSave (*instance, "Alpha", 40));

        editor = nullptr;
        instance = nullptr;
    }
}

// A notice fades on the desktop while the host lets go of the last instance, on its own message
// thread or on another of its threads; with its last instance the module shuts its JUCE down on
// that thread, after its own message thread has ended. The notice goes with the instance, on the
// module's message thread or under its lock, whoever showed it: the instance (a state it cannot
// read) or the module (user data it cannot read as the instance starts).
TEST_F (Vst3Host, ANoticeOnTheDesktopGoesWithTheLastInstanceWhicheverThreadLetsGoOfIt)
{
    // On a loaded machine a first connection to the display has been seen to fail.
    std::unique_ptr<TopLevelWindowWatch> opened;
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        opened = std::make_unique<TopLevelWindowWatch>();
        return opened->isOpen();
    })) << "no connection to the display";
    auto& watch = *opened;

    struct Case
    {
        const char* name;
        bool shownByTheModule, lettingGoOnHostThread;
    };

    for (const auto& c : { Case { "the instance's notice, let go on a host thread", false, true },
                           Case { "the instance's notice, let go on the host's message thread", false, false },
                           Case { "the module's notice, let go on a host thread", true, true },
                           Case { "the module's notice, let go on the host's message thread", true, false } })
    {
        SCOPED_TRACE (c.name);
        watch.update();
        const auto windowsBefore = watch.made().size();

        if (c.shownByTheModule)
        {
            ASSERT_TRUE (MySharedData::userDataFile().replaceWithText ("not user data"));
        }

        auto instance = createInstanceOnHostThread();
        ASSERT_NE (instance, nullptr);

        if (! c.shownByTheModule)
        {
            const auto unreadable = withComponentState (stateOf (*instance), juce::MemoryBlock ("not a state", 11));
            instance->setStateInformation (unreadable.getData(), (int) unreadable.getSize());
        }

        ASSERT_TRUE (pumpMessagesUntil ([&] {
            watch.update();
            return watch.made().size() > windowsBefore;
        })) << "the notice went on the desktop";

        const auto notice = watch.made().back();

        if (c.lettingGoOnHostThread)
            deleteOnHostThread (std::move (instance));
        else
            instance = nullptr;

        watch.update();
        EXPECT_NE (std::find (watch.takenDown().begin(), watch.takenDown().end(), notice), watch.takenDown().end())
            << "the notice's window went with the instance";

        const auto output = moduleOutput.takeText();
        EXPECT_FALSE (output.contains ("JUCE Assertion failure")) << output;
    }
}

// A host makes instances on its own thread while the module's message thread serves the ones it
// already has: the two must not share unguarded state (the ThreadSanitizer run checks).
TEST_F (Vst3Host, InstancesAreMadeWhileAnotherRuns)
{
    auto running = createPreparedInstance();
    ASSERT_NE (running, nullptr);

    for (int i = 0; i < 8; ++i)
    {
        // Long enough for the running instance's timer to fire on the module's thread.
        pumpMessagesFor (150);
        auto another = createInstance();
        ASSERT_NE (another, nullptr);
    }
}

// A host closing in a hurry lets go of the plug-in's component and controller before the view
// that shows its editor, on its message thread or on a thread of its own, and in either order;
// its message thread may even wait for that thread longer than the processor waits for it. The
// view stays attached, its editor's timers due, until the host releases it: nothing of the
// editor may reach the deleted processor, and the module's JUCE asserts nothing.
TEST_F (Vst3Host, AnInstanceDeletedWhileItsEditorIsOpenLeavesTheHostRunning)
{
    // Another instance stays in the session, so releasing the view does not shut the module's
    // framework down (which drops the messages still queued for its desktop, and says so).
    auto staying = createInstance();
    ASSERT_NE (staying, nullptr);

    EnteredModule module;
    ASSERT_TRUE (module.enter()) << moduleLibrary.getFullPathName();
    auto* factory = module.factory;

    std::map<std::string, Steinberg::PClassInfo> classes;
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo info;
        ASSERT_EQ (factory->getClassInfo (i, &info), Steinberg::kResultOk);
        classes[info.category] = info;
    }

    ASSERT_EQ (classes.count ("Audio Module Class"), 1u);
    ASSERT_EQ (classes.count ("Component Controller Class"), 1u);

    juce::Component hostWindow;
    hostWindow.setSize (1000, 800);
    hostWindow.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    hostWindow.setVisible (true);
    ASSERT_NE (hostWindow.getWindowHandle(), nullptr);

    enum class Deletion
    {
        onMessageThread,
        onHostThread,
        onHostThreadWhileMessageThreadIsStuck
    };

    struct Case
    {
        bool controllerLast;
        Deletion deletion;
    };

    // The component's release waits for the message thread, so a stuck one sees the controller,
    // released last, delete the processor.
    const Case cases[] { { false, Deletion::onMessageThread },
                         { true, Deletion::onMessageThread },
                         { false, Deletion::onHostThread },
                         { true, Deletion::onHostThread },
                         { true, Deletion::onHostThreadWhileMessageThreadIsStuck } };

    for (const auto& c : cases)
    {
        const char* deletionNames[] { "on the message thread", "on a host thread",
                                      "on a host thread while the message thread is stuck" };
        SCOPED_TRACE (juce::String (c.controllerLast ? "the controller" : "the component") + " let go last, "
                      + deletionNames[(int) c.deletion]);

        Steinberg::Vst::IComponent* component = nullptr;
        Steinberg::Vst::IEditController* controller = nullptr;
        ASSERT_EQ (factory->createInstance (classes["Audio Module Class"].cid, Steinberg::Vst::IComponent::iid, (void**) &component), Steinberg::kResultOk);
        ASSERT_EQ (factory->createInstance (classes["Component Controller Class"].cid, Steinberg::Vst::IEditController::iid, (void**) &controller), Steinberg::kResultOk);
        ASSERT_EQ (component->initialize (nullptr), Steinberg::kResultOk);
        ASSERT_EQ (controller->initialize (nullptr), Steinberg::kResultOk);

        Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
        Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
        ASSERT_EQ (component->queryInterface (Steinberg::Vst::IConnectionPoint::iid, (void**) &componentPoint), Steinberg::kResultOk);
        ASSERT_EQ (controller->queryInterface (Steinberg::Vst::IConnectionPoint::iid, (void**) &controllerPoint), Steinberg::kResultOk);
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);

        HostFrame frame;
        auto* view = controller->createView (Steinberg::Vst::ViewType::kEditor);
        ASSERT_NE (view, nullptr);
        ASSERT_EQ (view->setFrame (&frame), Steinberg::kResultOk);
        ASSERT_EQ (view->attached (hostWindow.getWindowHandle(), Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultOk);

        // The editor's busy overlay, meters and preset box poll the processor on timers.
        pumpMessagesFor (500);

        const auto disconnect = [&] {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
            componentPoint->release();
            controllerPoint->release();
        };

        const auto letGoOfComponent = [&] {
            component->terminate();
            component->release();
        };

        const auto letGo = [&] {
            disconnect();

            if (c.controllerLast)
            {
                letGoOfComponent();
                controller->terminate();
            }
            else
            {
                controller->terminate();
                letGoOfComponent();
            }
        };

        switch (c.deletion)
        {
            case Deletion::onMessageThread:
                letGo();
                break;
            case Deletion::onHostThread:
                finishesWithin (60000, letGo, "letting go of the instance on a host thread");
                break;
            case Deletion::onHostThreadWhileMessageThreadIsStuck:
                disconnect();
                letGoOfComponent();
                runWhileMessageThreadIsStuck ([controller] { controller->terminate(); });
                break;
        }

        // The view the host still shows serves its timers and repaints meanwhile.
        pumpMessagesFor (1000);

        EXPECT_EQ (view->removed(), Steinberg::kResultOk);
        view->setFrame (nullptr);
        view->release();
        controller->release();
        pumpMessagesFor (100);

        const auto output = moduleOutput.takeText();
        EXPECT_FALSE (output.contains ("JUCE Assertion failure")) << output;
    }

    factory->release();
    EXPECT_TRUE (module.exit());
}

// The plug-in clients set the wrapper type around the factory; the processor it makes keeps it.
TEST (ProcessorFactory, ProcessorKeepsTheWrapperTypeSetAroundTheFactory)
{
    for (auto type : { juce::AudioProcessor::wrapperType_Standalone,
                       juce::AudioProcessor::wrapperType_VST3,
                       juce::AudioProcessor::wrapperType_AAX })
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = type;
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;

        ASSERT_NE (processor, nullptr);
        EXPECT_EQ (processor->wrapperType, type) << juce::AudioProcessor::getWrapperTypeDescription (type);
        EXPECT_EQ (processor->getName(), "VW Padmira");
    }
}

namespace
{
    /** Opens the bundle's editor in a GTK host's window again and again, as a person opens and
        closes a plug-in's window, and closes it in each order a host may: destroying its own
        window with the editor's inside before it lets go of the view, or after. Meanwhile the
        focus moves into and out of the editor, by the host, by a click and by another client
        that keeps taking it, and messages the module reads only after the close wait for the
        editor's window. Returns what went wrong, or nothing.
    */
    juce::String openAndCloseTheEditorInEveryOrder()
    {
        if (! pointTheModuleAtNothing())
            return "the module's settings were not written";

        HostXWindow otherWindow;
        if (! otherWindow.isOpen())
            return "no connection to the display";

        EnteredModule module;
        if (! module.enter())
            return "the module did not load";

        auto* factory = module.factory;
        std::map<std::string, Steinberg::PClassInfo> classes;

        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info;
            if (factory->getClassInfo (i, &info) == Steinberg::kResultOk)
                classes[info.category] = info;
        }

        Steinberg::Vst::IComponent* component = nullptr;
        Steinberg::Vst::IEditController* controller = nullptr;

        if (factory->createInstance (classes["Audio Module Class"].cid, Steinberg::Vst::IComponent::iid, (void**) &component) != Steinberg::kResultOk
            || factory->createInstance (classes["Component Controller Class"].cid, Steinberg::Vst::IEditController::iid, (void**) &controller) != Steinberg::kResultOk
            || component->initialize (nullptr) != Steinberg::kResultOk
            || controller->initialize (nullptr) != Steinberg::kResultOk)
            return "the instance was not made";

        Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
        Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
        component->queryInterface (Steinberg::Vst::IConnectionPoint::iid, (void**) &componentPoint);
        controller->queryInterface (Steinberg::Vst::IConnectionPoint::iid, (void**) &controllerPoint);
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);

        for (int round = 0; round < 8; ++round)
        {
            const auto hostWindowFirst = round % 2 == 0;
            const auto where = "round " + juce::String (round) + ": ";

            HostXWindow window;
            HostFrame frame;
            auto* view = controller->createView (Steinberg::Vst::ViewType::kEditor);

            if (view == nullptr || view->setFrame (&frame) != Steinberg::kResultOk
                || view->attached (reinterpret_cast<void*> (window.socket()), Steinberg::kPlatformTypeX11EmbedWindowID) != Steinberg::kResultOk)
                return where + "the editor was not attached";

            unsigned long editor = 0;
            if (! pumpMessagesUntil ([&] { return (editor = window.embeddedWindow()) != 0; }))
                return where + "the editor's window never showed";

            // The focus moves into the editor and out again, given by the host and by a click.
            window.focus (editor);
            pumpMessagesFor (100);
            window.clickInto (editor);
            pumpMessagesFor (100);
            window.focusHost();
            pumpMessagesFor (100);

            // Meanwhile another client keeps taking the focus, so that the module's focus checks
            // can find the focused window gone by their next request.
            {
                FocusChurn churn;

                for (int i = 0; i < 50; ++i)
                {
                    window.sendXEmbed (editor, HostXWindow::xembedFocusIn);
                    window.sendXEmbed (editor, HostXWindow::xembedFocusOut);
                    pumpMessagesFor (10);
                }
            }

            // The module reads these only once the editor's window is closed.
            window.sendXEmbed (editor, HostXWindow::xembedFocusOut);
            window.sendProtocol (editor, "WM_TAKE_FOCUS");
            window.sendProtocol (editor, "_NET_WM_PING");
            window.sync();

            const auto letGoOfView = [&] {
                view->removed();
                view->setFrame (nullptr);
                view->release();
            };

            if (hostWindowFirst)
            {
                window.destroy();
                otherWindow.moveTo (10 * round, 10 * round);
                pumpMessagesFor (300);
                letGoOfView();
            }
            else
            {
                letGoOfView();
                pumpMessagesFor (300);
                window.destroy();
            }

            otherWindow.moveTo (10 * round + 5, 10 * round + 5);
            pumpMessagesFor (300);
        }

        // What the instance plays it still saves.
        Steinberg::MemoryStream saved;
        const auto saves = component->getState (&saved) == Steinberg::kResultOk && saved.getSize() > 0;

        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
        componentPoint->release();
        controllerPoint->release();
        controller->terminate();
        component->terminate();
        component->release();
        controller->release();
        pumpMessagesFor (100);
        factory->release();

        if (! module.exit())
            return "the module did not exit";

        return saves ? juce::String() : juce::String ("the instance no longer saves");
    }
}

// A GTK host ends itself on any X error, whoever's request failed: GDK's handler is the process's
// only one, and the framework installs none in a plug-in. The plug-in's windows must never give it
// one, however the host opens, focuses and closes the editor.
TEST (Vst3HostEditorWindow, NoOrderOfClosingTheEditorEndsAHostWhoseXErrorsAreFatal)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            HostXWindow::endProcessOnAnyXError();
            const auto failure = openAndCloseTheEditorInEveryOrder();
            endChildrenStuckBeforeExec();

            if (failure.isNotEmpty())
                std::cerr << failure << std::endl;

            // The program's main, which would shut its framework down, never goes on in this child.
            juce::shutdownJuce_GUI();
            std::exit (failure.isEmpty() ? 0 : 2);
        },
        testing::ExitedWithCode (0), testing::Not (testing::HasSubstr ("JUCE Assertion failure")));
}
