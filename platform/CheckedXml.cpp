#include "platform/CheckedXml.h"
#include "platform/Utf8Text.h"

namespace
{
    constexpr juce::uint8 byteOrderMark[] { 0xef, 0xbb, 0xbf };

    size_t byteOrderMarkBytes (const void* data, size_t size)
    {
        return size >= sizeof (byteOrderMark) && std::memcmp (data, byteOrderMark, sizeof (byteOrderMark)) == 0 ? sizeof (byteOrderMark) : 0;
    }
} // namespace

bool CheckedXml::mayBeParsed (const void* data, size_t size)
{
    const auto skipped = byteOrderMarkBytes (data, size);
    return Utf8Text::isValid (static_cast<const char*> (data) + skipped, size - skipped);
}

std::unique_ptr<juce::XmlElement> CheckedXml::parse (const void* data, size_t size)
{
    const auto skipped = byteOrderMarkBytes (data, size);

    if (const auto text = Utf8Text::decode (static_cast<const char*> (data) + skipped, size - skipped))
        return juce::parseXML (*text);

    return nullptr;
}

std::unique_ptr<juce::XmlElement> CheckedXml::parse (const juce::String& text)
{
    const auto* raw = text.toRawUTF8();
    return parse (raw, std::strlen (raw));
}

std::unique_ptr<juce::XmlElement> CheckedXml::read (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return nullptr;

    return parse (bytes.getData(), bytes.getSize());
}

bool CheckedXml::mayBeParsed (const juce::File& file)
{
    juce::MemoryBlock bytes;
    return file.existsAsFile() && file.loadFileAsData (bytes) && mayBeParsed (bytes.getData(), bytes.getSize());
}
