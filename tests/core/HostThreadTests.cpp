#include "core/HostStateTesting.h"
#include "core/PresetTesting.h"
#include "core/ProcessorFactory.h"
#include "core/ProcessorTesting.h"
#include "support/DeletionDuringCallback.h"

#include <set>
#include <thread>

namespace
{
    /** Linux hosts make, use and delete a plug-in's processor on threads of their own, while the
        message thread goes on dispatching. */
    std::unique_ptr<Padmira_AP> makeOnHostThread()
    {
        std::unique_ptr<juce::AudioProcessor> made;
        finishesWithin (20000, [&] { made.reset (createPluginFilter()); }, "making a processor on a host thread");
        return std::unique_ptr<Padmira_AP> (dynamic_cast<Padmira_AP*> (made.release()));
    }

    void deleteOnHostThread (std::unique_ptr<Padmira_AP> processor)
    {
        finishesWithin (20000, [&] { processor = nullptr; }, "deleting a processor on a host thread");
    }

    template <typename Work>
    void onHostThread (Work&& work)
    {
        finishesWithin (20000, std::forward<Work> (work), "a host thread's call");
    }

    /** The note a pad plays now: pressed and released in two blocks of the processor. */
    int playedNote (Padmira_AP& processor, int pad)
    {
        juce::AudioBuffer<float> audio (2, 512);
        const auto number = Padmira_AP::getControllerNumberForPad (pad);
        int note = -1;

        for (const auto& message : { juce::MidiMessage (0x90, number, 127), juce::MidiMessage (0x80, number, 0) })
        {
            juce::MidiBuffer midi;
            midi.addEvent (message, 0);
            processor.processBlock (audio, midi);

            for (const auto event : midi)
                if (event.getMessage().isNoteOn())
                    note = event.getMessage().getNoteNumber();
        }

        return note;
    }

    /** The processor's own state with this "LPPlayer" child in place of its own. */
    juce::MemoryBlock stateWithPlayer (Padmira_AP& processor, const juce::StringPairArray& player)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        xml->deleteAllChildElementsWithTagName (Padmira_AP::stateChildName);
        auto* child = xml->createNewChildElement (Padmira_AP::stateChildName);

        for (const auto& key : player.getAllKeys())
            child->setAttribute (key, player[key]);

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    }

    juce::MemoryBlock blobOfXml (const juce::String& text)
    {
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), state);
        return state;
    }

    juce::XmlElement* playerOf (const juce::XmlElement* state)
    {
        return state != nullptr ? state->getChildByName (Padmira_AP::stateChildName) : nullptr;
    }

    /** The pads' scale and base note. */
    struct PlayedLayout
    {
        int scale, base;
        bool operator== (const PlayedLayout& other) const { return scale == other.scale && base == other.base; }
    };

    std::ostream& operator<< (std::ostream& out, const PlayedLayout& layout)
    {
        return out << layout.scale << "/" << layout.base;
    }

    class HostThreadTest : public PresetTest
    {
    protected:
        /** A processor as a Linux VST3 host makes it: on the host's thread, then prepared. */
        std::unique_ptr<Padmira_AP> hostedProcessor()
        {
            auto made = makeOnHostThread();
            made->setPlayHead (&playHead);
            made->prepareToPlay (44100.0, 512);
            return made;
        }

        static juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            return state;
        }

        static std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& state)
        {
            return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        }

        SimplePlayHead playHead;
    };
}

//==============================================================================
// A processor that a host makes on its own thread applies a state handed over there, plays it,
// and saves what it plays, also after a change made once the restore is done.
TEST_F (HostThreadTest, AProcessorMadeOnAHostThreadRestoresPlaysAndSavesAState)
{
    auto source = hostedProcessor();
    const auto changed = stateWithPlayer (*source, attributes ({ { "scale", "4095" }, { "baseNote", "50" } }));

    auto target = hostedProcessor();
    onHostThread ([&] { target->setStateInformation (changed.getData(), (int) changed.getSize()); });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! target->isLoading(); })) << "the restore never ended";
    runPostedMessages();

    EXPECT_EQ (playedNote (*target, 56), 50) << "bottom-left pad";
    EXPECT_EQ (playedNote (*target, 57), 51);

    // The user changes the layout afterwards: the host's next save holds the change.
    target->baseNote = 52;
    target->updatePadNames();
    runPostedMessages();
    EXPECT_EQ (playedNote (*target, 56), 52);

    std::unique_ptr<juce::XmlElement> saved;
    onHostThread ([&] { saved = xmlOf (stateOf (*target)); });
    ASSERT_NE (playerOf (saved.get()), nullptr);
    EXPECT_EQ (playerOf (saved.get())->getStringAttribute ("scale"), "4095");
    EXPECT_EQ (playerOf (saved.get())->getIntAttribute ("baseNote", -1), 52);

    deleteOnHostThread (std::move (target));
    deleteOnHostThread (std::move (source));
}

