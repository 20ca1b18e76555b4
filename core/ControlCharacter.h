#pragma once

#include <juce_core/juce_core.h>

/** Whether the text holds an ASCII control character: one below 0x20, or DEL. */
bool hasControlCharacter (const juce::String& text);
