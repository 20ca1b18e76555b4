#include "platform/ListedFileName.h"
#include "platform/Utf8Text.h"

bool ListedFileName::isUnreachable (const juce::File& listed)
{
    // A name that truly holds U+FFFD is well-formed UTF-8 and is there by that name.
    return Utf8Text::standsForIllFormedBytes (listed.getFileName()) && ! listed.exists() && ! listed.isSymbolicLink();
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
