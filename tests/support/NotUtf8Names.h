#pragma once

#include <juce_core/juce_core.h>

#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

/** File names as an unzipped Windows archive or an old disk leaves them: bytes that are not UTF-8,
    each followed by a tail far longer than the room the framework once gave their text. */
inline std::vector<std::string> namesThatAreNotUtf8 (const std::string& extension)
{
    const std::string tail (" sale and then a much longer tail, as an unzipped archive or an old disk leaves it 0123456789");
    std::vector<std::string> names;

    for (const auto* bytes : { "\x80",                 // a lone continuation byte, and Windows-1252's euro sign
                               "\xbf",                 // another lone continuation byte
                               "\xe9",                 // Windows-1252's e acute: a lead byte cut short
                               "\xc0\xaf",             // an overlong form
                               "\xf8\x88\x80\x80\x80", // a five-byte form
                               "\xed\xa0\x80" })       // an encoded surrogate
        names.push_back ("Lax 10 " + std::string (bytes) + tail + extension);

    return names;
}

/** The name that truly holds what the framework's text of these bytes holds (U+FFFD for each
    ill-formed sequence), as bytes: the framework lists both names by one text. */
inline std::string textTwinOf (const std::string& name)
{
    return juce::String::fromUTF8 (name.data(), (int) name.size()).toStdString();
}

/** Makes a file of these bytes named by bytes as they are, in folder; false when it could not. */
inline bool writeFileNamedByBytes (const juce::File& folder, const std::string& name, const juce::MemoryBlock& content)
{
    const auto path = std::string (folder.getFullPathName().toRawUTF8()) + "/" + name;
    const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    if (fd < 0)
        return false;

    const auto written = ::write (fd, content.getData(), content.getSize());
    return ::close (fd) == 0 && written == (ssize_t) content.getSize();
}

/** Deletes the folder and everything below it by the names' bytes, which juce::File cannot reach
    (its text of such a name holds U+FFFD). */
inline void deleteFolderByBytes (const juce::File& folder)
{
    std::error_code ignored;
    std::filesystem::remove_all (std::filesystem::path (folder.getFullPathName().toStdString()), ignored);
}

/** Makes a folder named by bytes as they are, in folder; false when it could not. */
inline bool makeFolderNamedByBytes (const juce::File& folder, const std::string& name)
{
    return ::mkdir ((std::string (folder.getFullPathName().toRawUTF8()) + "/" + name).c_str(), 0755) == 0;
}

/** The names in a folder as the system holds them: bytes, which a juce::File's text of a name
    that is not UTF-8 cannot tell from a name that holds U+FFFD. */
inline std::set<std::string> namesInFolderAsBytes (const std::string& folder)
{
    std::set<std::string> names;

    if (auto* listing = ::opendir (folder.c_str()))
    {
        while (const auto* entry = ::readdir (listing))
            if (std::string (entry->d_name) != "." && std::string (entry->d_name) != "..")
                names.insert (entry->d_name);

        ::closedir (listing);
    }

    return names;
}
