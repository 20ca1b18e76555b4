/*
 * Shows one row of the search table as a welcome text, a preset or a producer's item, chosen when
 * showItem takes the row: a "producer_id" picks the producer view, any other row the preset view,
 * and an invalid or empty tree the welcome text. showItem also tells the author box whom to show
 * and, through showPictures, which picture boxes to fill. paint reads the same shared tree at
 * every repaint, so a later change to it shows at the next repaint. The static helpers (tag split,
 * chip layout, areas) work from text and sizes alone.
 */
#include "screens/PropertiesBox.h"

#include "platform/WholeNumber.h"
#include "screens/ItemRows.h"
#include "ui/DisplayWindow.h"
#include "ui/PaintFunctions.h"
#include "ui/StyleSheet.h"
#include "web/ServiceAddresses.h"

#include <cmath>

namespace
{
    constexpr float welcomeFontHeight = 16.0f;
    constexpr float descriptionFontHeight = 14.0f;
    constexpr float captionFontHeight = 11.0f;
    constexpr float packFontHeight = 12.0f;
    // Most lines that drawFittedText may use for the welcome text and for the description.
    constexpr int maxLines = 10;

    // More than ten lines of chips or text hold: what the box can show of a reply's text is its
    // beginning, and a paint never lays out the rest, however long it is.
    constexpr int maxPaintedCharacters = 1000;

    // Cuts outside text to its first 1000 characters through DisplayWindow::shownText; by default
    // line breaks become spaces, and only the description asks to keep them.
    juce::String paintedPart (const juce::String& text, DisplayWindow::LineBreaks lineBreaks = DisplayWindow::LineBreaks::madeSpaces)
    {
        return DisplayWindow::shownText (text, maxPaintedCharacters, lineBreaks);
    }

    // chipTop is the top of the first chip line, each further line sits chipLineStep lower, and
    // chipMargin keeps chips off both side edges.
    constexpr int chipTop = 38, chipLineStep = 12, chipHeight = 12, chipGap = 5, chipMargin = 10;
    constexpr int descriptionTop = 100;
    constexpr juce::uint8 chipAlpha = 128, packCaptionAlpha = 178;
    constexpr float artistCaptionAlpha = 0.7f;

    // Two thirds of the height plus 20, e.g. 220 in a box 300 high; the description ends there and
    // the author box starts there.
    int authorBoxTop (int height) { return 2 * height / 3 + 20; }

    juce::Font captionFont (float height)
    {
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::italic);
    }
} // namespace

// The picture boxes are added hidden, and showPictures makes them visible for a producer's item;
// showItem comes last, once every child is added.
PropertiesBox::PropertiesBox (juce::ValueTree treeToShow)
{
    thumbnailBox.drawPanel = true;
    packPictureBox.displayMode = 0;

    addAndMakeVisible (authorBox);
    addChildComponent (thumbnailBox);
    addChildComponent (packPictureBox);

    showItem (std::move (treeToShow));
}

PropertiesBox::~PropertiesBox() = default;

//==============================================================================
void PropertiesBox::showItem (juce::ValueTree row)
{
    // The tree is a handle on the caller's data, so later changes the caller makes to it show at
    // the next repaint.
    tree = std::move (row);

    // The welcome view has nobody to show: asking for "user 0" would only fetch a stranger.
    if (! isWelcome())
    {
        // A "producer_id" makes the row a producer's item whatever other keys it holds; the id is
        // read with WholeNumber::clamp and is 0 when it reads as none.
        if (tree.hasProperty (producerIdKey))
        {
            view = producerView;
            authorBox.showProducer (WholeNumber::read (tree[producerIdKey], WholeNumber::clamp).value_or (0));
        }
        else
        {
            // A missing "userId" reads as user 0; -1 means the preset has no uploader.
            view = presetView;
            authorBox.showUser (WholeNumber::read (tree[userIdKey], WholeNumber::clamp).value_or (0));
        }
    }

    // The welcome view keeps the previous view value but hides the author box.
    authorBox.setVisible (! isWelcome());
    showPictures();
    repaint();
}

