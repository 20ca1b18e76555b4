#include "core/HostStateTesting.h"
#include "core/ParameterAutomator.h"
#include "support/Fixtures.h"
#include "support/HostileXml.h"

#include <thread>

namespace
{
    using Result = InternalPlugin::StateResult;

    const std::vector<float> valuesA { -7.5f, 2.25f, 9.0f }, valuesB { 4.0f, -3.5f, -9.25f };
}

//==============================================================================
TEST_F (HostStateTest, RoundTripThroughTheLoadSaveThreadRestoresEveryPartAndMarksItClean)
{
    StatefulInstrument source;
    source.setValues ({ 4.0f, -3.5f, -9.25f });
    source.setScale (1453, 50);
    source.setMeta ("preset_name", "Bass");
    source.setMeta ("preset_group", "Low");
    source.setMeta ("dirty", true);

    const auto state = stateOf (source);
    const auto xml = xmlOf (state);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VWPadmira");

    // An empty "name" falls back on "preset_name", and both rows carry it.
    EXPECT_EQ (xml->getStringAttribute ("name"), "Bass");
    EXPECT_EQ (xml->getStringAttribute ("preset_name"), "Bass");
    EXPECT_EQ (xml->getStringAttribute ("preset_group"), "Low");

    for (int i = 0; i < StatefulInstrument::numListParams; ++i)
        EXPECT_NE (xml->getChildByName ("Parameter" + juce::String (i)), nullptr) << i;

    ASSERT_NE (xml->getChildByName (Padmira_AP::stateChildName), nullptr);

    StatefulInstrument target;
    target.setValues ({ -7.5f, 2.25f, 9.0f });
    target.setDirty (true);
    RecordingHost host;
    target.addListener (&host);

    target.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (target.isLoading());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! target.isLoading(); }));

    EXPECT_TRUE (valuesAre (target.getValues(), valuesB));
    EXPECT_EQ (target.scaleMask.load(), 1453);
    EXPECT_EQ (target.baseNote.load(), 50);
    EXPECT_FALSE ((bool) target.getMeta ("dirty"));
    EXPECT_TRUE (target.presetRefreshDone.load());

    // The host hears of the restore, and only ever on the message thread.
    EXPECT_GT (host.displayUpdates.load(), 0);
    EXPECT_FALSE (host.calledOffMessageThread.load());
    target.removeListener (&host);

    const auto again = xmlOf (stateOf (target));
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->getStringAttribute ("dirty"), "0");

    for (int i = 0; i < StatefulInstrument::numListParams; ++i)
    {
        const auto name = "Parameter" + juce::String (i);
        EXPECT_TRUE (again->getChildByName (name)->isEquivalentTo (xml->getChildByName (name), false)) << name;
    }

    EXPECT_TRUE (again->getChildByName (Padmira_AP::stateChildName)->isEquivalentTo (xml->getChildByName (Padmira_AP::stateChildName), false));
}

// A host hears of a restore once it is in place, whichever thread handed it over, and only ever
// on the message thread.
TEST_F (HostStateTest, TheHostHearsOfARestoreOnTheMessageThreadWhicheverThreadHandedItOver)
{
    StatefulInstrument source;
    source.setValues ({ 4.0f, -3.5f, -9.25f });
    const auto state = stateOf (source);

    for (const auto onHostThread : { false, true })
    {
        const auto what = onHostThread ? "handed over on a host thread" : "handed over on the message thread";
        StatefulInstrument target;
        target.setValues ({ -7.5f, 2.25f, 9.0f });
        RecordingHost host;
        target.addListener (&host);

        const auto handOver = [&] { target.setStateInformation (state.getData(), (int) state.getSize()); };

        if (onHostThread)
            std::thread (handOver).join();
        else
            handOver();

        const auto heardAtHandOver = host.displayUpdates.load();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! target.isLoading(); })) << what;
        EXPECT_TRUE (pumpMessagesUntil ([&] { return host.displayUpdates.load() > heardAtHandOver; })) << what << ": the host never heard the restore end";
        EXPECT_TRUE (valuesAre (target.getValues(), valuesB)) << what;
        EXPECT_FALSE (host.calledOffMessageThread.load()) << what;
        target.removeListener (&host);
    }
}