// Deleted on a host thread, a processor leaves nothing behind that the message thread still
// calls: the shared device manager's next change message, its timer and its listeners' lists.
// Each off-thread removal JUCE does not allow is an assertion, and so a failure here.
TEST_F (HostThreadTest, AProcessorDeletedOnAHostThreadLeavesNoListenerOrTimerBehind)
{
    for (int round = 0; round < 3; ++round)
    {
        auto made = hostedProcessor();

        // Its listeners and its device watch are in place on the message thread.
        runPostedMessages();
        pumpMessagesFor (150);

        deleteOnHostThread (std::move (made));

        // Zeros now fill what the deleted processor held, so a call into it cannot pass unseen.
        const juce::MemoryBlock zeros (sizeof (Padmira_AP), true);
        processor->getSharedData().getAudioDeviceManager().sendChangeMessage();
        runPostedMessages();
        pumpMessagesFor (150);
    }
}

// A host deletes the processor on its thread just as its web client's download ends. The
// message thread stays inside the announcement longer than the processor's destructor waits,
// each time, to hold it, as a slow listener may.
TEST_F (HostThreadTest, AProcessorDeletedOnAHostThreadWhileItsDownloadsEndIsAnnouncedGoesOnlyAfterTheAnnouncement)
{
    auto made = hostedProcessor();
    runPostedMessages();

    const auto existing = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("downloaded.bin");
    ASSERT_TRUE (existing.replaceWithText ("kept"));

    DeletionDuringCallback deletion ([&] { made = nullptr; }, 4 * MessageThread::Hold::defaultBoundMilliseconds);
    DeletionDuringChangeMessage listener (deletion);
    auto& downloader = made->getWebClient().downloader;
    downloader.addChangeListener (&listener);
    ASSERT_TRUE (downloader.startDownload (ServiceAddresses::serviceUrl ("/files/downloaded.bin"), existing, false));

    EXPECT_TRUE (deletion.finish());
    EXPECT_TRUE (deletion.callbackEntered());
    EXPECT_TRUE (deletion.deletionWaitedForCallback());
}

// The module may shut down once the host has deleted its last processor: nothing the processor
// showed, its web client's notices among it, may stay on the desktop.
TEST_F (HostThreadTest, AProcessorDeletedOnAHostThreadTakesItsWebClientsNoticesWithIt)
{
    auto made = hostedProcessor();
    runPostedMessages();

    const auto target = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("missing.bin");
    ASSERT_TRUE (made->getWebClient().downloader.startDownload (ServiceAddresses::serviceUrl ("/files/missing.bin"), target, false));
    ASSERT_TRUE (pumpMessagesUntil ([] { return noticeTextsOnDesktop().contains (Downloader::failedNotice); }));

    deleteOnHostThread (std::move (made));
    runPostedMessages();

    EXPECT_FALSE (noticeTextsOnDesktop().contains (Downloader::failedNotice));
}

//==============================================================================
// Hosts ask for the programs on their threads while the message thread switches them.
TEST_F (HostThreadTest, ProgramQueriesOnHostThreadsMeetAWholeSnapshotWhileProgramsChange)
{
    const juce::StringArray names { "Bass", "Keys", "Lead" };

    for (const auto& name : names)
        writeLoadablePreset (folder().getChildFile (name + ".fx"), 2741, 48);

    scanAndWait();
    ASSERT_EQ (processor->getProgramNames(), names);

    std::atomic<bool> stop { false };
    std::atomic<int> queries { 0 }, strayNames { 0 };

    std::thread host ([&] {
        while (! stop)
        {
            const auto current = processor->getCurrentProgram();
            const auto count = processor->getNumPrograms();

            for (int i = -1; i <= count; ++i)
            {
                const auto name = processor->getProgramName (i).removeCharacters ("*");

                if (name.isNotEmpty() && ! names.contains (name) && name != "Default")
                    ++strayNames;
            }

            if (current < -1 || current >= count)
                ++strayNames;

            ++queries;
        }
    });

    // A host switching faster than the loads end, and one that waits for each.
    constexpr int switches = 300;

    for (int i = 0; i < switches; ++i)
    {
        processor->setCurrentProgram (i % names.size());
        processor->setDirty (i % 2 == 0);

        if (i % 10 == 9)
        {
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); }));
        }
    }

    ASSERT_TRUE (pumpMessagesUntil ([&] { return queries.load() > 10; }));
    stop = true;
    host.join();

    EXPECT_EQ (strayNames.load(), 0);
    EXPECT_EQ (processor->getCurrentProgram(), (switches - 1) % names.size());
}

