/*
 * Keeps files whose names cannot be reached out of listings by reading a folder's raw names with
 * POSIX calls and comparing them with the framework's text. forEachNameNotUtf8 does the byte-level
 * walk for hasTwinNotUtf8 and unreachableFolderNames. Listing records each path it meets, so
 * reachable keeps each text once and notes the folder behind each entry it drops.
 */
#include "platform/ListedFileName.h"
#include "platform/Utf8Text.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace
{
    /** Calls back with the folder's names that are not UTF-8 (with the listing's descriptor, for
        a look at each by its bytes) until the callback returns false. */
    void forEachNameNotUtf8 (const juce::File& folder, const std::function<bool (const char* name, size_t size, int folderDescriptor)>& visit)
    {
        auto* listing = ::opendir (folder.getFullPathName().toRawUTF8());

        // A folder that cannot be opened yields no names, so callers see nothing found.
        if (listing == nullptr)
            return;

        while (const auto* entry = ::readdir (listing))
        {
            const auto size = std::strlen (entry->d_name);

            // Only ill-formed names reach visit, along with the open listing's descriptor; a false
            // from visit ends the walk early.
            if (! Utf8Text::isValid (entry->d_name, size) && ! visit (entry->d_name, size, ::dirfd (listing)))
                break;
        }

        ::closedir (listing);
    }
} // namespace

bool ListedFileName::isUnreachable (const juce::File& listed)
{
    // A name that truly holds U+FFFD is well-formed UTF-8 and is there by that name.
    return Utf8Text::standsForIllFormedBytes (listed.getFileName()) && ! listed.exists() && ! listed.isSymbolicLink();
}

bool ListedFileName::hasTwinNotUtf8 (const juce::File& listed)
{
    const auto name = listed.getFileName();
    auto found = false;

    // Only a name that holds U+FFFD can be the text of a name that is not UTF-8, so any other name
    // never reads the folder.
    if (Utf8Text::standsForIllFormedBytes (name))
        forEachNameNotUtf8 (listed.getParentDirectory(), [&] (const char* bytes, size_t size, int) {
            // The framework's text of the bytes is what its listing gave.
            found = juce::String::fromUTF8 (bytes, (int) size) == name;
            // The walk ends at the first raw name whose text equals this one.
            return ! found;
        });

    return found;
}

std::unordered_set<juce::String> ListedFileName::unreachableFolderNames (const juce::File& folder)
{
    std::unordered_set<juce::String> names;

    forEachNameNotUtf8 (folder, [&] (const char* bytes, size_t size, int folderDescriptor) {
        struct stat info;

        // fstatat, relative to the listing's descriptor, looks the entry up by its raw bytes.
        // AT_SYMLINK_NOFOLLOW makes a link to a folder count as a link, so it is left out.
        if (::fstatat (folderDescriptor, bytes, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR (info.st_mode))
            names.insert (juce::String::fromUTF8 (bytes, (int) size));

        return true;
    });

    return names;
}

bool ListedFileName::Listing::reaches (const juce::File& entry)
{
    // insert's second is false for a path met before, so a repeat is refused even when it is
    // reachable. The path is recorded before the reachability check, so an unreachable path also
    // marks its later repeats.
    return met.insert (entry.getFullPathName()).second && ! isUnreachable (entry);
}

juce::File ListedFileName::folderOfUnreachable (const juce::File& entry)
{
    for (auto level = entry; level.getParentDirectory() != level; level = level.getParentDirectory())
        if (Utf8Text::standsForIllFormedBytes (level.getFileName()))
            return level.getParentDirectory();

    return {};
}

juce::Array<juce::File> ListedFileName::reachable (const juce::Array<juce::File>& listed,
                                                  juce::Array<juce::File>* foldersWithUnreachable)
{
    juce::Array<juce::File> result;
    result.ensureStorageAllocated (listed.size());
    Listing listing;

    for (const auto& file : listed)
    {
        if (listing.reaches (file))
            result.add (file);
        else if (const auto folder = folderOfUnreachable (file); foldersWithUnreachable != nullptr && folder != juce::File())
            foldersWithUnreachable->addIfNotAlreadyThere (folder);
    }

    return result;
}
