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

bool ListedFileName::isUnreachableFolder (const juce::File& listed)
{
    if (! isUnreachable (listed))
        return false;

    const auto name = listed.getFileName();
    auto* folder = ::opendir (listed.getParentDirectory().getFullPathName().toRawUTF8());

    if (folder == nullptr)
        return false;

    auto found = false;

    while (const auto* entry = ::readdir (folder))
    {
        const auto size = std::strlen (entry->d_name);

        // The framework's text of the bytes is what the listing gave.
        if (Utf8Text::isValid (entry->d_name, size) || juce::String::fromUTF8 (entry->d_name, (int) size) != name)
            continue;

        struct stat info;

        if (::fstatat (::dirfd (folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR (info.st_mode))
        {
            found = true;
            break;
        }
    }

    ::closedir (folder);
    return found;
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