// A host asks to rename the program: the preset is saved, on the message thread, and the host
// hears of it there.
TEST_F (HostThreadTest, ChangingAProgramNameOnAHostThreadSavesOnTheMessageThread)
{
    RecordingHost host;
    processor->addListener (&host);
    processor->metaTree = meta ({ { "name", "Bass" } });

    onHostThread ([&] { processor->changeProgramName (0, "Renamed"); });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return folder().getChildFile ("Bass.fx").existsAsFile() && ! processor->isSaving(); }));
    runPostedMessages();

    EXPECT_FALSE (host.calledOffMessageThread.load());
    EXPECT_GE (host.displayUpdates.load(), 1);
    processor->removeListener (&host);
}

//==============================================================================
// States a host may hand over that this processor cannot use, each on the message thread and on
// a host thread: the processor keeps playing, says what it could not use, and saves what it plays.
TEST_F (HostThreadTest, BadStatesOnAnyThreadKeepTheInstrumentPlayingAndSavingWhatItPlays)
{
    auto reference = hostedProcessor();
    const auto good = stateWithPlayer (*reference, attributes ({ { "scale", "1453" }, { "baseNote", "50" } }));
    deleteOnHostThread (std::move (reference));

    juce::MemoryBlock huge;
    {
        juce::XmlElement root ("OtherSynth");
        root.setAttribute ("blob", juce::String::repeatedString ("x", 8 * 1024 * 1024));
        juce::AudioProcessor::copyXmlToBinary (root, huge);
    }

    juce::MemoryBlock hugeOurs;
    {
        auto xml = xmlOf (good);
        for (int i = 0; i < 20000; ++i)
            xml->createNewChildElement ("Extra" + juce::String (i))->setAttribute ("v", juce::String::repeatedString ("y", 64));
        juce::AudioProcessor::copyXmlToBinary (*xml, hugeOurs);
    }

    struct Case
    {
        juce::String what;
        juce::MemoryBlock data;
        juce::String notice; // a part of the notice the user reads
    };

    const auto withPlayer = [] (const juce::MemoryBlock& state, const char* scale, const char* base) {
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        auto* player = xml->getChildByName (Padmira_AP::stateChildName);
        player->setAttribute ("scale", scale);
        player->setAttribute ("baseNote", base);
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    };

    std::vector<Case> cases {
        { "another processor's state", blobOfXml ("<OtherSynth gain=\"1\"/>"), "is not one of" },
        { "a huge state of another processor", huge, "is not one of" },
        { "cut in half", juce::MemoryBlock (good.getData(), good.getSize() / 2), "could not be read" },
        { "cut to its header", juce::MemoryBlock (good.getData(), 8), "could not be read" },
        { "base note beyond any int", withPlayer (good, "1453", "1e300"), "could not use" },
        { "base note not a number", withPlayer (good, "1453", "NaN"), "could not use" },
        { "base note far below", withPlayer (good, "1453", "-99999999"), "could not use" },
        { "scale with no pitch class", withPlayer (good, "0", "50"), "could not use" },
        { "scale beyond twelve bits", withPlayer (good, "99999999999", "50"), "could not use" },
        { "scale as text", withPlayer (good, "minor", "50"), "could not use" },
        { "a huge state of its own", hugeOurs, {} },
    };

    for (const auto& c : cases)
    {
        for (const auto hostThread : { false, true })
        {
            SCOPED_TRACE ((c.what + (hostThread ? " on a host thread" : " on the message thread")).toStdString());
            closeNotices();

            auto target = hostedProcessor();

            const auto handOver = [&] { target->setStateInformation (c.data.getData(), (int) c.data.getSize()); };

            if (hostThread)
                onHostThread (handOver);
            else
                handOver();

            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! target->isLoading(); }));
            runPostedMessages();

            const auto texts = notices();
            EXPECT_TRUE (texts.joinIntoString ("\n").contains (c.notice)) << texts.joinIntoString (" | ");

            // It plays: the note its layout gives the pad, when that is a MIDI note.
            const auto expected = target->getNoteForPad (56);
            EXPECT_EQ (playedNote (*target, 56), juce::isPositiveAndBelow (expected, 128) ? expected : -1);

            // It saves what it plays: a fresh processor given the saved state plays the same.
            const auto saved = stateOf (*target);
            auto check = hostedProcessor();
            check->setStateInformation (saved.getData(), (int) saved.getSize());
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! check->isLoading(); }));
            runPostedMessages();

            for (int pad = 0; pad < Padmira_AP::numPads; pad += 9)
                EXPECT_EQ (playedNote (*check, pad), playedNote (*target, pad)) << "pad " << pad;

            EXPECT_EQ (check->scaleMask.load(), target->scaleMask.load());
            EXPECT_EQ (check->baseNote.load(), target->baseNote.load());

            deleteOnHostThread (std::move (check));
            deleteOnHostThread (std::move (target));
        }
    }
}

