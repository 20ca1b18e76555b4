#include "core/MidiMappingIndex.h"
#include "core/ShortMidiMessage.h"

namespace
{
    constexpr int eventBytes = 3 + (int) (sizeof (juce::int32) + sizeof (juce::uint16));
}

MidiMappingIndex::MidiMappingIndex()
    : nextTable ((size_t) numKeys)
{
    for (auto& words : table)
        for (auto& word : words)
            word.store (0, std::memory_order_relaxed);

    // A learner in learn mode flushes its echoes into this buffer: room for a full queue.
    learnerOutput.ensureSize ((size_t) (MidiLearner::maxQueuedEchoes * eventBytes));
}

int MidiMappingIndex::keyOf (const juce::uint8* data, int numBytes) noexcept
{
    if (! isShortMidiMessage (data, numBytes))
        return -1;

    // Data bytes keep seven bits, so a malformed one shares a key: the learner checks the rest.
    const auto status = (int) data[0];
    const auto number = numBytes > 1 ? (int) (data[1] & 0x7f) : 0;
    const auto channelAndNumber = ((status & 0x0f) << 7) | number;

    switch (status & 0xf0)
    {
        case 0x80:
        case 0x90:
            return channelAndNumber;
        case 0xb0:
            return numKeys / 2 + channelAndNumber;
        default:
            return -1;
    }
}

void MidiMappingIndex::setLearners (const juce::Array<MidiLearner*>& newLearners)
{
    jassert (newLearners.size() <= maxLearners);
    learners.clearQuick();

    for (int i = 0; i < juce::jmin (maxLearners, newLearners.size()); ++i)
        learners.add (newLearners.getUnchecked (i));

    // No learner's list is in the table yet.
    builtRevisions.assign ((size_t) learners.size(), ~(juce::uint32) 0);

    for (auto& words : table)
        for (auto& word : words)
            word.store (0, std::memory_order_release);
}

bool MidiMappingIndex::rebuildIfMappingsChanged()
{
    for (int i = 0; i < learners.size(); ++i)
    {
        if (learners.getUnchecked (i)->getMappingRevision() != builtRevisions[(size_t) i])
        {
            rebuild();
            return true;
        }
    }

    return false;
}

void MidiMappingIndex::rebuild()
{
    std::fill (nextTable.begin(), nextTable.end(), LearnerSet {});
    builtRevisions.resize ((size_t) learners.size());

    for (int i = 0; i < learners.size(); ++i)
    {
        // Read before the list: a change in between makes the next check rebuild again.
        builtRevisions[(size_t) i] = learners.getUnchecked (i)->getMappingRevision();

        for (const auto& mapping : learners.getUnchecked (i)->getMappings())
        {
            const auto key = keyOf (mapping.message.getRawData(), mapping.message.getRawDataSize());

            if (key >= 0)
                nextTable[(size_t) key].add (i);
        }
    }

    // Add everywhere before removing anywhere: the audio thread meanwhile sees a superset.
    for (size_t key = 0; key < (size_t) numKeys; ++key)
        for (size_t w = 0; w < 2; ++w)
            if (const auto bits = nextTable[key].words[w]; (table[key][w].load (std::memory_order_relaxed) & bits) != bits)
                table[key][w].fetch_or (bits, std::memory_order_release);

    for (size_t key = 0; key < (size_t) numKeys; ++key)
        for (size_t w = 0; w < 2; ++w)
            if (table[key][w].load (std::memory_order_relaxed) != nextTable[key].words[w])
                table[key][w].store (nextTable[key].words[w], std::memory_order_release);
}

MidiMappingIndex::LearnerSet MidiMappingIndex::load (int key) const noexcept
{
    const auto& words = table[(size_t) key];
    LearnerSet set;
    set.words[0] = words[0].load (std::memory_order_acquire);
    set.words[1] = words[1].load (std::memory_order_acquire);
    return set;
}

MidiMappingIndex::LearnerSet MidiMappingIndex::startBlock()
{
    LearnerSet learning;
    int index = 0;

    // Every learner in every block: walked without getUnchecked's index check, which release
    // builds keep (JUCE_LOG_ASSERTIONS).
    for (auto* learner : learners)
    {
        learner->discardFeedback();

        if (learner->isLearning())
            learning.add (index);

        ++index;
    }

    return learning;
}
