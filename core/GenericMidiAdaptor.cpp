/*
 * Builds the Launchpad lighting frames. Each queue*Frame method writes one system-exclusive
 * message of fixed length (header, model byte, command, per-number colour entries, end byte) and
 * hands it to the collector that setCollector installed. sendLights picks the builder from the
 * atomic model. Pad colours come from the lookup's parameters through entryColour, which keeps
 * per-number on and off colours in colourCache, so a colour is converted again only after it
 * changes. The top-row buttons use unchangedColour, which applies no on/off shading.
 */
#include "core/GenericMidiAdaptor.h"

#include <algorithm>

namespace
{
    // Every frame opens with Novation's manufacturer id and the Launchpad family byte.
    constexpr juce::uint8 sysexStart = 0xF0, sysexEnd = 0xF7;
    constexpr juce::uint8 novationHeader[] = { sysexStart, 0x00, 0x20, 0x29, 0x02 };
    constexpr juce::uint8 xAndProMk3Colour = 0x03; // the RGB lighting type of the newer models
    constexpr int mk2TopRowFirstByte = 104;
    constexpr int numTopRowEntries = 4;
    constexpr int firstTopButton = 91;

    constexpr float offBrightness = 0.3f, onBrightness = 1.0f, onHueTurn = 0.1f;

    /** Writes bytes into a frame on the stack. */
    template <size_t size>
    struct FrameWriter
    {
        // Left uninitialised: only the first length bytes are ever queued.
        std::array<juce::uint8, size> bytes;
        size_t length = 0;

        void add (juce::uint8 b) noexcept
        {
            // Checked in debug builds only; the frame sizes in the header must equal what each
            // builder adds, or this fires.
            jassert (length < size);
            bytes[length++] = b;
        }

        // Peels off one byte per call, so add (a, b, c) writes a, then b, then c.
        template <typename... Rest>
        void add (juce::uint8 b, Rest... rest) noexcept
        {
            add (b);
            add (rest...);
        }

        void addHeader (juce::uint8 model, juce::uint8 command) noexcept
        {
            for (auto b : novationHeader)
                add (b);

            add (model, command);
        }
    };

    /** The pads and the right edge: the numbers 11..89 that are not multiples of 10. */
    template <typename Function>
    void forEachGridNumber (Function&& f)
    {
        // 72 numbers: the 79 from 11 to 89, less the seven multiples 20..80.
        for (int number = 11; number <= 89; ++number)
            if (number % 10 != 0)
                f (number);
    }
}

// hasLookup is true when at least one number has a parameter; sendLights sends nothing otherwise.
// emptyEntry is the six-bit grey of emptyEntryColour (0x80 scales to 31 in each component), worked
// out once.
GenericMidiAdaptor::GenericMidiAdaptor (const Lookup& controllerLookup)
    : lookup (controllerLookup),
      hasLookup (std::any_of (lookup.begin(), lookup.end(), [] (auto* p) { return p != nullptr; })),
      emptyEntry (toSixBits (juce::Colour (emptyEntryColour)))
{
}

GenericMidiAdaptor::~GenericMidiAdaptor() = default;

int GenericMidiAdaptor::getModelForPortName (const juce::String& portName)
{
    const auto has = [&portName] (const char* word) { return portName.indexOfIgnoreCase (word) >= 0; };

    // The tests run in this order and the first match wins. A Pro port naming Live or Midi Port is
    // the live port before the standalone test is reached. The X test matches an x anywhere in the
    // name, in either case, so it only sees names every earlier test rejected.
    if (has ("Launchpad Pro") && (has ("Live") || has ("Midi Port")))
        return launchpadProLivePort;

    if (has ("Launchpad") && has ("Pro") && (has ("standalone") || has ("MIDIOUT2")))
        return has ("MK3") ? launchpadProMk3 : launchpadPro;

    if (has ("Launchpad") && has ("MK2"))
        return launchpadMk2;

    if (has ("Launchpad") && has ("X"))
        return launchpadX;

    return notLaunchpad;
}

juce::String GenericMidiAdaptor::getStatusText (bool outputOpen, int model)
{
    // A closed output, notLaunchpad and the live port all fall through to notFoundText.
    if (outputOpen)
    {
        switch (model)
        {
            case launchpadMk2:
                return "LaunchPad MK2 Found";
            case launchpadPro:
                return "LaunchPad Pro Found";
            case launchpadX:
                return "LaunchPad X Found";
            case launchpadProMk3:
                return "LaunchPad Pro MK3 Found";
            default:
                break;
        }
    }

    return notFoundText;
}

