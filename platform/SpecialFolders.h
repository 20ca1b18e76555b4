#pragma once

#include <juce_core/juce_core.h>

/** Where this platform keeps per-user and all-users application data.

    On Linux the roaming application-data folder is ~/.config (it follows HOME), the common one
    is JUCE's common application-data folder. Safe to call from any thread and during static
    initialisation.

    The user's folders are named by HOME's bytes. The framework's text of bytes that are not
    UTF-8 holds U+FFFD and names another place, where every writer would make a second tree of
    the program's folders: such a home cannot be reached. The user's folders are then given below
    unreachableFolder(), a file, below which no one (the superuser neither) can make a folder or a
    file, so that nothing of the program or the framework is written elsewhere; the program tells
    unreachableNotice once.
*/
struct SpecialFolders
{
    static juce::File roamingApplicationData();
    static juce::File commonApplicationData();
    static juce::File desktop();

    /** False when the bytes that name the user's home folder (HOME, or the user database's entry
        when HOME is not set, as the framework reads them) are not UTF-8. */
    static bool userFoldersAreReachable();

    /** Where the user's folders lie when they cannot be reached. */
    static juce::File unreachableFolder();

    /** The notice that the user's folders cannot be reached. */
    static constexpr const char* unreachableNotice = "The home folder's name is not UTF-8, so its folders cannot be reached: no preset, setting or library is read or saved.";
};
