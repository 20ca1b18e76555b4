#include "screens/NewsItem.h"

#include "library/LibraryManager.h"
#include "ui/DisplayWindow.h"
#include "ui/PaintFunctions.h"
#include "ui/StyleSheet.h"
#include "web/Downloader.h"
#include "web/ServiceAddresses.h"

namespace
{
    const juce::Identifier imageKey { "news_image" };
    const juce::Identifier headlineKey { "headline" };
    const juce::Identifier bodyKey { "body" };
    const juce::Identifier actionKey { "action" };
    const juce::Identifier actionUrlKey { "action_url" };

    constexpr float headlineFontHeight = 15.0f;
    constexpr float bodyFontHeight = 12.5f;
    constexpr int bodyLines = 5;
} // namespace

NewsItem::NewsItem (juce::ValueTree entryToShow) : entry (std::move (entryToShow))
{
    addAndMakeVisible (picture);

    // Only a web picture is fetched; a reply never makes the card read a file of this computer.
    if (const auto image = entry[imageKey].toString(); ServiceAddresses::isAcceptable (image))
        picture.setImageSource (image);

    actionButton.addListener (this);
    addChildComponent (actionButton);

    // A button's text is one line.
    action = textOf (entry, actionKey).replaceCharacter ('\n', ' ');
    actionButton.setButtonText (action);
    actionButton.setVisible (action.isNotEmpty());
}

NewsItem::~NewsItem()
{
    actionButton.removeListener (this);
}

juce::String NewsItem::textOf (const juce::ValueTree& entry, const juce::Identifier& key)
{
    // A key of another type (an object or a list) is a child tree, not a text: nothing to show.
    const auto value = entry[key];

    if (value.isVoid() || value.isObject() || value.isArray() || value.isBinaryData())
        return {};

    return DisplayWindow::shownText (value.toString(), maxShownLength, DisplayWindow::LineBreaks::kept);
}

bool NewsItem::endsWithZip (const juce::String& address)
{
    return address.endsWith (".zip");
}

bool NewsItem::isPackDownload (const juce::String& address)
{
    const auto service = ServiceAddresses::getActive().getServiceAddress();

    // The address must lie below the service's own address: "https://host.example/" followed by
    // a path, so that neither another host, port or user part nor a local file can stand in.
    return endsWithZip (address) && service.isNotEmpty() && ServiceAddresses::isAcceptable (address)
           && address.startsWith (service.trimCharactersAtEnd ("/") + "/");
}

//==============================================================================
void NewsItem::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    picture.setBounds (8, 8, h - 16, h - 16);
    actionButton.setBounds (w - 110, h - 30, 100, 25);

    // The button writes its text on one line inside a rim of 4 pixels.
    const auto font = actionButton.getLookAndFeel().getTextButtonFont (actionButton, actionButton.getHeight());
    actionButton.setButtonText (fittedText (action, font, (float) (actionButton.getWidth() - 8)));
}

juce::String NewsItem::fittedText (const juce::String& text, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (text) <= width)
        return text;

    // The longest start that fits with its "...": the width grows with the characters taken.
    int fits = 0, tooMany = text.length();

    while (tooMany - fits > 1)
    {
        const auto middle = (fits + tooMany) / 2;

        if (font.getStringWidthFloat (text.substring (0, middle).trimEnd() + "...") <= width)
            fits = middle;
        else
            tooMany = middle;
    }

    return fits > 0 ? text.substring (0, fits).trimEnd() + "..." : juce::String();
}

juce::Rectangle<int> NewsItem::getBodyArea() const
{
    const auto h = getHeight();
    const auto left = h + 8;
    const auto top = h / 3 + 4;
    const auto bottom = actionButton.isVisible() ? actionButton.getY() - 2 : h - 4;
    return { left, top, getWidth() - left - 16, juce::jmax (0, bottom - top) };
}

void NewsItem::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto l = h + 8;
    const auto m = w - l - 16;

    drawTintedPanel (g, getLocalBounds().toFloat(), findColour (StyleSheet::panelColourId));

    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (g.getCurrentFont().withHeight (headlineFontHeight));
    g.drawText (textOf (entry, headlineKey), l, 4, m, h / 3 - 4, juce::Justification::centredLeft, true);

    g.setFont (g.getCurrentFont().withHeight (bodyFontHeight));
    g.drawFittedText (textOf (entry, bodyKey), getBodyArea(), juce::Justification::topLeft, bodyLines, 0.0f);
}

void NewsItem::buttonClicked (juce::Button* button)
{
    if (button != &actionButton)
        return;

    const auto link = entry[actionUrlKey];
    const auto address = link.isString() ? link.toString() : juce::String();

    if (! endsWithZip (address))
        return;

    if (! isPackDownload (address))
        showMessage (refusedDownloadNotice);
    else if (sharedData->getLibraryManager().downloadFile (ServiceAddresses::urlFor (address), {}) == nullptr)
        showMessage (Downloader::notStartedNotice);
}
