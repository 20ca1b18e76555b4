#pragma once

#include "core/MySharedData.h"
#include "ui/ColorShiftingComponent.h"
#include "ui/PictureLoader.h"
#include "web/API_Adaptor.h"

/** Shows one picture, from a local file or a web address: a web picture that an earlier fetch
    left in the downloads folder is read from there, any other is fetched by the box's own web
    client, with a row of pulsing dots while it comes. Mouse clicks pass through to what lies
    behind.

    Message thread only. The fetch runs on api's request thread and comes back as api's change
    message; the box only asks whether that thread runs. A file is read and decoded by the box's
    PictureLoader, and only the latest source's picture is shown.
*/
class ImageBox : public ColorShiftingComponent,
                 public juce::ChangeListener,
                 public juce::Timer
{
public:
    ImageBox();
    ~ImageBox() override;

    /** A local path or a web address; ignored while a fetch of this box runs. */
    void setImageSource (const juce::String& text);

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override { repaint(); }

    const juce::Image& getPicture() const noexcept { return picture; }
    const juce::Image& getScaledPicture() const noexcept { return scaledPicture; }
    const juce::String& getSource() const noexcept { return source; }
    bool isFetching() const { return api.isThreadRunning(); }

    /** Whether the picture is still on its way: fetched, or read from a file. */
    bool isLoading() const { return isFetching() || loader.isLoading(); }

    /** The loading dots' text and brightness factor at a time of the clock (milliseconds). */
    static juce::String loadingDots (juce::int64 milliseconds);
    static float loadingDotsBrightness (juce::int64 milliseconds);

    /** Creators set these right after construction: drawPanel draws the panel frame over the
        picture; displayMode 1 tiles the picture, 0 fills the box with it, others draw none. */
    bool drawPanel = false;
    int displayMode = 1;

    static constexpr int repaintIntervalMs = 200;
    static constexpr int purgeAtResults = 10;

private:
    void showPicture (const juce::Image& image);
    void loadFile (const juce::File& file);

    juce::SharedResourcePointer<MySharedData> sharedData;
    API_Adaptor api;
    PictureLoader loader;
    juce::Image picture { juce::Image::ARGB, 400, 80, true };
    juce::Image scaledPicture;
    juce::String source;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageBox)
};