//==============================================================================
// A host saves on its own thread at any moment, also while the message thread changes the
// program, loads a preset by name or restores a state: every save is a whole state of this
// processor, the one played or the one being loaded, and restores.
TEST_F (HostThreadTest, EverySaveDuringProgramChangesLoadsAndRestoresIsAWholeStateThatRestores)
{
    struct Layout
    {
        int scale, base;
    };

    const std::pair<const char*, Layout> presets[] { { "Bass", { 4095, 50 } }, { "Keys", { 1453, 52 } }, { "Lead", { 661, 55 } } };
    const Layout restored { 2773, 45 };
    std::vector<std::pair<int, int>> known { { Padmira_AP::defaultScaleMask, Padmira_AP::defaultBaseNote }, { restored.scale, restored.base } };

    for (const auto& [name, layout] : presets)
    {
        writeLoadablePreset (folder().getChildFile (juce::String (name) + ".fx"), layout.scale, layout.base);
        known.emplace_back (layout.scale, layout.base);
    }

    scanAndWait();
    ASSERT_EQ (processor->getProgramNames().size(), 3);

    const auto hostState = stateWithPlayer (*processor, attributes ({ { "scale", "2773" }, { "baseNote", "45" } }));

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 };
    juce::CriticalSection seenLock;
    juce::StringArray strays;
    std::set<juce::String> seen;

    std::thread host ([&] {
        while (! stop)
        {
            const auto state = stateOf (*processor);
            const auto xml = xmlOf (state);
            const auto* player = playerOf (xml.get());
            const auto layout = player != nullptr ? std::make_pair (player->getIntAttribute ("scale", -1), player->getIntAttribute ("baseNote", -1))
                                                  : std::make_pair (-1, -1);
            const juce::ScopedLock sl (seenLock);
            ++saves;

            // The name and the layout of one save belong to the same preset; a state that names
            // none of them plays the default or the host's layout.
            const auto name = xml != nullptr ? xml->getStringAttribute ("name") : juce::String();
            const auto* named = std::find_if (std::begin (presets), std::end (presets), [&] (const auto& p) { return name == p.first; });
            const auto belongsToItsName = named != std::end (presets)
                                              ? layout == std::make_pair (named->second.scale, named->second.base)
                                              : std::find (known.begin(), known.begin() + 2, layout) != known.begin() + 2;

            if (xml == nullptr || ! xml->hasTagName ("VWPadmira") || ! belongsToItsName
                || std::find (known.begin(), known.end(), layout) == known.end())
                strays.addIfNotAlreadyThere (xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine()) : juce::String ("no state"));
            else
                seen.insert (state.toBase64Encoding());
        }
    });

    for (int round = 0; round < 30; ++round)
    {
        processor->setCurrentProgram (round % 3);

        if (round % 3 == 1)
            processor->loadPresetByName (presets[(round + 1) % 3].first, false);

        if (round % 5 == 4)
            processor->setStateInformation (hostState.getData(), (int) hostState.getSize());

        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); }));

        // Once loaded, the preset's metadata changes on the message thread: the web service
        // grants or withdraws ownership, the host asks for the preset to be saved.
        for (int change = 0; change < 20; ++change)
        {
            processor->setCurrentPresetOwned (change % 2 == 0);
            pumpMessagesFor (1);
        }

        if (processor->getCurrentPresetIndex() >= 0)
        {
            processor->changeProgramName (processor->getCurrentPresetIndex(), {});
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isSaving(); }));
        }
    }

    ASSERT_TRUE (pumpMessagesUntil ([&] { return saves.load() > 100; }));
    stop = true;
    host.join();

    EXPECT_TRUE (strays.isEmpty()) << strays.size() << " kinds of save were no state of this processor, played no known layout or another preset's than they named:\n"
                                   << strays.joinIntoString ("\n");

    // Each kind of save restores.
    for (const auto& text : seen)
    {
        juce::MemoryBlock state;
        state.fromBase64Encoding (text);
        auto check = hostedProcessor();
        EXPECT_EQ (check->applyStateInformation (state.getData(), (int) state.getSize()), InternalPlugin::StateResult::restoring);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! check->isLoading(); }));
        deleteOnHostThread (std::move (check));
    }
}