TEST_F (HostStateTest, GetStateDuringAPendingRestoreGivesBackTheStateHandedOver)
{
    StatefulInstrument source;
    source.setValues ({ 4.0f, -3.5f, -9.25f });
    source.setMeta ("name", "Lead");
    const auto state = stateOf (source);

    StatefulInstrument target;
    target.setValues ({ -7.5f, 2.25f, 9.0f });
    target.setStateInformation (state.getData(), (int) state.getSize());

    // From the message thread and from a host's own thread alike.
    const auto onMessageThread = xmlOf (stateOf (target));
    std::unique_ptr<juce::XmlElement> onHostThread;
    std::thread host ([&] { onHostThread = xmlOf (stateOf (target)); });
    host.join();

    for (const auto* xml : { onMessageThread.get(), onHostThread.get() })
    {
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->isEquivalentTo (xmlOf (state).get(), false));
        EXPECT_EQ (xml->getStringAttribute ("name"), "Lead");
    }

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! target.isLoading(); }));
    EXPECT_TRUE (valuesAre (target.getValues(), valuesB));
}

// A host that saves while a started restore waits to apply gets back the state it handed over,
// at once, and the restore still applies.
TEST_F (HostStateTest, GetStateBetweenTheStartAndTheApplyOfARestoreKeepsTheRestore)
{
    StatefulInstrument source;
    source.setValues ({ 4.0f, -3.5f, -9.25f });
    source.setMeta ("name", "Lead");
    const auto state = stateOf (source);

    StatefulInstrument target;
    target.setValues ({ -7.5f, 2.25f, 9.0f });

    std::unique_ptr<juce::XmlElement> onHostThread;
    std::atomic<bool> returned { false };
    std::thread host;

    {
        // The pass, once started, waits here before it applies anything.
        const juce::ScopedLock beforeTheApply (target.restoreLock);
        target.setStateInformation (state.getData(), (int) state.getSize());

        // Whatever was posted to start the pass has run.
        auto started = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([started] { *started = true; });
        ASSERT_TRUE (pumpMessagesUntil ([&] { return started->load(); }));

        host = std::thread ([&] {
            onHostThread = xmlOf (stateOf (target));
            returned = true;
        });

        EXPECT_TRUE (pumpMessagesUntil ([&] { return returned.load(); }, 2000)) << "the host's save waited for the restore";
    }

    host.join();
    ASSERT_NE (onHostThread, nullptr);
    EXPECT_TRUE (onHostThread->isEquivalentTo (xmlOf (state).get(), false));

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! target.isLoading(); }));
    EXPECT_TRUE (valuesAre (target.getValues(), valuesB)) << "the restore was dropped";
    EXPECT_EQ (target.getMeta ("name"), "Lead");
}

