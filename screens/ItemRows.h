#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The rules that every screen showing item rows shares. A row is a juce::ValueTree of a search
    result, a local preset or a library entry; a property it lacks reads as the empty var (empty
    text, 0, false), and none of these functions treats that as an error. Rows come from web
    replies and files, so nothing here trusts a value's type: a text is read through the var's
    own conversion, and a whole number through WholeNumber's clamping reading, 0 when it is none.

    Stateless; any thread, on trees that thread owns.
*/
struct ItemRows
{
    static inline const juce::Identifier nameKey { "name" };
    static inline const juce::Identifier presetNameKey { "preset_name" };
    static inline const juce::Identifier olderPresetNameKey { "presetName" };
    static inline const juce::Identifier titleKey { "title" };
    static inline const juce::Identifier idKey { "id" };
    static inline const juce::Identifier ownedKey { "owned" };
    static inline const juce::Identifier pathKey { "path" };
    static inline const juce::Identifier packKey { "pack" };
    static inline const juce::Identifier artistKey { "artist" };
    static inline const juce::Identifier downloadLinkKey { "download_link" };
    static inline const juce::Identifier previewLinkKey { "preview_link" };
    static inline const juce::Identifier assetIdKey { "marvessa_asset_id" };

    /** The focused row: the first child of the focused-item tree, else that tree itself (then a
        row without properties). */
    static juce::ValueTree focusedRow (const juce::ValueTree& focusedItems);

    /** The text of the first of the keys that the row holds with a non-empty text; empty when
        none does. */
    static juce::String firstText (const juce::ValueTree& row, std::initializer_list<juce::Identifier> keys);

    /** The name a preset is loaded by from the preset page: "preset_name", "presetName", then
        "name". */
    static juce::String loadName (const juce::ValueTree& row);

    /** The name shown as a preset's title: "preset_name", then "name". */
    static juce::String titleName (const juce::ValueTree& row);
};
