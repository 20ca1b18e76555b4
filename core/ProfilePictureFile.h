#pragma once

#include "core/StagedReplacement.h"

#include <juce_core/juce_core.h>

/** The signed-in account's profile picture as it is kept between runs: "Profile Image.jpeg" in
    the settings folder, with a record beside it of the account whose picture it is. The picture
    is shown to that account only and goes at its sign-out; a picture without a readable record
    is nobody's (as one an earlier version left).

    Stateless; message thread, where the account changes.
*/
struct ProfilePictureFile
{
    static constexpr const char* fileName = "Profile Image.jpeg";
    static constexpr const char* ownerFileName = "Profile Image.owner";

    static juce::File file();
    static juce::File ownerFile();

    /** The id of the account whose picture the file is; -1 when nobody's. */
    static int owner();

    /** Records the account as the picture's owner; false when the record could not be written. */
    static bool recordOwner (int accountId);

    /** Puts a picture staged for the file in its place as the account's. The old record goes
        first, so a failure between leaves a picture of nobody, never another account's. */
    static bool commit (StagedReplacement& staged, int accountId);

    /** Removes the picture and its record; false when either is still there. */
    static bool forget();
};
