#include "platform/SafeFileName.h"

namespace
{
    juce::String decoded (const juce::String& text, SafeFileName::Encoding encoding)
    {
        return encoding == SafeFileName::Encoding::urlEncoded ? juce::URL::removeEscapeChars (text) : text;
    }

    juce::File checkedChild (const juce::File& folder, const juce::File& candidate)
    {
        if (folder == juce::File() || ! candidate.isAChildOf (folder))
            return {};

        return candidate;
    }
} // namespace

juce::String SafeFileName::legalComponent (const juce::String& name)
{
    const auto lastComponent = name.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    const auto legal = juce::File::createLegalFileName (lastComponent);

    if (legal.trim().isEmpty() || legal == "." || legal == "..")
        return {};

    return legal;
}

juce::File SafeFileName::inside (const juce::File& folder, const juce::String& name, Encoding encoding)
{
    const auto component = legalComponent (decoded (name, encoding));

    if (component.isEmpty())
        return {};

    return checkedChild (folder, folder.getChildFile (component));
}

juce::File SafeFileName::pathInside (const juce::File& folder, const juce::String& relativePath, Encoding encoding)
{
    const auto text = decoded (relativePath, encoding);
    const auto components = juce::StringArray::fromTokens (text, "/\\", "");
    auto file = folder;
    auto componentCount = 0;

    for (const auto& component : components)
    {
        if (component.isEmpty())
            continue;

        const auto legal = legalComponent (component);

        if (legal.isEmpty())
            return {};

        file = file.getChildFile (legal);
        ++componentCount;
    }

    // A path that ends with a separator names a folder, not a file.
    if (componentCount == 0 || text.endsWithChar ('/') || text.endsWithChar ('\\'))
        return {};

    return checkedChild (folder, file);
}
