#include "core/FolderLayout.h"
#include "core/ValueTreeFile.h"
#include "library/LibraryManager.h"
#include "support/PeerProgram.h"
#include "support/ScannedSamples.h"
#include "support/UserFolders.h"

#include <gtest/gtest.h>

namespace
{
    /** The samples the library's file holds by file name, or nothing when it cannot be read. */
    std::optional<juce::StringArray> storedSampleNames()
    {
        const auto stored = ValueTreeFile::read (LibraryManager::fileFor ("Samples"), "Samples", ValueTreeFile::libraryCategory);

        if (stored.status != ValueTreeFile::Status::read)
            return std::nullopt;

        juce::StringArray names;
        names.ensureStorageAllocated (stored.tree.getNumChildren());

        for (const auto& entry : stored.tree)
            names.add (juce::File (entry["path"].toString()).getFileName());

        return names;
    }
}

TEST (LibraryOfARealSize, TwoOrThreeProgramsEndedTogetherKeepWhatEachAdded)
{
    // Each save of such a library takes seconds, so the programs' saves overlap: as when the user
    // quits the standalone program and a host together. A million samples are about 2.4 GB loaded
    // in each program; under a sanitizer, whose shadow memory triples that and whose unoptimised
    // loads take minutes each, the same saves run on small libraries (LibraryMergeTests) only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "libraries of a real size are saved by the optimised build";
#endif

    const int sizes[] { 300000, 1000000 };
    wipeUserFolders();

    for (const auto size : sizes)
    {
        libraryFolder.createDirectory();
        const auto samplesFile = LibraryManager::fileFor ("Samples");

        {
            // The framework's stream writes after what a file holds.
            samplesFile.deleteFile();
            juce::FileOutputStream out (samplesFile);
            ASSERT_TRUE (out.openedOk());
            scannedSamples (size).writeToStream (out);
        }

        juce::MemoryBlock stored;
        ASSERT_TRUE (samplesFile.loadFileAsData (stored));

        for (const auto programs : { 2, 3 })
        {
            const auto what = juce::String (programs) + " programs on " + juce::String (size) + " samples";
            ASSERT_TRUE (samplesFile.replaceWithData (stored.getData(), stored.getSize())) << what;

            std::vector<juce::StringArray> changes;

            for (int i = 0; i < programs; ++i)
                changes.push_back ({ "sample+", "added by " + juce::String (i) + ".wav" });

            const auto error = PeerProgram::runGroup (PADMIRA_LIBRARY_PEER, userBaseFolder, changes, false);
            ASSERT_TRUE (error.isEmpty()) << what << ": " << error;

            const auto names = storedSampleNames();
            ASSERT_TRUE (names.has_value()) << what;
            EXPECT_EQ (names->size(), size + programs) << what;

            for (int i = 0; i < programs; ++i)
                EXPECT_TRUE (names->contains ("added by " + juce::String (i) + ".wav")) << what << ": program " << i;
        }
    }

    wipeUserFolders();
}
