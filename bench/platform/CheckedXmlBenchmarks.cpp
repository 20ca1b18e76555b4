/*
 * Times CheckedXml::parse on documents built to sit at the parser's limits. Some fill the 16 MiB
 * bound; others hold the most nodes, depth, attributes per element or distinct names allowed. Each
 * document is built once before timing. readShape times only the parse and marks an error when a
 * document is read or refused against expectation. readTree parses once and times only the
 * conversion to a tree.
 */
#include "platform/CheckedXml.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
    // The preset files' size bound: every shape is read at it.
    constexpr size_t documentBytes = 16 * 1024 * 1024;

    /** A root holding the piece again and again up to the size. */
    std::string filled (const std::string& open, const std::string& piece, const std::string& close)
    {
        // Reserving up front keeps the fill loop from reallocating.
        std::string text (open);
        text.reserve (documentBytes + piece.size() + close.size());

        // Adds a piece only while the closing tag still fits. For "<r>", "<e/>", "</r>" this gives
        // 4194302 pieces and 16777215 bytes.
        while (text.size() + piece.size() + close.size() <= documentBytes)
            text += piece;

        return text + close;
    }

    std::string repeated (const std::string& piece, int times)
    {
        std::string text;

        for (int i = 0; i < times; ++i)
            text += piece;

        return text;
    }

    // Exactly maxAttributesPerElement attributes, named a0, a1 and so on.
    std::string widestElement()
    {
        std::string element ("<e");

        for (int i = 0; i < CheckedXml::maxAttributesPerElement; ++i)
            element += " a" + std::to_string (i) + "=\"v\"";

        return element + "/>";
    }

    // One level fewer than maxDepth, leaving a level for the element that holds the branch.
    std::string deepestBranch()
    {
        std::string branch;

        for (int i = 1; i < CheckedXml::maxDepth; ++i)
            branch += "<b>";

        for (int i = 1; i < CheckedXml::maxDepth; ++i)
            branch += "</b>";

        return branch;
    }

    /** As many different names as a document may hold, each on an element of its own. */
    std::string mostNames()
    {
        std::string text ("<r>");

        // The attribute names plus "r" and "e" make exactly maxNamesPerDocument distinct names.
        for (int i = 0; i < CheckedXml::maxNamesPerDocument - 2; ++i)
            text += "<e n" + std::to_string (i) + "=\"\"/>";

        return text + "</r>";
    }

    // read says whether parse should return a document (true) or refuse it (false).
    void readShape (benchmark::State& state, const std::string& text, bool read)
    {
        for (auto _ : state)
        {
            auto xml = CheckedXml::parse (text.data(), text.size());

            // A mismatch ends the run as an error instead of timing the wrong outcome.
            if ((xml != nullptr) != read)
                state.SkipWithError ("the document was not read as expected");

            benchmark::DoNotOptimize (xml);
        }

        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.size());
    }

    // Parses outside the loop, so only toTree is timed.
    void readTree (benchmark::State& state, const std::string& text)
    {
        const auto xml = CheckedXml::parse (text.data(), text.size());

        for (auto _ : state)
            benchmark::DoNotOptimize (CheckedXml::toTree (*xml));
    }
} // namespace

