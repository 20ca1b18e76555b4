#include "platform/SpecialFolders.h"
#include "platform/Utf8Text.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace
{
    /** The user's folder of that type, or its place below the unreachable folder. */
    juce::File userFolder (juce::File::SpecialLocationType type, const char* belowHome)
    {
        return SpecialFolders::userFoldersAreReachable() ? juce::File::getSpecialLocation (type)
                                                         : SpecialFolders::unreachableFolder().getChildFile (belowHome);
    }
} // namespace

juce::File SpecialFolders::roamingApplicationData()
{
    return userFolder (juce::File::userApplicationDataDirectory, ".config");
}

juce::File SpecialFolders::commonApplicationData()
{
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
}

juce::File SpecialFolders::desktop()
{
    return userFolder (juce::File::userDesktopDirectory, "Desktop");
}

juce::File SpecialFolders::unreachableFolder()
{
    return juce::File ("/dev/null");
}

bool SpecialFolders::userFoldersAreReachable()
{
    // The framework's home, and every "~" it expands: HOME, else the user database's entry.
    if (const char* home = std::getenv ("HOME"))
        return Utf8Text::isValid (home, std::strlen (home));

    // The reentrant look-up: any thread may ask.
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer (16384);

    if (::getpwuid_r (::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr || found->pw_dir == nullptr)
        return true;

    return Utf8Text::isValid (found->pw_dir, std::strlen (found->pw_dir));
}
