#pragma once

#include "ui/ColorShiftingComponent.h"

/** The colour settings page: a "Light"/"Dark" toggle and three sliders (hue, saturation and
    contrast) that re-apply the look-and-feel's colour scheme at every change and repaint the
    whole window, so the user sees the result while dragging. It stores nothing: the editor
    writes the scheme into the user data when it is deleted. Opening and closing it changes
    nothing: the scheme is only applied again once the user has changed a control, and then
    with the values the user has not touched taken from the scheme as it was, not from what
    the sliders' ranges can show.

    Nobody owns it: it deletes itself from its timer once the user has clicked outside it or
    moved the keyboard focus to a component beside it, or at shut-down (in a plug-in, with its
    last instance or editor: SelfOwnedWindows). While no component has
    the focus (the window is in the background) it stays. Where the window hands the focus back
    on regaining it from the display server (to its own top component, or to the menu button
    whose menu opened the page), the page stays and takes the focus again. Message thread only.
*/
class ColorShifter : public ColorShiftingComponent,
                     public juce::Button::Listener,
                     public juce::Slider::Listener,
                     public juce::Timer,
                     public juce::DeletedAtShutdown
{
public:
    /** baseColour gives the hue and saturation the sliders start from. */
    explicit ColorShifter (juce::Colour baseColour);
    ~ColorShifter() override;

    /** Relabels the toggle and, once the user has changed a control, sets the chosen scheme and
        repaints the whole window. */
    void applyScheme();

    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void timerCallback() override;

    juce::TextButton& getModeButton() noexcept { return modeButton; }
    juce::Slider& getHueSlider() noexcept { return hueSlider; }
    juce::Slider& getContrastSlider() noexcept { return contrastSlider; }
    juce::Slider& getSaturationSlider() noexcept { return saturationSlider; }

    static constexpr int pageSize = 150;
    static constexpr int closeCheckMilliseconds = 100;
    static constexpr double maxContrast = 0.25, minSaturation = 0.02, maxSaturation = 0.33;

    static constexpr const char* lightText = "Light";
    static constexpr const char* darkText = "Dark";

private:
    void setUpSlider (juce::Slider&, double minimum, double maximum, double shownValue);
    bool isLeftByTheUser() const;
    bool isHandedBackByTheWindow (const juce::Component& focused) const;

    /** The scheme the page applies: the one it opened on, with what the user changed. */
    struct Scheme
    {
        float hue = 0.0f, saturation = 0.0f, contrast = 0.0f;
        bool light = false;
    };

    Scheme chosen;
    bool changedByUser = false;

    /** Notes a press anywhere on the desktop outside the page. */
    struct OutsideClickWatch : public juce::MouseListener
    {
        explicit OutsideClickWatch (ColorShifter& p) : page (p) {}
        void mouseDown (const juce::MouseEvent&) override;

        ColorShifter& page;
        bool clicked = false;
    };

    OutsideClickWatch outsideClicks { *this };

    juce::TextButton modeButton { lightText };
    juce::Slider hueSlider, contrastSlider, saturationSlider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorShifter)
};
