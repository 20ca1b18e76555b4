/*
 * Shows one picture from whichever route its source takes. An empty text clears it. A web address
 * is read from the image cache file when one exists and is fetched by api otherwise. An absolute
 * path is read by loader. Both kinds of arrival end in resized, which keeps scaledPicture matched
 * to picture and the box's size. paint draws that, or pulsing dots while nothing is ready.
 */
#include "ui/ImageBox.h"
#include "ui/PaintFunctions.h"
#include "ui/StyleSheet.h"

ImageBox::ImageBox()
{
    setInterceptsMouseClicks (false, false);
    // The timer only repaints, and those repaints are what step the loading dots.
    startTimer (repaintIntervalMs);
    api.addChangeListener (this);
}

ImageBox::~ImageBox()
{
    api.removeChangeListener (this);
}

void ImageBox::setImageSource (const juce::String& text)
{
    // Setting the current source again does nothing, so no file is read or fetch started twice for
    // it.
    if (api.isThreadRunning() || text == source)
        return;

    source = text;

    // A file still being read was an earlier source's.
    loader.cancel();

    if (text.isEmpty())
    {
        picture = {};
    }
    else if (juce::URL::isProbablyAWebsiteURL (text))
    {
        const juce::URL url (text);
        const auto cached = API_Adaptor::getImageCacheFile (url);

        if (cached != juce::File() && cached.existsAsFile())
        {
            loadFile (cached);
        }
        else
        {
            api.fetchImage (text);
            // Cleared so that paint, finding no scaled picture while api's thread runs, shows the
            // loading dots.
            picture = {};
        }
    }
    else if (juce::File::isAbsolutePath (text))
    {
        loadFile (juce::File (text));
    }

    // Any other text leaves the current picture as it was; either way it is scaled to the box
    // again.
    resized();
    repaint();
}

void ImageBox::loadFile (const juce::File& file)
{
    // Cleared first so the box shows the loading dots, not the old picture, while the file is
    // read.
    picture = {};
    loader.load (file, [this] (const juce::Image& loaded) { showPicture (loaded); });
}

void ImageBox::showPicture (const juce::Image& image)
{
    picture = image;
    resized();
    repaint();
}

void ImageBox::changeListenerCallback (juce::ChangeBroadcaster* changed)
{
    if (changed != &api)
        return;

    if (api.results.size() >= purgeAtResults)
        api.purgeOldResults();

    // The newest result of the box's own client is its picture.
    const ApiResultList snapshot (api.results);
    picture = snapshot.getLast().image;

    setVisible (false);
    setVisible (true);
    resized();
    repaint();
}

void ImageBox::resized()
{
    ColorShiftingComponent::resized();

    const auto w = getWidth();
    const auto h = getHeight();

    if (! picture.isValid() || w <= 0 || h <= 0)
    {
        scaledPicture = {};
        return;
    }

    // Scales the picture so its shorter side matches the box's shorter side. A 400x80 picture in a
    // 200x100 box gets s = 100 / 80 = 1.25, so it becomes 500x100, and tile mode shows only its
    // left 200 pixels.
    const auto s = (float) juce::jmin (w, h) / (float) juce::jmin (picture.getWidth(), picture.getHeight());
    const auto scaledWidth = (int) ((float) picture.getWidth() * s);
    const auto scaledHeight = (int) ((float) picture.getHeight() * s);

    scaledPicture = scaledWidth > 0 && scaledHeight > 0
                        ? picture.rescaled (scaledWidth, scaledHeight, juce::Graphics::highResamplingQuality)
                        : juce::Image();
}

juce::String ImageBox::loadingDots (juce::int64 milliseconds)
{
    // The remainder of the second, in thirds, gives 0, 1 or 2 extra dots: at 1500 ms, 500 / 334 =
    // 1, so three dots.
    const auto n = (int) (milliseconds % 1000) / 334;
    return juce::String ("..") + juce::String::repeatedString (".", n);
}

float ImageBox::loadingDotsBrightness (juce::int64 milliseconds)
{
    const auto n = (int) (milliseconds % 1000) / 334;
    return 0.7f + (float) n * 0.2f / 3.0f;
}

void ImageBox::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.fillAll (findColour (StyleSheet::panelColourId));

    if (scaledPicture.isValid())
    {
        if (displayMode == 1)
        {
            g.setFillType (juce::FillType (scaledPicture, juce::AffineTransform()));
            g.fillRect (g.getClipBounds());
        }
        else if (displayMode == 0)
        {
            g.drawImage (picture, juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h),
                         juce::RectanglePlacement::fillDestination);
        }
    }
    else if (isLoading())
    {
        const auto now = juce::Time::currentTimeMillis();
        g.setColour (findColour (StyleSheet::textColourId).withMultipliedBrightness (loadingDotsBrightness (now)));
        g.setFont (juce::Font (20.0f, juce::Font::plain));
        g.drawText (loadingDots (now), juce::Rectangle<int> (0, 0, w, 2 * h / 3), juce::Justification::centred, true);
    }

    if (drawPanel)
        drawPanelBackground (g, *this);

    drawFrameOutline (g, *this);
}
