#include "ui/ColorShifter.h"

#include "ui/PaintFunctions.h"
#include "ui/SelfOwnedWindows.h"
#include "ui/StyleSheet.h"

namespace
{
    constexpr int pageMargin = 4, modeButtonHeight = 22, slidersTop = 30;
    constexpr int stripInset = 10, stripFromBottom = 14, stripHeight = 4;
    constexpr int labelFromBottom = 36, labelHeight = 12;
    constexpr float labelBrightness = 0.7f, sliderLabelFontHeight = 12.0f;
    constexpr float baseBrightness = 0.5f, lightThreshold = 0.5f;
}

ColorShifter::ColorShifter (juce::Colour baseColour)
{
    // An editor that goes leaves it to itself until its next check.
    SelfOwnedWindows::add (*this);

    // A drag on any of the controls reaches mouseDrag too.
    addMouseListener (this, true);

    chosen.hue = baseColour.getHue();
    chosen.saturation = baseColour.getSaturation();
    chosen.light = findColour (StyleSheet::backgroundColourId).getBrightness() >= lightThreshold;

    // The scheme's own contrast: the colours' saturations only hint at it, as the light scheme
    // climbs by half the contrast and a dark background has too few levels to tell.
    if (auto* sheet = dynamic_cast<StyleSheet*> (&getLookAndFeel()))
        chosen.contrast = sheet->getContrast();

    addAndMakeVisible (modeButton);
    modeButton.addListener (this);
    modeButton.setClickingTogglesState (true);
    modeButton.setToggleState (chosen.light, juce::dontSendNotification);

    // The sliders show the scheme within their ranges; only the user's moves announce a value.
    setUpSlider (hueSlider, 0.0, 1.0, chosen.hue);
    setUpSlider (contrastSlider, 0.0, maxContrast, chosen.contrast);
    setUpSlider (saturationSlider, minSaturation, maxSaturation, chosen.saturation);

    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    juce::Desktop::getInstance().addGlobalMouseListener (&outsideClicks);
    startTimer (closeCheckMilliseconds);
    applyScheme();
}

ColorShifter::~ColorShifter()
{
    stopTimer();
    juce::Desktop::getInstance().removeGlobalMouseListener (&outsideClicks);
    removeMouseListener (this);
}

void ColorShifter::OutsideClickWatch::mouseDown (const juce::MouseEvent& e)
{
    if (e.originalComponent != &page && ! page.isParentOf (e.originalComponent))
        clicked = true;
}

void ColorShifter::setUpSlider (juce::Slider& slider, double minimum, double maximum, double shownValue)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setRange (minimum, maximum);
    slider.setValue (shownValue, juce::dontSendNotification);
    slider.addListener (this);
    addAndMakeVisible (slider);
}

//==============================================================================
void ColorShifter::applyScheme()
{
    repaint();
    modeButton.setButtonText (chosen.light ? lightText : darkText);

    if (! changedByUser)
        return;

    const auto base = juce::Colour (chosen.hue, chosen.saturation, baseBrightness, 1.0f);

    if (auto* sheet = dynamic_cast<StyleSheet*> (&getLookAndFeel()))
        sheet->setColourScheme (base, chosen.light, chosen.contrast);

    // The whole window follows at once, so the user sees the scheme while dragging.
    if (auto* top = getTopLevelComponent())
        top->sendLookAndFeelChange();
}

void ColorShifter::mouseDrag (const juce::MouseEvent&)
{
    applyScheme();
}

void ColorShifter::buttonClicked (juce::Button*)
{
    chosen.light = modeButton.getToggleState();
    changedByUser = true;
    applyScheme();
}

void ColorShifter::sliderValueChanged (juce::Slider* slider)
{
    const auto value = (float) slider->getValue();

    if (slider == &hueSlider)
        chosen.hue = value;
    else if (slider == &saturationSlider)
        chosen.saturation = value;
    else if (slider == &contrastSlider)
        chosen.contrast = value;

    changedByUser = true;
    applyScheme();
}

bool ColorShifter::isLeftByTheUser() const
{
    // A page whose editor has gone has nothing left to colour.
    if (outsideClicks.clicked || getParentComponent() == nullptr)
        return true;

    // No focused component means the window is in the background or not yet focused: only a
    // component beside the page taking the focus means the user moved on.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr && focused != this && ! isParentOf (focused) && ! isHandedBackByTheWindow (*focused);
}

bool ColorShifter::isHandedBackByTheWindow (const juce::Component& focused) const
{
    // A window that regains the display server's focus gives it to the component that had it
    // when it lost it, or else to its own top component. After the menu that opened the page
    // closes, that is the menu button, though the page was given the focus since.
    if (focused.isParentOf (this))
        return true;

    auto* peer = getPeer();
    return peer != nullptr && peer->getLastFocusedSubcomponent() == &focused;
}

void ColorShifter::timerCallback()
{
    if (isLeftByTheUser())
    {
        if (auto* parent = getParentComponent())
            parent->removeChildComponent (this);

        delete this;
        return;
    }

    // The focus the window handed back belongs to the page, which the menu gave it.
    if (juce::Component::getCurrentlyFocusedComponent() != nullptr && ! hasKeyboardFocus (true))
        grabKeyboardFocus();
}

//==============================================================================
void ColorShifter::resized()
{
    ColorShiftingComponent::resized();

    const auto w = getWidth();
    const auto c = (int) ((float) (getHeight() - slidersTop) / 3.0f);

    modeButton.setBounds (pageMargin, pageMargin, w - 2 * pageMargin, modeButtonHeight);
    hueSlider.setBounds (pageMargin, slidersTop, w - 2 * pageMargin, c);
    saturationSlider.setBounds (pageMargin, slidersTop + c, w - 2 * pageMargin, c);
    contrastSlider.setBounds (pageMargin, slidersTop + 2 * c, w - 2 * pageMargin, c);
    repaint();
}

void ColorShifter::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::panelColourId));

    const auto hue = hueSlider.getBounds();
    juce::ColourGradient rainbow (juce::Colours::red, 0.0f, 0.0f, juce::Colours::red, (float) getWidth(), 0.0f, false);

    for (int i = 1; i <= 9; ++i)
        rainbow.addColour (i / 10.0, juce::Colours::red.withRotatedHue ((float) i / 10.0f));

    g.setGradientFill (rainbow);
    g.fillRect (hue.getX() + stripInset, hue.getBottom() - stripFromBottom, hue.getWidth() - 2 * stripInset, stripHeight);

    g.setColour (findColour (StyleSheet::textColourId).withMultipliedBrightness (labelBrightness));
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), sliderLabelFontHeight, juce::Font::italic));

    const std::pair<juce::Slider*, const char*> labels[] { { &saturationSlider, "Saturation" },
                                                           { &contrastSlider, "Contrast" },
                                                           { &hueSlider, "Color" } };

    for (const auto& [slider, text] : labels)
    {
        const auto b = slider->getBounds();
        g.drawText (text, b.getX(), b.getBottom() - labelFromBottom, b.getWidth(), labelHeight, juce::Justification::centred, true);
    }

    drawPanelBackground (g, *this);
}