void PropertiesBox::showPictures()
{
    // Both boxes are hidden first, so a picture of the previous row never stays beside a row
    // without one.
    thumbnailBox.setVisible (false);
    packPictureBox.setVisible (false);

    if (isWelcome() || view != producerView)
        return;

    // Only a link that ServiceAddresses::isAcceptable passes reaches the image box; any other text
    // leaves the thumbnail hidden.
    if (const auto link = tree[thumbLinkKey].toString(); ServiceAddresses::isAcceptable (link))
    {
        thumbnailBox.setImageSource (link);
        thumbnailBox.setVisible (true);
    }

    if (tree.hasProperty (packIdKey))
    {
        packPictureBox.setImageSource (packPictureAddress (tree[packIdKey]));
        packPictureBox.setVisible (true);
    }
}

//==============================================================================
juce::StringArray PropertiesBox::tagsOf (const juce::String& tags)
{
    juce::StringArray tokens;
    // A double-quoted part stays one token, quotes included; removeEmptyStrings drops the empty
    // tokens that runs of separators leave.
    tokens.addTokens (tags, " \t\r\n", "\"");
    tokens.removeEmptyStrings();
    return tokens;
}

juce::Array<PropertiesBox::Chip> PropertiesBox::layOutChips (const juce::StringArray& tags, const juce::Font& font, int width)
{
    const auto area = chipArea (width);

    // A chip is never wider than a line, whatever one tag's length.
    const auto widest = juce::jmax (0, width - 2 * chipMargin - 1);
    // Each width is rounded up and capped at widest, e.g. 179 in a box 200 wide; sum counts two
    // gaps per tag only to choose between centring and wrapping.
    juce::Array<int> widths;
    juce::int64 sum = 0;

    for (const auto& tag : tags)
    {
        widths.add (juce::jmin (widest, (int) std::ceil (font.getStringWidthFloat (tag))));
        sum += widths.getLast() + 2 * chipGap;
    }

    // One line that fits is centred; a longer run starts at the left edge and wraps.
    auto x = sum > width - 2 * chipMargin ? chipMargin : width / 2 - (int) (sum / 2);
    // E.g. width 200 with tags 30 and 40 wide: sum is 30 + 10 + 40 + 10 = 90, within 180, so the
    // run starts at 100 - 45 = 55 and both chips share the first line at y 38.
    auto y = chipTop;
    juce::Array<Chip> chips;

    for (int i = 0; i < tags.size(); ++i)
    {
        const auto t = widths[i];

        // A chip that would reach the right margin starts a new line, but the first chip of a line
        // never moves, as its width is already capped.
        if (x > chipMargin && x + t >= width - chipMargin)
        {
            x = chipMargin;
            y += chipLineStep;
        }

        // The rest would cover the description and the author box: they are left out.
        const Chip chip { tags[i], { x, y, t, chipHeight } };

        // The first chip whose rim leaves chipArea ends the layout, so no later, shorter tag fills
        // the gap; lines at y 38, 50, 62, 74 and 86 fit, the fifth rim ending at 100, the area's
        // bottom.
        if (! area.contains (paintedBounds (chip)))
            break;

        chips.add (chip);
        x += t + chipGap;
    }

    return chips;
}

juce::Rectangle<int> PropertiesBox::chipArea (int width)
{
    // One pixel above and two beside the chips' margins, so every rim fits: width 200 gives {8,
    // 37, 184, 63}, ending at y 100 where the description begins.
    return { chipMargin - 2, chipTop - 1, juce::jmax (0, width - 2 * chipMargin + 4), descriptionTop - chipTop + 1 };
}

juce::Rectangle<int> PropertiesBox::paintedBounds (const Chip& chip)
{
    // The text area grown by one pixel each side and made 15 high: a chip at {10, 38, 30, 12}
    // paints {9, 37, 32, 15}.
    return chip.area.expanded (1).withHeight (15);
}

juce::Rectangle<int> PropertiesBox::descriptionArea (int width, int height)
{
    // From descriptionTop down to the author box; a box 120 high gives 100 - 100, a height of 0.
    return { chipMargin, descriptionTop, width - 2 * chipMargin, juce::jmax (0, authorBoxTop (height) - descriptionTop) };
}

juce::String PropertiesBox::descriptionOf (const juce::ValueTree& row)
{
    const auto text = ItemRows::firstText (row, { presetGroupKey, commentsKey });
    // The text "comments" equals noComment and counts as no description, so nothing is painted for
    // it.
    return text == noComment ? juce::String() : text;
}