//==============================================================================
// A host chooses programs and hands states over in any order, on the message thread, on a thread
// of its own or on the audio thread, before the message thread has taken the one before: the
// program or state asked for last is what plays and what a save returns under its name.
TEST_F (HostThreadTest, TheProgramOrStateAskedForLastWinsInEveryOrderAndOnEveryThread)
{
    using Layout = PlayedLayout;
    const std::pair<const char*, Layout> presets[] { { "Bass", { 4095, 50 } }, { "Keys", { 1453, 52 } } };

    for (const auto& [name, layout] : presets)
        writeLoadablePreset (folder().getChildFile (juce::String (name) + ".fx"), layout.scale, layout.base);

    scanAndWait();
    ASSERT_EQ (processor->getProgramNames(), juce::StringArray ("Bass", "Keys"));

    // A session's own state, named after no preset.
    const Layout projectLayout { 2773, 45 };
    auto projectXml = xmlOf (stateWithPlayer (*processor, attributes ({ { "scale", "2773" }, { "baseNote", "45" } })));
    projectXml->setAttribute ("name", "project");
    projectXml->setAttribute ("preset_name", "project");
    juce::MemoryBlock projectState;
    juce::AudioProcessor::copyXmlToBinary (*projectXml, projectState);

    enum class Thread
    {
        message,
        host,
        audio
    };

    struct Call
    {
        Thread thread;
        int program; // -2: the project's state handed over
    };

    constexpr int handOver = -2;

    struct Case
    {
        const char* name;
        std::vector<Call> calls;
        juce::String expectedName;
        Layout expectedLayout;
    };

    const std::vector<Case> cases {
        { "the program played before a restore, chosen while it runs, on the message thread", { { Thread::message, handOver }, { Thread::message, 0 } }, "Bass", presets[0].second },
        { "the program played before a restore, chosen while it runs, on a host thread", { { Thread::message, handOver }, { Thread::host, 0 } }, "Bass", presets[0].second },
        { "the program played before a restore, chosen while it runs, on the audio thread", { { Thread::message, handOver }, { Thread::audio, 0 } }, "Bass", presets[0].second },
        { "the program played before a restore handed over on a host thread", { { Thread::host, handOver }, { Thread::message, 0 } }, "Bass", presets[0].second },
        { "another program while a restore runs", { { Thread::message, handOver }, { Thread::host, 1 } }, "Keys", presets[1].second },
        { "two changes on a host thread before the message thread runs", { { Thread::host, 1 }, { Thread::host, 0 } }, "Bass", presets[0].second },
        { "a change on the audio thread, then one on the message thread", { { Thread::audio, 1 }, { Thread::message, 0 } }, "Bass", presets[0].second },
        { "a change on a host thread, then a restore", { { Thread::host, 1 }, { Thread::message, handOver } }, "project", projectLayout },
        { "a change on the message thread, then a restore on a host thread", { { Thread::message, 1 }, { Thread::host, handOver } }, "project", projectLayout },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Each case starts from the first preset, settled.
        loadProgram ("Bass");
        ASSERT_EQ (processor->getCurrentPresetIndex(), 0);

        for (const auto& call : c.calls)
        {
            const auto work = [&] {
                if (call.program == handOver)
                    processor->setStateInformation (projectState.getData(), (int) projectState.getSize());
                else
                    processor->setCurrentProgram (call.program);
            };

            if (call.thread == Thread::message)
                work();
            else if (call.thread == Thread::host)
                onHostThread (work);
            else
                std::thread (work).join();
        }

        const auto played = [&] { return Layout { processor->scaleMask.load(), processor->baseNote.load() }; };
        const auto settled = [&] { return ! processor->isLoading() && processor->getCurrentPresetName() == c.expectedName && played() == c.expectedLayout; };

        EXPECT_TRUE (pumpMessagesUntil (settled)) << "plays " << played() << " as '" << processor->getCurrentPresetName() << "'";

        // Nothing asked for earlier arrives later.
        pumpMessagesFor (5 * MessageThreadRelay::pollIntervalMs);
        runPostedMessages();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); }));
        EXPECT_EQ (played(), c.expectedLayout);

        const auto saved = xmlOf (stateOf (*processor));
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getStringAttribute ("name"), c.expectedName);
        ASSERT_NE (playerOf (saved.get()), nullptr);
        EXPECT_EQ ((Layout { playerOf (saved.get())->getIntAttribute ("scale"), playerOf (saved.get())->getIntAttribute ("baseNote") }), c.expectedLayout);
    }
}