//==============================================================================
TEST_F (HostStateTest, StateThatIsNotOursOrIsBrokenRestoresNothingAndSaysWhy)
{
    StatefulInstrument source;
    source.setValues ({ 4.0f, -3.5f, -9.25f });
    source.setMeta ("name", juce::String (juce::CharPointer_UTF8 ("B\xc3\xa4sse \xc3\x9cnd H\xc3\xb6hen")));
    const auto good = stateOf (source);

    struct Case
    {
        juce::String what;
        juce::MemoryBlock data;
        std::vector<Result> allowed;
    };

    const std::vector<Result> refused { Result::unreadable, Result::notOurs };

    std::vector<Case> cases {
        { "plain XML text", juce::MemoryBlock ("<VWPadmira/>", 12), { Result::unreadable } },
        { "three bytes", juce::MemoryBlock ("VC2", 3), { Result::unreadable } },
        { "another plug-in's state", blobOf ("<OtherSynth gain=\"1\"/>"), { Result::notOurs } },
        { "a tree of the state's inner type", blobOf ("<state/>"), { Result::notOurs } },
    };

    // Cut at every length: only the cut of the final zero byte still holds the whole text.
    for (size_t length = 0; length < good.getSize(); ++length)
        cases.push_back ({ "cut to " + juce::String ((int) length) + " bytes",
                           juce::MemoryBlock (good.getData(), length),
                           length + 1 == good.getSize() ? std::vector<Result> { Result::restoring } : std::vector<Result> { Result::unreadable } });

    // The length field lies: longer than the data, negative, zero.
    for (const auto length : { 0x7fffffffu, 0xffffffffu, 0u })
    {
        auto lying = good;
        static_cast<juce::uint32*> (lying.getData())[1] = juce::ByteOrder::swapIfBigEndian (length);
        cases.push_back ({ "length " + juce::String::toHexString ((juce::int64) length), lying, { Result::unreadable } });
    }

    // One short drops the final ">", which JUCE's reader forgives: refused or restored whole.
    {
        auto lying = good;
        static_cast<juce::uint32*> (lying.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) good.getSize() - 10);
        cases.push_back ({ "length one short", lying, { Result::unreadable, Result::restoring } });
    }

    // Bytes that are no proper UTF-8 in the preset's name: overlong forms, a lone continuation
    // byte, a cut sequence. Refused, or restored whole: never an assertion, never half a state.
    const auto goodText = xmlOf (good)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    for (const juce::String bytes : { "c0 80", "e0 80 80", "80", "e2 82", "ff fe", "f8 88 80 80 80" })
    {
        juce::MemoryBlock text;
        text.loadFromHexString (juce::String::toHexString (goodText.toRawUTF8(), 17) + " " + bytes);
        text.append (goodText.toRawUTF8() + 17, goodText.getNumBytesAsUTF8() - 17);

        cases.push_back ({ "name with bytes " + bytes, HostileXml::asHostState (text), { Result::unreadable, Result::restoring } });
    }

    juce::Random random (20240531);

    for (int i = 0; i < 20; ++i)
    {
        auto garbage = randomBytes (random, 9 + random.nextInt (200));
        static_cast<juce::uint32*> (garbage.getData())[0] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
        cases.push_back ({ "random bytes " + juce::String (i), garbage, refused });
    }

    for (const auto& c : cases)
    {
        StatefulInstrument target;
        target.setValues ({ -7.5f, 2.25f, 9.0f });
        const auto before = stateOf (target);

        const auto result = target.applyStateInformation (c.data.getData(), (int) c.data.getSize());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! target.isLoading(); })) << c.what;
        EXPECT_NE (std::find (c.allowed.begin(), c.allowed.end(), result), c.allowed.end()) << c.what << ": " << (int) result;

        if (result == Result::restoring)
        {
            EXPECT_TRUE (valuesAre (target.getValues(), valuesB)) << c.what;
        }
        else
        {
            EXPECT_TRUE (valuesAre (target.getValues(), valuesA)) << c.what;
            EXPECT_EQ (asString (stateOf (target)), asString (before)) << c.what;
        }
    }
}

// JUCE's own reader also takes a length that counts the text's terminating zero: such a state
// is read whole. A zero inside the counted text still is not.
TEST_F (HostStateTest, AStateWhoseLengthCountsItsTerminatingZeroIsRead)
{
    StatefulInstrument source;
    source.setValues ({ 4.0f, -3.5f, -9.25f });
    const auto good = stateOf (source);
    const auto textLength = (juce::uint32) good.getSize() - 9;

    const auto withLength = [] (juce::MemoryBlock state, juce::uint32 length) {
        static_cast<juce::uint32*> (state.getData())[1] = juce::ByteOrder::swapIfBigEndian (length);
        return state;
    };

    const auto withZeros = [] (juce::MemoryBlock state, size_t count) {
        const juce::MemoryBlock zeros (count, true);
        state.append (zeros.getData(), zeros.getSize());
        return state;
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
        Result expected;
    };

    const Case cases[] {
        { "the text and its zero", withLength (good, textLength + 1), Result::restoring },
        { "the text and two zeros", withLength (withZeros (good, 1), textLength + 2), Result::unreadable },
        { "the zero alone", withLength (withZeros (juce::MemoryBlock (good.getData(), 8), 1), 1), Result::unreadable },
    };

    for (const auto& c : cases)
    {
        StatefulInstrument target;
        target.setValues ({ -7.5f, 2.25f, 9.0f });

        EXPECT_EQ (target.applyStateInformation (c.data.getData(), (int) c.data.getSize()), c.expected) << c.what;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! target.isLoading(); })) << c.what;
        EXPECT_TRUE (valuesAre (target.getValues(), c.expected == Result::restoring ? valuesB : valuesA)) << c.what;
    }
}

