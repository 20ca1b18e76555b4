#pragma once

#include <juce_core/juce_core.h>

/** The one rule for the characters of outside text (a reply, a name, an address) that have no
    glyph of their own and steer how text reads: controls and direction controls. Pure
    functions; any thread.
*/

/** A control character: C0 (below U+0020), DEL, C1 (U+0080 to U+009F, NEL among them), the line
    and paragraph separators, or a direction control (the marks, embeddings, overrides and
    isolates that reorder text: a name or an address with one reads otherwise than it is). */
bool isControlCharacter (juce::juce_wchar c);

/** A direction mark (LRM, RLM, ALM): an invisible letter of one direction that right-to-left
    writers type between words. It turns no run of text around, as the other direction controls
    do. */
bool isDirectionMark (juce::juce_wchar c);

/** Whether direction marks count as control characters. Typed names and entries take them, an
    address never. */
enum class DirectionMarks
{
    refused,
    allowed
};

/** Whether the text holds a control character. */
bool hasControlCharacter (const juce::String& text, DirectionMarks marks = DirectionMarks::refused);

/** Outside text as the program shows it: its first maxCharacters characters (cut before the rest
    is looked at, so any length costs the same), with tabs and line breaks (LF, CR, VT, FF, NEL and
    the separators) made spaces, or a line break made "\n" when line breaks are kept, and every
    other control character left out, direction marks too unless they are allowed; trimmed. */
juce::String shownCharacters (const juce::String& text, int maxCharacters, bool keepLineBreaks,
                              DirectionMarks marks = DirectionMarks::refused);
