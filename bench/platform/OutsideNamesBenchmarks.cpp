#include "platform/CheckedXml.h"
#include "web/JsonToJuceReader.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

// The bound on new names from outside is held as the library holds it, with every name of the
// documents read while it is held new to the process.

namespace
{
    constexpr int namesPerDocument = 4000;

    /** A document of new names, each new to the process. Its names lie among those of the
        documents before it in the pool's order, as names from many files do. */
    std::string documentOfNewNames()
    {
        static int next = 0;
        const auto document = std::to_string (next++);
        std::string text ("<r>");

        for (int i = 0; i < namesPerDocument; ++i)
            text += "<e" + std::to_string (i) + "d" + document + "/>";

        return text + "</r>";
    }

    /** Documents of new names, held until one is read with names left out; the pool then
        collected, so that its next collection of its own is half a minute away. */
    std::vector<std::unique_ptr<juce::XmlElement>> holdTheBound()
    {
        std::vector<std::unique_ptr<juce::XmlElement>> held;

        for (;;)
        {
            auto xml = CheckedXml::parse (documentOfNewNames());

            if (xml == nullptr)
                return {};

            const auto cut = xml->getNumChildElements() < namesPerDocument;
            held.push_back (std::move (xml));

            if (cut)
            {
                juce::StringPool::getGlobalPool().garbageCollect();
                return held;
            }
        }
    }

    /** A reply of objects of a hundred members each, all named anew as documentOfNewNames
        names elements. */
    juce::String replyOfNewNames()
    {
        static int next = 0;
        const auto reply = std::to_string (next++);
        std::string text ("[{");

        for (int i = 0; i < namesPerDocument; ++i)
            text += (i == 0 ? "\"m" : i % 100 == 0 ? "},{\"m"
                                                   : ",\"m")
                    + std::to_string (i) + "r" + reply + "\":" + std::to_string (i);

        return juce::String::fromUTF8 ((text + "}]").c_str());
    }
} // namespace

static void OutsideNames_DocumentOfNewNamesAtTheBound (benchmark::State& state)
{
    const auto held = holdTheBound();

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto text = documentOfNewNames();
        state.ResumeTiming();

        const auto xml = CheckedXml::parse (text);

        if (held.empty() || xml == nullptr || xml->getNumChildElements() != 0)
            state.SkipWithError ("the document's names were not left out");
    }
}

static void OutsideNames_ReplyOfNewNamesAtTheBound (benchmark::State& state)
{
    const auto held = holdTheBound();

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto text = replyOfNewNames();
        juce::ValueTree tree ("reply");
        state.ResumeTiming();

        if (held.empty() || ! JsonToJuceReader().parse (text, tree) || tree.getChild (0).getNumProperties() != 0)
            state.SkipWithError ("the reply's names were not left out");
    }
}

// The framework's own collection of its pool, which it makes every half minute under the lock
// every thread's identifiers take, after as many documents read at the bound as the argument.
static void OutsideNames_PoolCollectionAfterDocumentsAtTheBound (benchmark::State& state)
{
    const auto held = holdTheBound();

    for (auto _ : state)
    {
        state.PauseTiming();
        juce::StringPool::getGlobalPool().garbageCollect();

        for (int d = 0; d < state.range (0); ++d)
            CheckedXml::parse (documentOfNewNames());

        state.ResumeTiming();
        juce::StringPool::getGlobalPool().garbageCollect();
    }

    if (held.empty())
        state.SkipWithError ("the bound was not held");
}

BENCHMARK (OutsideNames_DocumentOfNewNamesAtTheBound)->Unit (benchmark::kMillisecond);
BENCHMARK (OutsideNames_ReplyOfNewNamesAtTheBound)->Unit (benchmark::kMillisecond);
BENCHMARK (OutsideNames_PoolCollectionAfterDocumentsAtTheBound)->Arg (8)->Arg (32)->Iterations (3)->Unit (benchmark::kMillisecond);