// A state the processor cannot use changes nothing: a restore handed over before it still comes,
// and a save meanwhile gives that restore's state, never the one it replaces.
TEST_F (HostStateTest, AnUnusableStateKeepsTheRestoreHandedOverBeforeIt)
{
    StatefulInstrument source;
    source.setValues ({ 4.0f, -3.5f, -9.25f });
    source.setScale (4095, 50);
    const auto pending = stateOf (source);

    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
    };

    const Case cases[] {
        { "cut in half", juce::MemoryBlock (pending.getData(), pending.getSize() / 2) },
        { "plain XML text", juce::MemoryBlock ("<VWPadmira/>", 12) },
        { "no bytes at all", {} },
        { "another plug-in's state", blobOf ("<OtherSynth gain=\"1\"/>") },
    };

    for (const auto& c : cases)
    {
        StatefulInstrument target;
        target.setValues ({ -7.5f, 2.25f, 9.0f });
        std::unique_ptr<juce::XmlElement> saved;

        // On a host thread while the message thread waits: the pass is not started meanwhile.
        std::thread host ([&] {
            target.setStateInformation (pending.getData(), (int) pending.getSize());
            target.setStateInformation (c.data.getData(), (int) c.data.getSize());
            saved = xmlOf (stateOf (target));
        });

        host.join();
        ASSERT_NE (saved, nullptr) << c.what;
        EXPECT_TRUE (saved->isEquivalentTo (xmlOf (pending).get(), false)) << c.what << ": " << saved->toString();

        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! target.isLoading(); })) << c.what;
        EXPECT_TRUE (valuesAre (target.getValues(), valuesB)) << c.what;
        EXPECT_EQ (target.scaleMask.load(), 4095) << c.what;
        EXPECT_EQ (target.baseNote.load(), 50) << c.what;
    }
}

TEST_F (HostStateTest, StateTextTheParserWouldNeverEndIsRefusedOnTheHostsThread)
{
    std::vector<std::pair<juce::String, juce::MemoryBlock>> cases { { "the fuzzed state", fixtureBytes ("hostile/host-state-processing-instruction-hang.bin") } };

    for (const auto& markup : HostileXml::family ("VWPadmira"))
        if (! markup.isContent)
            cases.push_back ({ markup.what, HostileXml::asHostState (markup.text) });

    for (const auto& [what, data] : cases)
    {
        StatefulInstrument target;
        target.setValues ({ -7.5f, 2.25f, 9.0f });
        const auto before = stateOf (target);

        auto result = Result::restoring;
        std::thread host ([&, &data = data] { result = target.applyStateInformation (data.getData(), (int) data.getSize()); });
        host.join();

        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! target.isLoading(); })) << what;
        EXPECT_EQ (result, Result::unreadable) << what;
        EXPECT_TRUE (valuesAre (target.getValues(), valuesA)) << what;
        EXPECT_EQ (asString (stateOf (target)), asString (before)) << what;
    }
}

