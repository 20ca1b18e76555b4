#include "platform/ListedFileName.h"
#include "platform/Utf8Text.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

bool ListedFileName::isUnreachable (const juce::File& listed)
{
    // A name that truly holds U+FFFD is well-formed UTF-8 and is there by that name.
    return Utf8Text::standsForIllFormedBytes (listed.getFileName()) && ! listed.exists() && ! listed.isSymbolicLink();
}

std::unordered_set<juce::String> ListedFileName::unreachableFolderNames (const juce::File& folder)
{
    std::unordered_set<juce::String> names;
    auto* listing = ::opendir (folder.getFullPathName().toRawUTF8());

    if (listing == nullptr)
        return names;

    while (const auto* entry = ::readdir (listing))
    {
        const auto size = std::strlen (entry->d_name);
        struct stat info;

        // The framework's text of the bytes is what its listing gave.
        if (! Utf8Text::isValid (entry->d_name, size)
            && ::fstatat (::dirfd (listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR (info.st_mode))
            names.insert (juce::String::fromUTF8 (entry->d_name, (int) size));
    }

    ::closedir (listing);
    return names;
}

juce::Array<juce::File> ListedFileName::reachable (const juce::Array<juce::File>& listed,
                                                  juce::Array<juce::File>* foldersWithUnreachable)
{
    juce::Array<juce::File> result;
    result.ensureStorageAllocated (listed.size());

    for (const auto& file : listed)
    {
        if (! isUnreachable (file))
            result.add (file);
        else if (foldersWithUnreachable != nullptr)
            foldersWithUnreachable->addIfNotAlreadyThere (file.getParentDirectory());
    }

    return result;
}
