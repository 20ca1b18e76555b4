#pragma once

#include <juce_core/juce_core.h>

#include <unordered_set>

/** A file name that a folder listing gives is the system's bytes, not text: the framework's text
    of them holds U+FFFD for each sequence that is not UTF-8 (an unzipped Windows archive or an
    old disk leaves such names), and no file can then be reached by that name. Scans leave such
    files out, so that no wrong path is read, played or written, and tell their folders.

    Such a name's text is also the name of a file that truly holds U+FFFD, its text twin: beside
    one, the framework lists both by the twin's text, and takes a folder's twin for the folder
    itself, so that a recursive listing gives what the folder holds twice. A listing therefore
    reaches each text once (Listing), and the other entries of that text are the names that are
    not UTF-8.

    Stateless functions, any thread; a Listing belongs to the thread that walks its listing.
*/
struct ListedFileName
{
    /** True when a listed file cannot be reached by its name: the name holds U+FFFD and no file
        or link of that name is there. */
    static bool isUnreachable (const juce::File& listed);

    /** True when the listed file's folder also holds a name that is not UTF-8 of which this
        file's name is the framework's text: both are listed by it, and only this one is reached.
        Reads the folder's names as bytes when the name holds U+FFFD. */
    static bool hasTwinNotUtf8 (const juce::File& listed);

    /** The framework's texts of the names of the sub-folders (not links) of a folder whose
        names are not UTF-8. A folder listing cannot tell a name it cannot reach from a file;
        this reads the folder's names as bytes, once for all of them. */
    static std::unordered_set<juce::String> unreachableFolderNames (const juce::File& folder);

    /** The entries of one listing (of one folder, or of a folder and the ones below it) that
        can be reached by their names, met one after another. */
    class Listing
    {
    public:
        /** True when the entry is reachable by its name (isUnreachable says not) and its path
            was not met before in this listing: met again, it stands for a name that is not
            UTF-8, whose text is the path's, or that lies in a folder that is such a twin. */
        bool reaches (const juce::File& entry);

    private:
        std::unordered_set<juce::String> met;
    };

    /** The folder that holds the name that an entry that is not reached stands for: the folder
        of the entry's nearest level whose name holds U+FFFD; none when no level's name does (a
        path listed twice by other means). */
    static juce::File folderOfUnreachable (const juce::File& entry);

    /** The listed files that can be reached by their names, each once (as Listing reaches
        them), in order; the folder of each name that cannot is added to foldersWithUnreachable
        (when given) unless it is there already. */
    static juce::Array<juce::File> reachable (const juce::Array<juce::File>& listed,
                                              juce::Array<juce::File>* foldersWithUnreachable = nullptr);

    /** The start of the notice that names such folders. */
    static constexpr const char* skippedNotice = "Files whose names are not UTF-8 were skipped in:";
};
