#pragma once

#include "library/LibraryManager.h"

/** A "Sample" entry as the folder scan makes it for a file in the user's own folder: the
    twelve properties of a tagged file, about 600 bytes stored, as real libraries hold them. */
inline juce::ValueTree scannedSample (int i)
{
    const auto kit = "Drum Kits/Acoustic Kit " + juce::String (i / 100).paddedLeft ('0', 5);
    const auto stem = "Snare hit " + juce::String (i).paddedLeft ('0', 7) + " close microphone, brushed, long ring";
    const auto path = "/home/musician/Music/Sample Collection/" + kit + "/" + stem + ".wav";

    juce::ValueTree entry ("Sample");
    for (auto key : { "title", "filename", "name" })
        entry.setProperty (key, stem, nullptr);
    for (auto key : { "path", "source", "originalFile" })
        entry.setProperty (key, path, nullptr);
    entry.setProperty ("artist", "Acoustic Kit", nullptr);
    entry.setProperty ("album", "Sample Collection", nullptr);
    entry.setProperty ("genre", "Percussion", nullptr);
    entry.setProperty ("length", 1.25 + i % 7, nullptr);
    entry.setProperty ("duration", 1.25 + i % 7, nullptr);
    entry.setProperty ("UID", LibraryManager::firstId + i, nullptr);
    return entry;
}

/** A "Samples" category of n scanned samples, as the program writes it. */
inline juce::ValueTree scannedSamples (int n)
{
    juce::ValueTree samples ("Samples");
    samples.setProperty ("UID", LibraryManager::firstId + n, nullptr);

    for (int i = 0; i < n; ++i)
        samples.appendChild (scannedSample (i), nullptr);

    return samples;
}
