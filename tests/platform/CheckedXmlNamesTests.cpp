#include "platform/CheckedXml.h"
#include "support/DocumentOfNames.h"

#include <gtest/gtest.h>

#include <string>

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

TEST (CheckedXmlNames, OutsideDocumentsBringNewNamesIntoTheFrameworksPoolOnlyUpToABound)
{
    // Forty documents, each with names of its own and within a document's bounds.
    constexpr int documents = 40, namesPerDocument = 4000;
    int read = 0, firstRefused = -1;

    for (int d = 0; d < documents; ++d)
    {
        if (reads (documentOfNames ("d" + std::to_string (d) + "n", namesPerDocument)))
            ++read;
        else if (firstRefused < 0)
            firstRefused = d;
    }

    EXPECT_GE (firstRefused, 1) << "the first document's names are taken";
    EXPECT_LT (read, documents) << "the names beyond the bound were taken too";

    // Once the bound is reached, a document with any new name is refused, and one whose names
    // were all taken before is read as ever.
    EXPECT_FALSE (reads ("<r><fresh/></r>"));
    EXPECT_FALSE (reads ("<d0n0 fresh=\"1\"/>"));
    EXPECT_TRUE (reads (documentOfNames ("d0n", namesPerDocument)));
    EXPECT_TRUE (reads ("<d0n1 d0n2=\"x\"><d0n3/></d0n1>"));
}