TEST_F (HostStateTest, StateOfANewerVersionRestoresWhatThisOneKnowsAndKeepsTheRest)
{
    const auto newer = blobOf ("<VWPadmira name=\"Pad\" product_version=\"6.85\" state_version=\"7.1\">"
                               "<Parameter1 value=\"3.5\" min=\"-10\" max=\"10\" units=\"\" quantize=\"0\"/>"
                               "<LPPlayer scale=\"1453\" baseNote=\"50\" swing=\"12\"/>"
                               "<Sequencer steps=\"16\"><Step index=\"0\" on=\"1\"/></Sequencer>"
                               "<Swing value=\"0.3\"/>"
                               "</VWPadmira>");

    StatefulInstrument target;
    target.setValues ({ -7.5f, 2.25f, 9.0f });

    EXPECT_EQ (target.applyStateInformation (newer.getData(), (int) newer.getSize()), Result::newerVersion);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! target.isLoading(); }));

    EXPECT_NEAR (target.getParamValue (1), 3.5f, 1e-5f);
    EXPECT_EQ (target.scaleMask.load(), 1453);

    // Saved again by this version, the newer version's own parts are still there, unchanged.
    const auto saved = xmlOf (stateOf (target));
    const auto given = xmlOf (newer);
    ASSERT_NE (saved, nullptr);

    for (const auto* type : { "Sequencer", "Swing" })
    {
        ASSERT_NE (saved->getChildByName (type), nullptr) << type;
        EXPECT_TRUE (saved->getChildByName (type)->isEquivalentTo (given->getChildByName (type), false)) << type;
    }

    // The version that wrote the state decides, part by part; the preset's own "product_version"
    // says nothing about it, and a state without the writer's version is an older one's.
    struct Case
    {
        const char* attributes;
        Result expected;
    };

    const Case cases[] {
        { "state_version=\"6.8.5\"", Result::restoring },
        { "state_version=\"6.8.4\"", Result::restoring },
        { "state_version=\"6.7\"", Result::restoring },
        { "state_version=\"abc\"", Result::restoring },
        { "state_version=\"-7\"", Result::restoring },
        { "state_version=\"6.8.6\"", Result::newerVersion },
        { "state_version=\"6.10\"", Result::newerVersion },
        { "state_version=\"7\"", Result::newerVersion },
        { "state_version=\"1e300\"", Result::newerVersion },
        { "product_version=\"7.0\"", Result::restoring },
        { "product_version=\"7.0\" state_version=\"6.8.5\"", Result::restoring },
        { "product_version=\"6.85\" state_version=\"7.0\"", Result::newerVersion },
    };

    for (const auto& c : cases)
    {
        const auto state = blobOf ("<VWPadmira " + juce::String (c.attributes) + "/>");
        EXPECT_EQ (target.applyStateInformation (state.getData(), (int) state.getSize()), c.expected) << c.attributes;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! target.isLoading(); }));
    }
}

// A state this version saved around a preset that a later version wrote ("product_version" 7.0)
// comes back without a word about a newer version.
TEST_F (HostStateTest, AStateThisVersionSavedIsNeverFromANewerVersion)
{
    StatefulInstrument source;
    source.setMeta ("name", "Pad");
    source.setMeta ("product_version", "7.0");
    const auto state = stateOf (source);

    StatefulInstrument target;
    EXPECT_EQ (target.applyStateInformation (state.getData(), (int) state.getSize()), Result::restoring);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! target.isLoading(); }));
}

//==============================================================================
TEST_F (HostStateTest, APropertyNamedLikeAParameterMarksThePresetDirtyExceptDuringALoad)
{
    StatefulInstrument processor;
    processor.setDirty (false);

    processor.loadPending = true;
    processor.setMeta ("Parameter1", 3);
    EXPECT_FALSE ((bool) processor.getMeta ("dirty"));

    processor.loadPending = false;
    processor.setMeta ("unrelated", 3);
    EXPECT_FALSE ((bool) processor.getMeta ("dirty"));

    processor.setMeta ("Parameter1", 4);
    EXPECT_TRUE ((bool) processor.getMeta ("dirty"));
}

