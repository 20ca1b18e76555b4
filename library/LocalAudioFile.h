#pragma once

#include <juce_core/juce_core.h>

/** Stored item paths and item URLs turned into local files. Pure functions: any thread. */

/** A stored path tidied: doubled backslashes made single. On Windows a path that begins with
    "/" also gets the drive "C:" (normalizeWindowsLocalPath); native paths elsewhere keep their
    leading "/". */
juce::String normalizeLocalPath (const juce::String& path);

/** The Windows form of a stored path: doubled backslashes made single, a leading "/" becoming
    "C:/". */
juce::String normalizeWindowsLocalPath (const juce::String& path);

/** The file in the downloads folder that belongs to an item's URL (the URL's path below the
    folder, every component a safe name), or juce::File() when the URL names no safe file
    there, as fullQualityAudioFile chooses it. The file need not exist; callers check. A URL of
    a reply's text is made by ServiceAddresses::urlFor. */
juce::File findLocalAudioFile (const juce::URL& url);

/** The file to play for a downloaded file: for a preview ("..._p.mp3") the full-quality sibling
    of the same stem (".wav", ".aif", ".aiff", ".flac", ".mp3", in that order) when one exists,
    else the file itself. Looks only at the disk, so a screen that worked out a row's download
    once can ask again on every paint. */
juce::File fullQualityAudioFile (const juce::File& downloaded);
