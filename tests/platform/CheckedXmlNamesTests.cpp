#include "platform/CheckedXml.h"
#include "support/DocumentOfNames.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The bound on the names that outside documents bring holds for the whole process, so these
// tests have a program of their own, and run in the order they are written.

namespace
{
    bool reads (const std::string& text)
    {
        return CheckedXml::parse (text.data(), text.size()) != nullptr;
    }
} // namespace

TEST (CheckedXmlNames, ANameLongerThanAnyTheProgramWritesIsRefused)
{
    const std::string longest (256, 'n'), longer (257, 'n'), huge (16 * 1024 * 1024, 'n');

    EXPECT_TRUE (reads ("<" + longest + " " + longest + "=\"1\"/>"));
    EXPECT_FALSE (reads ("<" + longer + "/>"));
    EXPECT_FALSE (reads ("<r " + longer + "=\"1\"/>"));
    EXPECT_FALSE (reads ("<" + huge + "/>"));
}

TEST (CheckedXmlNames, OutsideDocumentsHoldNewNamesInTheFrameworksPoolOnlyUpToABoundAndAreNeverRefusedForIt)
{
    // Documents past the bound, each with names of its own and within a document's bounds,
    // all held.
    constexpr int namesPerDocument = 4000, documents = CheckedXml::maxNamesPerProcess / namesPerDocument + 2;
    std::vector<std::unique_ptr<juce::XmlElement>> held;
    int firstCut = -1;

    for (int d = 0; d < documents; ++d)
    {
        auto xml = CheckedXml::parse (documentOfNames ("d" + std::to_string (d) + "n", namesPerDocument));
        ASSERT_NE (xml, nullptr) << "document " << d << " was refused";

        if (xml->getNumChildElements() < namesPerDocument && firstCut < 0)
            firstCut = d;

        held.push_back (std::move (xml));
    }

    EXPECT_GE (firstCut, 1) << "the first document's names are taken";
    EXPECT_LE (firstCut, CheckedXml::maxNamesPerProcess / namesPerDocument) << "the names beyond the bound were taken too";

    // Past the bound a new name is left out with what it names, and names held are read as ever.
    const auto fresh = CheckedXml::parse ("<d0n0 d0n1=\"x\" fresh=\"1\"><fresh><d0n2/></fresh><d0n3/></d0n0>");
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->getNumAttributes(), 1);
    EXPECT_EQ (fresh->getNumChildElements(), 1);
    EXPECT_NE (fresh->getChildByName ("d0n3"), nullptr);
    EXPECT_EQ (CheckedXml::parse ("<fresh/>"), nullptr) << "a document element left out leaves no document";

    const auto again = CheckedXml::parse (documentOfNames ("d0n", namesPerDocument));
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->getNumChildElements(), namesPerDocument);

    // Once the documents are let go, their names leave the pool and new ones are taken again.
    held.clear();
    const auto afterwards = CheckedXml::parse ("<r fresh=\"1\"><fresh/></r>");
    ASSERT_NE (afterwards, nullptr);
    EXPECT_EQ (afterwards->getNumAttributes(), 1);
    EXPECT_EQ (afterwards->getNumChildElements(), 1);
}