//==============================================================================
/** A host that saves while the pass is inside a long step gets the state it handed over without
    waiting for the step, and the pass goes on to its end. JUCE's stopThread would have killed it
    after 2000 ms, inside the lock and with the file open that the step holds.
*/
TEST_F (HostStateTest, ASaveDuringALongRestoreStepNeitherWaitsForItNorEndsThePass)
{
    StatefulInstrument source;
    source.setValues ({ 4.0f, -3.5f, -9.25f });
    const auto state = stateOf (source);

    StatefulInstrument target;
    target.setValues ({ -7.5f, 2.25f, 9.0f });

    juce::CriticalSection heldByTheStep;
    juce::WaitableEvent entered, release;
    std::atomic<bool> stepEnded { false };
    const auto openFile = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("held-open");

    target.onRestore = [&] {
        const juce::ScopedLock sl (heldByTheStep);
        juce::FileOutputStream held (openFile);
        entered.signal();
        release.wait (30000);
        stepEnded = true;
    };

    target.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return entered.wait (0); }));

    const auto saved = xmlOf (stateOf (target));
    EXPECT_FALSE (stepEnded.load()) << "the save waited for the step";
    release.signal();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! target.isLoading(); }));
    EXPECT_TRUE (stepEnded.load());
    ASSERT_TRUE (heldByTheStep.tryEnter());
    heldByTheStep.exit();
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->isEquivalentTo (xmlOf (state).get(), false));
    EXPECT_TRUE (valuesAre (target.getValues(), valuesB));
}

/** A stop that arrives while the pass is applying a state: afterwards the processor holds one
    whole state, the old or the new, never the first parameters of one and the rest of the other.
*/
TEST_F (HostStateTest, ARestoreStoppedWhileApplyingLeavesOneWholeState)
{
    StatefulInstrument source;
    source.setValues ({ 4.0f, -3.5f, -9.25f });
    source.setScale (1453, 50);
    const auto state = stateOf (source);

    StatefulInstrument target;
    target.setValues ({ -7.5f, 2.25f, 9.0f });

    // The pass restores the first parameter and then waits for the second one's lock.
    auto& secondLock = target.getParam (1)->getValueObject()->valueLock;
    secondLock.enter();
    target.setStateInformation (state.getData(), (int) state.getSize());
    const auto firstRestored = pumpMessagesUntil ([&] { return std::abs (target.getParamValue (0) - valuesB[0]) < 1e-5f; });

    std::atomic<bool> stopping { false };
    std::thread host ([&] {
        stopping = true;
        stateOf (target);
    });

    // Gives the host's stop the time to reach the pass before the lock is let go.
    pumpMessagesUntil ([&] { return stopping.load(); });
    pumpMessagesFor (200);
    secondLock.exit();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! target.isLoading(); }));
    host.join();
    ASSERT_TRUE (firstRestored);

    const auto values = target.getValues();
    const auto whole = (values[0] == valuesA[0] && values[1] == valuesA[1] && values[2] == valuesA[2] && target.scaleMask.load() == Padmira_AP::defaultScaleMask)
                       || (std::abs (values[0] - valuesB[0]) < 1e-5f && std::abs (values[1] - valuesB[1]) < 1e-5f
                           && std::abs (values[2] - valuesB[2]) < 1e-5f && target.scaleMask.load() == 1453);

    EXPECT_TRUE (whole) << values[0] << " " << values[1] << " " << values[2] << " scale " << target.scaleMask.load();
}

