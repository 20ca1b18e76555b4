#include "platform/SafeFileName.h"
#include "core/ControlCharacter.h"
#include "platform/Utf8Text.h"

namespace
{
    int hexValue (char c)
    {
        return juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) c);
    }

    // URL escapes decoded byte by byte. Bytes that are no UTF-8 text, or a NUL, refuse the whole
    // name (an empty text): juce::URL::removeEscapeChars would assert on them and pass them on.
    // The text itself is checked by the caller.
    juce::String urlDecoded (const juce::String& text)
    {
        const auto source = text.replaceCharacter ('+', ' ').toStdString();
        std::string bytes;

        for (size_t i = 0; i < source.size(); ++i)
        {
            const auto escaped = source[i] == '%' && i + 2 < source.size();
            const auto high = escaped ? hexValue (source[i + 1]) : -1;
            const auto low = escaped ? hexValue (source[i + 2]) : -1;

            if (high >= 0 && low >= 0)
            {
                bytes += (char) ((high << 4) + low);
                i += 2;
            }
            else
            {
                bytes += source[i];
            }
        }

        return Utf8Text::decode (bytes.data(), bytes.size()).value_or (juce::String());
    }

    // A name whose own bytes are no UTF-8 (a juce::String may hold any, an archive's entry name
    // for one) would make every text function below read past it: it is refused as "".
    juce::String decoded (const juce::String& text, SafeFileName::Encoding encoding)
    {
        if (! Utf8Text::isValid (text))
            return {};

        return encoding == SafeFileName::Encoding::urlEncoded ? urlDecoded (text) : text;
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
    // A line break or escape in a name breaks every list and log that shows it, and an override
    // shows it turned around; the direction marks of a right-to-left name are its own.
    if (! Utf8Text::isValid (name) || hasControlCharacter (name, DirectionMarks::allowed))
        return {};

    const auto lastComponent = name.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    const auto legal = juce::File::createLegalFileName (lastComponent);

    if (legal.trim().isEmpty() || legal == "." || legal == "..")
        return {};

    // A name that only its cleaning made hidden ("*.fx" becoming ".fx") names no file.
    if (legal.startsWithChar ('.') && ! lastComponent.startsWithChar ('.'))
        return {};

    // JUCE reads a part that begins with "~" as a user's home folder, wherever it is joined.
    if (legal.startsWithChar ('~'))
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
