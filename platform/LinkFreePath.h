#pragma once

#include <juce_core/juce_core.h>

/** Whether a file below a folder is reached without following a symbolic link: neither the file
    itself nor any folder between the folder and it is a link (whether it points to a file or a
    folder, inside or outside the folder, nowhere, or round in a loop). A write, rename or delete
    through a link acts wherever the link points, so a path built from outside names (a web
    address, an archive entry) is used only when this holds. The folder itself may be a link: the
    user chose where it lies. Reads the file system; any thread.
*/
struct LinkFreePath
{
    static bool holds (const juce::File& folder, const juce::File& file);
};
