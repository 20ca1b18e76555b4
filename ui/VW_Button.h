#pragma once

#include "core/MidiParam.h"
#include "ui/ColorShiftingComponent.h"
#include "ui/ParamLinkableComponent.h"

/** The system's on/off control for one MidiParam: a toggle, or a momentary switch that is on
    while held. It draws itself, repaints on every change of the parameter from any source, offers
    the parameter's learn menu on a right click and glows while learning or automated.

    Message thread only. The parameter outlives the button.
*/
class VW_Button : public ColorShiftingComponent,
                  public juce::ChangeListener,
                  public juce::Value::Listener,
                  public juce::SettableTooltipClient,
                  public juce::KeyListener,
                  public ParamLinkableComponent
{
public:
    explicit VW_Button (MidiParam* parameter);
    ~VW_Button() override;

    /** Makes the button momentary and its parameter a momentary boolean. */
    void setMomentary();
    bool isMomentary() const noexcept { return momentary; }

    /** Stores the drawing style number (12 at construction) and repaints when it changed. */
    void setStyle (int newStyle);
    int getStyle() const noexcept { return style; }

    /** Whether the parameter's value is above 0. */
    bool isOn() const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override {}

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void valueChanged (juce::Value&) override { repaint(); }
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    bool keyStateChanged (bool, juce::Component*) override { return false; }

    float getGlowRadius() const noexcept { return glowRadius; }
    juce::Colour getGlowColour() const noexcept { return glowColour; }
    juce::Array<juce::KeyPress> shortcuts;

    static constexpr juce::uint32 learningWithMappingsGlow = 0xffffa500;
    static constexpr juce::uint32 learningGlow = 0xff008000;
    static constexpr juce::uint32 automatedGlowMix = 0xff0000ff;

protected:
    MidiParam* getParam() const noexcept { return param; }

private:
    void write (double normalised);
    void setGlow (float radius, juce::Colour colour);

    juce::GlowEffect glow;
    float glowRadius = 2.0f;
    juce::Colour glowColour { juce::Colours::white };
    std::unique_ptr<juce::ParameterAttachment> attachment;
    MidiParam* param;
    bool momentary = false;
    int style = 12;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VW_Button)
};