// A host chooses a program on its own thread or on the audio thread and deletes the processor
// before the message thread has taken the choice: nothing of the deleted processor runs.
TEST_F (HostThreadTest, AProcessorDeletedWithAProgramChangePendingIsNeverCalledAfterwards)
{
    writeLoadablePreset (folder().getChildFile ("Bass.fx"), 4095, 50);
    writeLoadablePreset (folder().getChildFile ("Keys.fx"), 1453, 52);

    for (int round = 0; round < 40; ++round)
    {
        auto made = hostedProcessor();

        // Known as programs from the start: a host reads the list as it sets the instance up.
        ASSERT_EQ (made->getNumPrograms(), 2);

        onHostThread ([&] {
            made->setCurrentProgram (round % 2);

            if (round % 3 == 0)
                made = nullptr;
        });

        if (made != nullptr)
        {
            // The audio thread's choice, the host's after it.
            std::thread ([&] { made->setCurrentProgram ((round + 1) % 2); }).join();
            deleteOnHostThread (std::move (made));
        }

        // The relay's poll and a call posted for it meanwhile find it gone.
        pumpMessagesFor (2 * MessageThreadRelay::pollIntervalMs);
        runPostedMessages();
    }
}

//==============================================================================
// A host deletes the processor on its own thread right after handing it a state: the restore
// that the message thread was about to start never runs into the processor being destroyed
// (which ended the program with a pure virtual call).
TEST_F (HostThreadTest, AProcessorDeletedOnAHostThreadRightAfterAStateIsNeverRestoredInto)
{
    // A base note it cannot use: the restore then also names the processor in its notice.
    auto source = hostedProcessor();
    const auto state = stateWithPlayer (*source, attributes ({ { "scale", "4095" }, { "baseNote", "NaN" } }));
    deleteOnHostThread (std::move (source));

    for (int round = 0; round < 200; ++round)
    {
        auto made = hostedProcessor();

        onHostThread ([&] {
            made->setStateInformation (state.getData(), (int) state.getSize());
            made = nullptr;
        });

        // A call posted for it meanwhile finds it gone.
        runPostedMessages();
    }
}

// A host deletes the processor on a worker thread while its message thread waits for that
// worker and dispatches nothing: the deletion ends all the same, and the message thread, once
// it goes on, calls nothing of the deleted processor.
TEST_F (HostThreadTest, AProcessorDeletedOnAWorkerThatTheMessageThreadWaitsForIsDeleted)
{
    for (const auto restoring : { false, true })
    {
        SCOPED_TRACE (restoring ? "with a restore handed over" : "settled");
        auto made = hostedProcessor();
        runPostedMessages();
        const auto state = stateOf (*made);

        juce::WaitableEvent deleted;
        std::thread worker ([&] {
            if (restoring)
                made->setStateInformation (state.getData(), (int) state.getSize());

            made = nullptr;
            deleted.signal();
        });

        if (! deleted.wait (60000))
        {
            std::fprintf (stderr, "Deadlock: deleting a processor on a worker that the message thread waits for\n");
            std::fflush (stderr);
            std::_Exit (1);
        }

        worker.join();
        processor->getSharedData().getAudioDeviceManager().sendChangeMessage();
        runPostedMessages();
        pumpMessagesFor (150);
    }
}