juce::String PropertiesBox::packPictureAddress (const juce::var& packId)
{
    // The id is read with WholeNumber::clamp, 0 when it reads as none, and sent as the "pack_id"
    // parameter, which toString (true) keeps in the address.
    return ServiceAddresses::serviceUrl (packPicturePath)
        .withParameter (packIdKey.toString(), juce::String (WholeNumber::read (packId, WholeNumber::clamp).value_or (0)))
        .toString (true);
}

//==============================================================================
void PropertiesBox::resized()
{
    ColorShiftingComponent::resized();

    const auto w = getWidth(), h = getHeight();
    const auto authorTop = authorBoxTop (h);
    // The author box runs from authorBoxTop to 8 pixels above the bottom, inset 4 at each side;
    // the pack picture sits 22 below the "pack" caption drawn at a third of the height.
    authorBox.setBounds (4, authorTop, w - 8, h - authorTop - 8);
    thumbnailBox.setBounds (10, 30, w - 20, 30);
    packPictureBox.setBounds (10, h / 3 + 22, w - 20, 80);
}

void PropertiesBox::paint (juce::Graphics& g)
{
    // The hover panel goes first so every text is painted over it.
    drawHoverPanel (g, *this);

    if (isWelcome())
    {
        g.setColour (findColour (StyleSheet::textColourId));
        g.setFont (welcomeFontHeight);
        g.drawFittedText (welcomeText, 10, 45, getWidth() - 20, getHeight(), juce::Justification::centredTop, maxLines);
    }
    else if (view == presetView)
    {
        paintPresetView (g);
    }
    else
    {
        paintProducerView (g);
    }
}

void PropertiesBox::paintPresetView (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto text = findColour (StyleSheet::textColourId);
    const juce::Font titleFont (titleFontHeight);

    g.setColour (text);
    g.setFont (titleFont);
    g.drawText (paintedPart (ItemRows::titleName (tree)), 10, 8, w - 20, 20, juce::Justification::centred, true);

    // Only tags within the first 1000 characters of "tags" are split; the title font measures the
    // chips and then also draws their text.
    for (const auto& chip : layOutChips (tagsOf (paintedPart (tree[tagsKey].toString())), titleFont, w))
    {
        g.setColour (text.withAlpha (chipAlpha));
        g.fillRoundedRectangle (paintedBounds (chip).toFloat(), 2.0f);
        g.setColour (text);
        g.drawText (chip.text, chip.area, juce::Justification::centred, true);
    }

    // Unlike the title and the tags, the description keeps its line breaks; an empty one is
    // skipped.
    if (const auto description = paintedPart (descriptionOf (tree), DisplayWindow::LineBreaks::kept); description.isNotEmpty())
    {
        g.setFont (descriptionFontHeight);
        g.drawFittedText (description, descriptionArea (w, getHeight()), juce::Justification::centredTop, maxLines);
    }
}

void PropertiesBox::paintProducerView (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto text = findColour (StyleSheet::textColourId);

    g.setColour (text);
    g.setFont (titleFontHeight);
    g.drawText (paintedPart (tree[ItemRows::titleKey].toString()), 10, 10, w - 20, 20, juce::Justification::centredLeft, true);

    g.setFont (captionFont (captionFontHeight));
    g.setColour (text.withAlpha (packCaptionAlpha));
    g.drawText ("pack", 10, h / 3, w - 20, 20, juce::Justification::centredLeft, true);

    if (tree.hasProperty (packIdKey))
    {
        g.setFont (captionFont (packFontHeight));
        // Drawn on the pack picture's row from x 60, and only for a row with a "pack_id", as the
        // picture is.
        g.drawText (paintedPart (tree[ItemRows::packKey].toString()), 60, h / 3 + 22, w - 70, 25, juce::Justification::centredLeft, true);
    }

    g.setFont (captionFont (captionFontHeight));
    g.setColour (text.withAlpha (artistCaptionAlpha));
    // The "artist" caption stands 20 pixels above the author box, which begins at 2 * h / 3 + 20.
    g.drawText ("artist", 10, 2 * h / 3, w - 20, 20, juce::Justification::centredLeft, true);
}