/** Hosts that set and save states on threads of their own while the message thread restores:
    the trees the pass and the host share are only touched under the processor's locks (the
    ThreadSanitizer run checks it).
*/
TEST_F (HostStateTest, HostThreadsSettingAndSavingStatesMeetNoHalfState)
{
    StatefulInstrument a, b;
    a.setValues ({ -7.5f, 2.25f, 9.0f });
    b.setValues ({ 4.0f, -3.5f, -9.25f });
    const juce::MemoryBlock states[] { stateOf (a), stateOf (b) };

    StatefulInstrument target;
    std::atomic<bool> done { false };

    std::thread host ([&] {
        for (int i = 0; i < 40; ++i)
        {
            const auto& given = states[i % 2];
            target.setStateInformation (given.getData(), (int) given.getSize());

            const auto saved = xmlOf (stateOf (target));

            // Whatever moment the save meets, it holds one of the two states whole.
            const auto matches = [&] (const juce::MemoryBlock& s) {
                const auto other = xmlOf (s);

                for (int p = 0; p < StatefulInstrument::numListParams; ++p)
                {
                    const auto name = "Parameter" + juce::String (p);

                    if (! saved->getChildByName (name)->isEquivalentTo (other->getChildByName (name), false))
                        return false;
                }

                return true;
            };

            EXPECT_TRUE (matches (states[0]) || matches (states[1])) << i;
        }

        // The last state is given without a save to interrupt it.
        target.setStateInformation (states[1].getData(), (int) states[1].getSize());
        done = true;
    });

    ASSERT_TRUE (pumpMessagesUntil ([&] { return done.load(); }, 60000));
    host.join();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! target.isLoading(); }));
    EXPECT_TRUE (valuesAre (target.getValues(), valuesB));
}

TEST_F (HostStateTest, AutomatorsSurviveTheRoundTripAndRunInTheRestoredProcessorsBlocks)
{
    StatefulInstrument source;
    source.setValues ({ 1.0f, -5.0f, 0.0f });
    auto& automated = source.getParamValueObject (1)->getOrCreateAutomator();
    automated.setEnabled (true);
    automated.getRange().setValue (40.0);
    automated.getFrequency().setValue (0.25);
    automated.generator.setWaveType (WaveGenerator::triangleWave);
    // Through its control, as the panel does; the control tells the generator asynchronously.
    automated.getPhase().setValue (90.0);
    const auto quarterTurn = juce::MathConstants<double>::halfPi;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return automated.generator.phaseOffsetTarget == quarterTurn; }));

    const auto state = stateOf (source);

    StatefulInstrument target;
    target.getParamValueObject (2)->getOrCreateAutomator().setEnabled (true);
    ASSERT_TRUE (restore (target, state));

    auto* restored = target.getParamValueObject (1)->getAutomator();
    ASSERT_NE (restored, nullptr);
    EXPECT_TRUE (restored->isEnabled());
    EXPECT_DOUBLE_EQ (restored->getBaseValue(), 0.25) << "-5 of -10..10";
    EXPECT_DOUBLE_EQ ((double) restored->getRange().getValue(), 40.0);
    EXPECT_DOUBLE_EQ ((double) restored->getFrequency().getValue(), 0.25);
    EXPECT_EQ (restored->generator.getWaveType(), (int) WaveGenerator::triangleWave);
    EXPECT_DOUBLE_EQ (restored->generator.phaseOffsetTarget, quarterTurn);
    EXPECT_DOUBLE_EQ ((double) restored->getPhase().getValue(), 90.0);
    EXPECT_FALSE (target.getParamValueObject (2)->isAutomatorEnabled()) << "the state does not automate it";
    EXPECT_FALSE (target.getParamValueObject (0)->isAutomatorEnabled());

    // The restored automator drives its parameter from the processor's own blocks.
    struct Head : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            return info;
        }
    } head;

    target.setPlayHead (&head);
    target.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    auto lowest = 10.0f, highest = -10.0f;

    for (int block = 0; block < 200; ++block)
    {
        target.processBlock (audio, midi);
        lowest = juce::jmin (lowest, target.getValues()[1]);
        highest = juce::jmax (highest, target.getValues()[1]);
    }

    // 0.25 measures at 120 is 2 Hz: 200 blocks are four cycles of base +- 0.2 of the range.
    EXPECT_NEAR (lowest, -9.0f, 0.1f);
    EXPECT_NEAR (highest, -1.0f, 0.1f);
    EXPECT_FLOAT_EQ (target.getValues()[0], 1.0f);

    const auto again = xmlOf (stateOf (target));
    ASSERT_NE (again, nullptr);
    EXPECT_TRUE (again->getChildByName ("Parameter1")->isEquivalentTo (xmlOf (state)->getChildByName ("Parameter1"), false))
        << "the moving value is not saved, its resting position is";
}