//==============================================================================
namespace
{
    /** The pad instrument as JUCE's VST3 client makes it, whose next program count on the message
        thread first runs a host's call: the count is the first thing a program choice asks, so the
        call comes after the choice was made and before its file is read. */
    struct Vst3ProcessorWithHostCall : public PresetProcessor
    {
        int getNumPrograms() override
        {
            if (MessageThread::isCurrent())
                if (auto call = std::exchange (onProgramCount, nullptr))
                    call();

            return PresetProcessor::getNumPrograms();
        }

        std::function<void()> onProgramCount;
    };

    class Vst3ProgramTest : public HostThreadTest
    {
    protected:
        /** A fresh processor of the VST3 client over presets Wide (base 50), Zed (60) and more;
            what it starts with has not run yet. */
        void makeVst3Processor (std::initializer_list<std::pair<const char*, int>> presets)
        {
            const auto presetFolder = folder();
            processor = nullptr;
            ASSERT_TRUE (presetFolder.deleteRecursively());

            for (const auto& [name, base] : presets)
                writeLoadablePreset (presetFolder.getChildFile (juce::String (name) + ".fx"), 4095, base);

            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
            auto made = std::make_unique<Vst3ProcessorWithHostCall>();
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            vst3 = made.get();
            processor = std::move (made);
            processor->finishCreation();
        }

        /** A session's state: the preset Wide, changed to base 52. */
        juce::MemoryBlock wideChanged()
        {
            auto xml = xmlOf (stateWithPlayer (*processor, attributes ({ { "scale", "4095" }, { "baseNote", "52" } })));
            xml->setAttribute ("name", "Wide");
            xml->setAttribute ("preset_name", "Wide");
            juce::MemoryBlock state;
            juce::AudioProcessor::copyXmlToBinary (*xml, state);
            return state;
        }

        void handOver (const juce::MemoryBlock& state)
        {
            processor->setStateInformation (state.getData(), (int) state.getSize());
        }

        /** Whether the processor settles playing and saving base note 52 as Wide, and stays so
            once everything asked for earlier has arrived. */
        testing::AssertionResult settlesOnTheSession()
        {
            const auto settled = [&] {
                return ! processor->isLoading() && processor->getCurrentPresetName() == "Wide" && processor->baseNote.load() == 52;
            };

            if (! pumpMessagesUntil (settled))
                return testing::AssertionFailure() << "plays base " << processor->baseNote.load() << " as '" << processor->getCurrentPresetName() << "'";

            pumpMessagesFor (5 * MessageThreadRelay::pollIntervalMs);
            runPostedMessages();

            if (! pumpMessagesUntil (settled))
                return testing::AssertionFailure() << "later plays base " << processor->baseNote.load() << " as '" << processor->getCurrentPresetName() << "'";

            const auto saved = xmlOf (stateOf (*processor));

            if (saved == nullptr || saved->getStringAttribute ("name") != "Wide" || playerOf (saved.get()) == nullptr
                || playerOf (saved.get())->getIntAttribute ("baseNote") != 52)
                return testing::AssertionFailure() << "saves " << (saved != nullptr ? saved->toString() : juce::String ("nothing"));

            return testing::AssertionSuccess();
        }

        Vst3ProcessorWithHostCall* vst3 = nullptr;
    };
}