void GenericMidiAdaptor::sendLights() noexcept
{
    if (collector.load() == nullptr || ! hasLookup)
        return;

    // launchpadProLivePort and notLaunchpad queue nothing.
    switch (model.load())
    {
        case launchpadMk2:
            queueMk2Frame();
            break;
        case launchpadPro:
            queueProFrame();
            break;
        case launchpadX:
            queueXFrame();
            break;
        case launchpadProMk3:
            queueProMk3Frame();
            break;
        default:
            break;
    }
}

void GenericMidiAdaptor::setCollector (RealtimeMidiCollector* newCollector)
{
    const auto sampleRate = sharedData->audioSetup.getSampleRate();

    // A null collector or an unknown sample rate keeps the current collector as it is.
    if (newCollector == nullptr || sampleRate <= 0.0)
        return;

    // Reset before it is published, so frames are queued only into a collector already set to the
    // current rate.
    newCollector->reset (sampleRate);
    collector = newCollector;
    sendLights();
}

GenericMidiAdaptor::Rgb GenericMidiAdaptor::toSixBits (juce::Colour colour) noexcept
{
    // Scales 0..255 to 0..63, truncating: 255 gives 63, 128 gives 31.
    const auto scale = [] (juce::uint8 component) { return (juce::uint8) (int) ((float) component / 255.0f * 63.0f); };
    return Rgb::of (scale (colour.getRed()), scale (colour.getGreen()), scale (colour.getBlue()));
}

GenericMidiAdaptor::Rgb GenericMidiAdaptor::unchangedColour (int number) const noexcept
{
    // number indexes the 100-entry lookup unchecked, so it must be below 100.
    auto* param = lookup[(size_t) number];
    auto* valueObject = param != nullptr ? param->getValueObject() : nullptr;

    // No cache and no on/off shading: the colour as the parameter holds it, or grey when there is
    // no value object.
    return toSixBits (valueObject != nullptr ? valueObject->getColour() : juce::Colour (emptyEntryColour));
}

// Inline, with the colour conversion out of line: the Pro frame asks for 100 entries per block.
inline GenericMidiAdaptor::Rgb GenericMidiAdaptor::entryColour (int number) const noexcept
{
    auto* param = lookup[(size_t) number];
    auto* valueObject = param != nullptr ? param->getValueObject() : nullptr;

    if (valueObject == nullptr)
        return emptyEntry;

    // The colour is compared as its ARGB word and becomes a juce::Colour only when it changed.
    // Alpha plays no part: the frame carries the colour's red, green and blue only.
    const auto argb = valueObject->getColourArgb();
    // Relaxed order is enough: the word is read and written whole, so a reader sees the old entry
    // or the new one, never a mix.
    auto entry = colourCache[(size_t) number].load (std::memory_order_relaxed);

    // Rebuilt when the entry is not yet valid, or when its stored RGB differs from the parameter's
    // current colour.
    if ((entry & validCacheEntry) == 0 || (entry & 0xffffff) != (argb & 0xffffff))
        entry = cacheColours (number, argb);

    // The parameter's value (MidiParam::getValue) from the object already at hand, and a shift
    // chosen by it rather than a branch on it: which pads are on is no pattern.
    const auto isOn = (float) valueObject->getNormalisedValue() > 0.0f;
    // On shifts by 24, off by 42; the mask keeps 18 bits, the three six-bit components of the
    // chosen colour.
    return { (juce::uint32) ((entry >> (42 - 18 * (int) isOn)) & 0x3ffff) };
}

juce::uint64 GenericMidiAdaptor::cacheColours (int number, juce::uint32 argb) const noexcept
{
    const juce::Colour colour (argb);
    // Layout: bit 63 valid, bits 0..23 the RGB compared against, 24..41 the on colour, 42..59 the
    // off colour. Two threads rebuilding at once store the same word for the same colour.
    const auto entry = validCacheEntry | (juce::uint64) (argb & 0xffffff)
                     | (juce::uint64) onOffColour (colour, true).bits << 24
                     | (juce::uint64) onOffColour (colour, false).bits << 42;

    colourCache[(size_t) number].store (entry, std::memory_order_relaxed);
    return entry;
}

