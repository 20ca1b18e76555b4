#pragma once

#include "core/MidiParam.h"
#include "ui/ColorShiftingComponent.h"
#include "ui/NameAndValueLabel.h"
#include "ui/ParamLinkableComponent.h"

/** The system's continuous control for one MidiParam: a horizontal bar, a vertical bar or a
    knob, chosen by its bounds. It writes the parameter while dragged, resets it on a double
    click, takes a typed value after a Ctrl-click, offers MIDI learn, quantisation, scale and
    inversion on a right click, and glows while learning or automated. Its caption shows the name
    and, for a second after each change, the value.

    Message thread only. The parameter outlives the slider.
*/
class VW_Slider : public ColorShiftingComponent,
                  public juce::ChangeListener,
                  public ParamLinkableComponent,
                  public juce::SettableTooltipClient,
                  public juce::Timer,
                  public juce::Label::Listener
{
public:
    enum class Shape
    {
        horizontalBar,
        verticalBar,
        knob
    };

    explicit VW_Slider (MidiParam* parameter);
    ~VW_Slider() override;

    /** The shape that drags and lays out the caption: a vertical bar already at h = 1.5 w. */
    static Shape dragShape (int width, int height);
    /** The shape that paints: a vertical bar only above h = 1.5 w. */
    static Shape paintShape (float width, float height);

    /** The display position (0..1) a drag writes, before the skew is undone. offset is the
        rounded distance from the mouse-down point; dragStart matters only for the knob.
    */
    static double dragPosition (int width, int height, juce::Point<float> position, juce::Point<int> offset, double dragStart);
    /** A display position turned back into the normalised value to write. */
    static double removeSkewForWrite (double position, double skew, bool inverted);
    /** How far a knob's cap leans away from the display's centre: up to 4 pixels sideways and 3
        up or down.
    */
    static juce::Point<float> parallaxOffset (juce::Rectangle<int> screenBounds, juce::Rectangle<int> userArea);
    /** The typed value, when the text is a plain unsigned decimal number (empty reads as 0). */
    static std::optional<float> parseTypedValue (const juce::String& text);

    /** Makes (or updates) the caption with the slider's name. */
    void createNameLabel();
    void setTextAndRefresh (const juce::String& newName);

    double getParameterValue() const;
    /** Writes a plain value of the value object's range, held inside it, as the parameter's value. */
    void setPlainValue (const juce::var& plainValue);
    MidiParam* getParam() const noexcept { return param; }
    NameAndValueLabel* getNameLabel() const noexcept { return nameLabel.get(); }

    /** The right-click menu as it would be shown now. */
    juce::PopupMenu buildMenu();
    void handleMenuResult (int result);
    static juce::PopupMenu buildQuantiseMenu (int current, bool pitch);

    float getGlowRadius() const noexcept { return glowRadius; }
    juce::Colour getGlowColour() const noexcept { return glowColour; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void setVisible (bool shouldBeVisible) override;
    void enablementChanged() override { repaint(); }
    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor&) override {}
    void editorHidden (juce::Label*, juce::TextEditor&) override;

    static constexpr int invertItemId = 11;
    static constexpr int firstScaleItemId = 50000;
    static constexpr int firstBeatItemId = 60000;
    static constexpr int minimumHeight = 14;

private:
    struct Colours
    {
        juce::Colour track, face, text;
    };

    void dragTo (const juce::MouseEvent&);
    void showMenu();
    /** The learn and automation glow and the value's enabled flag, after a change of the parameter. */
    void followParameter();
    void setGlow (float radius, juce::Colour colour);
    void paintHorizontalBar (juce::Graphics&, float w, float h, double p, double a, double t, bool automated);
    void paintVerticalBar (juce::Graphics&, float w, float h, double p, double a, double t, bool automated);
    // The bar's lit edge in the gradient's geometry, then the shared panel frame.
    void drawBarEdge (juce::Graphics&, juce::ColourGradient&, juce::Rectangle<float> bar, float thickness);
    void paintKnob (juce::Graphics&, float w, float h, double p, double a, double t, bool automated);
    juce::Point<float> parallaxOffset() const;

    juce::GlowEffect glow;
    float glowRadius = 0.0f;
    juce::Colour glowColour { 0xffadd8e6 };
    std::unique_ptr<juce::ParameterAttachment> attachment;
    MidiParam* param;
    std::unique_ptr<NameAndValueLabel> nameLabel;
    double dragStart = 0.0;
    juce::Colour trackColour, faceColour, textColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VW_Slider)
};
