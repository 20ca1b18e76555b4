#pragma once

#include "screens/UserInfoBox.h"
#include "ui/ColorShiftingComponent.h"
#include "ui/ImageBox.h"

/** The details box of the preset browser page: the row focused in the search screen's table,
    as a welcome text (no row yet), a preset (title, tag chips, description) or a producer's item
    (title, thumbnail, pack picture), with the uploader or the producer in the author box below.

    Rows come from web replies and preset files: every key may be missing, empty, huge or of
    another type, and is read through the var's own conversions. Only web addresses are fetched
    as pictures; a reply never makes the box read a file of this computer.

    Message thread only. The author box's and the picture boxes' requests run on their own web
    clients' threads and come back as their change messages.
*/
class PropertiesBox : public ColorShiftingComponent
{
public:
    /** Shows the tree, which stays shared with the caller (no copy). */
    explicit PropertiesBox (juce::ValueTree treeToShow);
    ~PropertiesBox() override;

    /** Shows that row (the same object) and asks the author box for its uploader or producer. */
    void showItem (juce::ValueTree row);

    void paint (juce::Graphics&) override;
    void resized() override;

    enum View
    {
        producerView = 0,
        presetView = 2
    };

    View getView() const noexcept { return view; }
    const juce::ValueTree& getShownTree() const noexcept { return tree; }

    /** One tag chip: its text and the area its text is drawn in. */
    struct Chip
    {
        juce::String text;
        juce::Rectangle<int> area;
    };

    /** The tags split at blanks, tabs and line breaks; a part in double quotes is one tag that
        keeps its quotes. */
    static juce::StringArray tagsOf (const juce::String& tags);

    /** Where the chips of the tags go in a box of that width, measured in the font: as many as
        chipArea holds, each no wider than a line (its text then ends in "..."). */
    static juce::Array<Chip> layOutChips (const juce::StringArray& tags, const juce::Font& font, int width);

    /** Where the chips stand in a box of that width: under the title, above the description. */
    static juce::Rectangle<int> chipArea (int width);

    /** What a chip paints: its text's area within a rim. */
    static juce::Rectangle<int> paintedBounds (const Chip& chip);

    /** Where the description stands in a box of that size: above the author box. */
    static juce::Rectangle<int> descriptionArea (int width, int height);

    /** The description shown: "preset_group", else "comments"; empty when it is the text
        "comments", which counts as no comment. */
    static juce::String descriptionOf (const juce::ValueTree& row);

    /** The address of the picture of a pack, by its id read as a whole number. */
    static juce::String packPictureAddress (const juce::var& packId);

    static inline const juce::Identifier producerIdKey { "producer_id" };
    static inline const juce::Identifier userIdKey { "userId" };
    static inline const juce::Identifier tagsKey { "tags" };
    static inline const juce::Identifier presetGroupKey { "preset_group" };
    static inline const juce::Identifier commentsKey { "comments" };
    static inline const juce::Identifier packIdKey { "pack_id" };
    static inline const juce::Identifier thumbLinkKey { "thumb_link" };

    static constexpr const char* welcomeText =
        "Welcome to the Preset Browser! \n\n Search for the latest presets from Varnwell users worldwide!\n\n";
    static constexpr const char* noComment = "comments";
    static constexpr const char* packPicturePath = "/pack/get_pack_image/";
    static constexpr float titleFontHeight = 22.0f;

    UserInfoBox authorBox;
    ImageBox thumbnailBox, packPictureBox;

private:
    bool isWelcome() const { return ! tree.isValid() || tree.getNumProperties() == 0; }
    void showPictures();
    void paintPresetView (juce::Graphics&);
    void paintProducerView (juce::Graphics&);

    juce::ValueTree tree;
    View view = presetView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesBox)
};