GenericMidiAdaptor::Rgb GenericMidiAdaptor::onOffColour (juce::Colour colour, bool on) noexcept
{
    // Off gives brightness 0.3; on gives full brightness with the hue turned by a tenth of a turn.
    colour = colour.withBrightness (on ? onBrightness : offBrightness);

    if (on)
        colour = colour.withRotatedHue (onHueTurn);

    return toSixBits (colour);
}

void GenericMidiAdaptor::queueProFrame() noexcept
{
    // Built in every block, so written straight into place rather than through FrameWriter,
    // whose check of every byte costs more than the byte.
    static_assert (sizeof (novationHeader) + 3 + 3 * std::tuple_size<Lookup>::value + 1 == (size_t) proFrameSize);

    // Every byte is written below: header, three command bytes, 100 entries of three bytes, end
    // byte.
    std::array<juce::uint8, proFrameSize> frame;
    auto* entry = std::copy (std::begin (novationHeader), std::end (novationHeader), frame.data());
    *entry++ = 0x10;
    *entry++ = 0x0F;
    *entry++ = 0x00;

    // Entries run in number order 0..99 and carry no number bytes: an entry's place is its number.
    for (int number = 0; number < (int) lookup.size(); ++number, entry += 3)
    {
        const auto c = entryColour (number);
        entry[0] = c.red();
        entry[1] = c.green();
        entry[2] = c.blue();
    }

    *entry = sysexEnd;
    queue (frame.data(), proFrameSize);
}

void GenericMidiAdaptor::queueMk2Frame() noexcept
{
    FrameWriter<mk2FrameSize> frame;
    frame.addHeader (0x18, 0x0B);

    forEachGridNumber ([&] (int number) {
        const auto c = entryColour (number);
        frame.add ((juce::uint8) number, c.red(), c.green(), c.blue());
    });

    // Top-row buttons 91..94 go out under the numbers 104..107 in this frame.
    for (int i = 0; i < numTopRowEntries; ++i)
    {
        const auto c = unchangedColour (firstTopButton + i);
        frame.add ((juce::uint8) (mk2TopRowFirstByte + i), c.red(), c.green(), c.blue());
    }

    frame.add (sysexEnd);
    queue (frame.bytes.data(), (int) frame.length);
}

void GenericMidiAdaptor::queueXFrame() noexcept
{
    FrameWriter<xFrameSize> frame;
    frame.addHeader (0x0C, 0x03);

    forEachGridNumber ([&] (int number) {
        const auto c = entryColour (number);
        // Each entry is five bytes: lighting type, number, red, green, blue.
        frame.add (xAndProMk3Colour, (juce::uint8) number, c.red(), c.green(), c.blue());
    });

    for (int i = 0; i < numTopRowEntries; ++i)
    {
        const auto c = unchangedColour (firstTopButton + i);
        // Unlike the MK2 frame, the top row keeps its own numbers 91..94.
        frame.add (xAndProMk3Colour, (juce::uint8) (firstTopButton + i), c.red(), c.green(), c.blue());
    }

    frame.add (sysexEnd);
    queue (frame.bytes.data(), (int) frame.length);
}

void GenericMidiAdaptor::queueProMk3Frame() noexcept
{
    FrameWriter<proMk3FrameSize> frame;
    frame.addHeader (0x0E, 0x03);

    // Starts at 1: number 0 is left out, giving 99 entries of five bytes.
    for (int number = 1; number < (int) lookup.size(); ++number)
    {
        const auto c = entryColour (number);
        frame.add (xAndProMk3Colour, (juce::uint8) number, c.red(), c.green(), c.blue());
    }

    frame.add (sysexEnd);
    queue (frame.bytes.data(), (int) frame.length);
}

void GenericMidiAdaptor::queue (const juce::uint8* frame, int size) const noexcept
{
    // The frames' time stamp; the collector places them at the start of the next block anyway.
    constexpr double frameTimeStamp = 1.0;

    // The collector is loaded once, so a collector swapped meanwhile gets the whole frame or none
    // of it; with no collector the frame is dropped.
    if (auto* target = collector.load())
        target->addMessageToQueue (frame, size, frameTimeStamp);
}