// JUCE's VST3 client reads the current program as the host hands the controller a state, and
// again as it sets its program parameter to that answer: two answers that differ load the
// first one's preset file. A host that restores its project's parameters sets the program the
// session names. From the moment a state that names a program is handed over, the host is
// told that program, and choosing it is no change: the session's own state plays, never the
// file, and the host's program calls meet it on the message thread's time and on their own.
TEST_F (Vst3ProgramTest, AHostsProgramCallsAroundAStateThatNamesAProgramLeaveTheSessionPlaying)
{
    enum class Around
    {
        controllerReadsBeforeAndAfterTheMetadata,
        namedProgramSetWhileItRestores,
        namedProgramSetOnTheHostsThread
    };

    struct Case
    {
        const char* name;
        Around around;
    };

    for (const auto& c : { Case { "the controller reads the program as the state comes and once its metadata is taken", Around::controllerReadsBeforeAndAfterTheMetadata },
                           Case { "the program the session names, set on the message thread while it restores", Around::namedProgramSetWhileItRestores },
                           Case { "the program the session names, set on the host's thread as it hands the state over", Around::namedProgramSetOnTheHostsThread } })
    {
        SCOPED_TRACE (c.name);
        ASSERT_NO_FATAL_FAILURE (makeVst3Processor ({ { "Wide", 50 }, { "Zed", 60 } }));
        ASSERT_NO_FATAL_FAILURE (loadProgram ("Zed"));
        ASSERT_EQ (processor->baseNote.load(), 60);
        const auto session = wideChanged();

        // The host's thread hands the state over while the message thread has not yet taken it.
        int firstAnswer = -2;
        runWhileMessageThreadIsStuck ([&] {
            handOver (session);
            firstAnswer = processor->getCurrentProgram();

            // Queued behind the restore's start and ahead of its end.
            if (c.around == Around::namedProgramSetWhileItRestores)
                juce::MessageManager::callAsync ([&] { processor->setCurrentProgram (0); });

            // The host sets its program parameter to the program as it restores it.
            if (c.around == Around::namedProgramSetOnTheHostsThread)
                processor->setCurrentProgram (0);
        });

        EXPECT_EQ (firstAnswer, 0) << "the program the session names";

        if (c.around == Around::controllerReadsBeforeAndAfterTheMetadata)
        {
            // The second read, once the message thread has taken the session's metadata.
            ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->getCurrentPresetIndex() == 0; }));
            onHostThread ([&] {
                if (const auto second = processor->getCurrentProgram(); second != firstAnswer)
                    processor->setCurrentProgram (firstAnswer);
            });
        }

        EXPECT_TRUE (settlesOnTheSession());
        EXPECT_EQ (processor->getCurrentProgram(), 0);
    }
}

// A program choice is read from its file before it plays. A state a host hands over on its
// own thread meanwhile came later, and plays: whether the choice is the preset a fresh VST3
// instance starts with, the first program it falls back to, or the host's own, and whether the
// state comes as the choice starts or once its change has emptied the trees for the file.
TEST_F (Vst3ProgramTest, AStateHandedOverWhileAProgramIsReadPlaysInsteadOfIt)
{
    enum class Choice
    {
        startingPreset,
        firstProgramInstead,
        hostsChoice,
        hostsChoiceUnderWay
    };

    struct Case
    {
        const char* name;
        Choice choice;
    };

    /** Runs a call once, as the processor's "presets" tree first changes: a fresh processor's
        first program change lists the preset there (or takes the library's) once it has begun,
        before the file's state is handed to the restore. */
    struct OnPresetsTaken : public juce::ValueTree::Listener
    {
        void valueTreeRedirected (juce::ValueTree&) override { taken(); }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { taken(); }

        void taken()
        {
            if (auto call = std::exchange (onTaken, nullptr))
                call();
        }

        std::function<void()> onTaken;
    };

    for (const auto& c : { Case { "the preset a fresh instance starts with", Choice::startingPreset },
                           Case { "the first program a fresh instance starts with", Choice::firstProgramInstead },
                           Case { "a program the host chose", Choice::hostsChoice },
                           Case { "a program the host chose, its change under way", Choice::hostsChoiceUnderWay } })
    {
        SCOPED_TRACE (c.name);

        if (c.choice == Choice::startingPreset)
            ASSERT_NO_FATAL_FAILURE (makeVst3Processor ({ { "Wide", 50 }, { "Zed", 60 }, { "Default", 45 } }));
        else
            ASSERT_NO_FATAL_FAILURE (makeVst3Processor ({ { "Wide", 50 }, { "Zed", 60 } }));

        const auto session = wideChanged();

        // Plainly joined: the message thread, inside the choice, dispatches nothing meanwhile.
        const auto hostHandsOver = [&] { std::thread ([&] { handOver (session); }).join(); };
        OnPresetsTaken presetsTaken;

        if (c.choice == Choice::hostsChoiceUnderWay)
        {
            presetsTaken.onTaken = hostHandsOver;
            processor->presetsTree.addListener (&presetsTaken);
            processor->setCurrentProgram (1);
            processor->presetsTree.removeListener (&presetsTaken);
            ASSERT_EQ (presetsTaken.onTaken, nullptr) << "the change never took the library's presets";
        }
        else
        {
            vst3->onProgramCount = hostHandsOver;

            if (c.choice == Choice::hostsChoice)
                processor->setCurrentProgram (1);

            // What a fresh instance starts with runs on the message thread.
            ASSERT_TRUE (pumpMessagesUntil ([&] { return vst3->onProgramCount == nullptr; })) << "no program was chosen";
        }

        EXPECT_TRUE (settlesOnTheSession());
    }
}
