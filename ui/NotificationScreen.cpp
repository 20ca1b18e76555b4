/*
 * Both the timer and paint first take a use of the processor's lifetime and read nothing once it
 * has gone; the timer then stops and hides the overlay. While the processor loads or downloads,
 * each tick shows the overlay, steps the dots and repaints. Paint dims the whole area and draws a
 * centred panel with the message, plus a progress bar when downloading. Once idle, the timer only
 * repaints, and paint hides the overlay.
 */
#include "ui/NotificationScreen.h"
#include "ui/PaintFunctions.h"
#include "ui/StyleSheet.h"

NotificationScreen::NotificationScreen (InternalPlugin& processorToWatch)
    : processor (processorToWatch),
      processorLifetime (processorToWatch.getLifetime())
{
    startTimer (refreshMilliseconds);
    toFront (false);
    setAlwaysOnTop (true);
    // Clicks and drags fall through to the editor beneath.
    setInterceptsMouseClicks (false, false);
    setSize (10, 10);
}

NotificationScreen::~NotificationScreen()
{
    stopTimer();
}

bool NotificationScreen::isDownloading() const
{
    return processor.getWebClient().downloader.isThreadRunning();
}

void NotificationScreen::coverParent()
{
    if (auto* parent = getParentComponent())
        setSize (parent->getWidth(), parent->getHeight());
    else if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        setSize (display->totalArea.getWidth(), display->totalArea.getHeight());
}

void NotificationScreen::resized()
{
    ColorShiftingComponent::resized();
    coverParent();
}

void NotificationScreen::timerCallback()
{
    const auto use = processorLifetime.use();

    if (! use)
    {
        stopTimer();
        setVisible (false);
        return;
    }

    if (processor.isLoading() || isDownloading())
    {
        setVisible (true);
        repaint();
        // The step cycles 0, 1, 2, 3, 0, which gives one to four dots on each side.
        dotCount = (dotCount + 1) % 4;
    }
    else if (isVisible())
    {
        // The next paint finds nothing to show and hides the overlay.
        repaint();
    }
}

juce::String NotificationScreen::messageFor (bool downloading, int steps)
{
    // Steps outside 0..3 are held inside first; for example, steps 2 gives "... Downloading ...".
    const auto dots = juce::String::repeatedString (".", juce::jlimit (0, 3, steps) + 1);
    return dots + (downloading ? " Downloading " : " Loading ") + dots;
}

juce::Rectangle<float> NotificationScreen::progressBar (int w, int h, double progress)
{
    const auto p = juce::jlimit (0.0, 1.0, progress);
    // Width runs from 116 - 98 = 18 at progress 0 to 116 at progress 1; 0.5 gives 116 - 49 = 67.
    // Starting at w/2 - 58 and h/2 + 6 with height 8, the bar stays inside the 120 x 12 outline
    // drawn in paint.
    const auto width = 116.0 - juce::jmin (116.0, 98.0 * (1.0 - p));
    return { (float) (w / 2 - 58), (float) (h / 2 + 6), (float) width, 8.0f };
}

void NotificationScreen::paint (juce::Graphics& g)
{
    const auto use = processorLifetime.use();

    if (! use)
        return;

    coverParent();

    const auto w = getWidth();
    const auto h = getHeight();
    const auto halfW = w / 2;
    const auto halfH = h / 2;

    g.fillAll (findColour (StyleSheet::backgroundColourId).withAlpha ((juce::uint8) 0x80));

    // The panel is at most 200 x 80 and never more than half the overlay in either direction.
    const auto boxWidth = juce::jmin (200, halfW);
    const auto boxHeight = juce::jmin (80, halfH);
    drawTintedPanel (g, juce::Rectangle<int> (halfW - boxWidth / 2, halfH - boxHeight / 2, boxWidth, boxHeight).toFloat(),
                     findColour (StyleSheet::panelColourId));

    const auto textColour = findColour (StyleSheet::textColourId);
    g.setColour (textColour);

    // When a download runs during a load, the download message and bar are shown.
    if (isDownloading())
    {
        const auto progress = juce::jlimit (0.0, 1.0, processor.getWebClient().downloader.getProgress());
        g.drawText (messageFor (true, dotCount), (int) (halfW - boxWidth / 2.0), halfH - 15, boxWidth, 15,
                    juce::Justification::centred, true);

        g.setColour (textColour.interpolatedWith (findColour (StyleSheet::accentColourId), (float) progress));
        g.drawRect (halfW - 60, halfH + 4, 120, 12, 1);
        g.fillRect (progressBar (w, h, progress));
    }
    else
    {
        g.drawText (messageFor (false, dotCount), (int) (halfW - boxWidth / 2.0), (int) (halfH - 7.5), boxWidth, 15,
                    juce::Justification::centred, true);

        if (! processor.isLoading())
            setVisible (false);
    }
}