// Shapes at the size bound: each is read or refused in time.
static void CheckedXml_ManySiblings (benchmark::State& state) { readShape (state, filled ("<r>", "<e/>", "</r>"), false); }
// Expected refused at this size.
static void CheckedXml_ManyAttributes (benchmark::State& state) { readShape (state, filled ("<r>", widestElement(), "</r>"), false); }
static void CheckedXml_MostNames (benchmark::State& state) { readShape (state, mostNames(), true); }
static void CheckedXml_LongText (benchmark::State& state) { readShape (state, filled ("<r>", "text ", "</r>"), true); }
// References appear both in the root's attribute and, repeated, in its text.
static void CheckedXml_ManyReferences (benchmark::State& state) { readShape (state, filled ("<r a=\"&amp;&#233;\">", "&#233;&lt;", "</r>"), true); }
static void CheckedXml_ManyControlReferences (benchmark::State& state) { readShape (state, filled ("<r>", "&#1;&#31;", "</r>"), true); }
// Control characters as the framework's writer writes them, and what only looks like them: each
// is read in one pass, whatever the references' share of the document.
static void CheckedXml_ManyControlReferencesInAnAttribute (benchmark::State& state) { readShape (state, filled ("<r a=\"", "&#1;&#31;", "\"/>"), true); }
static void CheckedXml_ManyStandInsWrittenAsTheyAre (benchmark::State& state) { readShape (state, filled ("<r>", "\xf4\x8f\xbc\x81&#1113857;&#1;", "</r>"), true); }
// Each reference has 1000 leading zeros before its digit.
static void CheckedXml_ManyReferencesWithLongDigits (benchmark::State& state) { readShape (state, filled ("<r>", "&#" + std::string (1000, '0') + "1;", "</r>"), true); }
// Inside the CDATA section the references are plain text.
static void CheckedXml_ManyControlReferencesInASection (benchmark::State& state) { readShape (state, filled ("<r><![CDATA[", "&#1;&#31;", "]]></r>"), true); }
static void CheckedXml_DeepestBranches (benchmark::State& state) { readShape (state, filled ("<r>", deepestBranch(), "</r>"), false); }
// A bare ampersand that opens no reference.
static void CheckedXml_AmpersandsRefused (benchmark::State& state) { readShape (state, filled ("<r>", "&", "</r>"), false); }
// Nothing but opening tags, far deeper than maxDepth and never closed, so the document must be
// refused.
static void CheckedXml_NestingRefused (benchmark::State& state) { readShape (state, filled ("", "<b>", ""), false); }
// The largest documents read: as many nodes as one may hold.
static void CheckedXml_MostSiblings (benchmark::State& state) { readShape (state, "<r>" + repeated ("<e/>", CheckedXml::maxNodesPerDocument - 1) + "</r>", true); }
// Each element is counted as one node plus one per attribute; one node is left for the root.
static void CheckedXml_MostAttributes (benchmark::State& state) { readShape (state, "<r>" + repeated (widestElement(), CheckedXml::maxNodesPerDocument / (CheckedXml::maxAttributesPerElement + 1) - 1) + "</r>", true); }
// Each branch holds maxDepth - 1 elements, and the count is set so the root still fits.
static void CheckedXml_MostBranches (benchmark::State& state) { readShape (state, "<r>" + repeated (deepestBranch(), CheckedXml::maxNodesPerDocument / CheckedXml::maxDepth - 1) + "</r>", true); }
// Two nodes per element: the element and its one attribute.
static void CheckedXml_TreeOfMostSiblings (benchmark::State& state) { readTree (state, "<r>" + repeated ("<e a=\"1\"/>", CheckedXml::maxNodesPerDocument / 2 - 1) + "</r>"); }

// Each benchmark runs with the library's default iteration count and reports milliseconds.
BENCHMARK (CheckedXml_ManySiblings)->Unit (benchmark::kMillisecond);
BENCHMARK (CheckedXml_ManyAttributes)->Unit (benchmark::kMillisecond);
BENCHMARK (CheckedXml_MostNames)->Unit (benchmark::kMillisecond);
BENCHMARK (CheckedXml_LongText)->Unit (benchmark::kMillisecond);
BENCHMARK (CheckedXml_ManyReferences)->Unit (benchmark::kMillisecond);
BENCHMARK (CheckedXml_ManyControlReferences)->Unit (benchmark::kMillisecond);
BENCHMARK (CheckedXml_ManyControlReferencesInAnAttribute)->Unit (benchmark::kMillisecond);
BENCHMARK (CheckedXml_ManyStandInsWrittenAsTheyAre)->Unit (benchmark::kMillisecond);
BENCHMARK (CheckedXml_ManyReferencesWithLongDigits)->Unit (benchmark::kMillisecond);
BENCHMARK (CheckedXml_ManyControlReferencesInASection)->Unit (benchmark::kMillisecond);
BENCHMARK (CheckedXml_DeepestBranches)->Unit (benchmark::kMillisecond);
BENCHMARK (CheckedXml_AmpersandsRefused)->Unit (benchmark::kMillisecond);
BENCHMARK (CheckedXml_NestingRefused)->Unit (benchmark::kMillisecond);
BENCHMARK (CheckedXml_MostSiblings)->Unit (benchmark::kMillisecond);
BENCHMARK (CheckedXml_MostAttributes)->Unit (benchmark::kMillisecond);
BENCHMARK (CheckedXml_MostBranches)->Unit (benchmark::kMillisecond);
BENCHMARK (CheckedXml_TreeOfMostSiblings)->Unit (benchmark::kMillisecond);
