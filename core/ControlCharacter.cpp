#include "core/ControlCharacter.h"

bool hasControlCharacter (const juce::String& text)
{
    for (auto c : text)
        if (c < 0x20 || c == 0x7f)
            return true;

    return false;
}
