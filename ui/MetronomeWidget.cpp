#include "ui/MetronomeWidget.h"
#include "platform/SystemClock.h"
#include "platform/WholeNumber.h"
#include "ui/StyleSheet.h"

#include <cmath>

MetronomeWidget::MetronomeWidget()
{
    addAndMakeVisible (tapButton);
    tapButton.setButtonText ("Tap");
    tapButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    setTapColours (false);
    tapButton.addListener (this);

    addAndMakeVisible (display);

    addAndMakeVisible (tempoLabel);
    tempoLabel.setText ("120", juce::dontSendNotification);
    tempoLabel.setEditable (true, false, false);
    tempoLabel.addListener (this);

    startTimer (refreshMilliseconds);
}

MetronomeWidget::~MetronomeWidget()
{
    stopTimer();
    tempoLabel.removeListener (this);
    tapButton.removeListener (this);
}

double MetronomeWidget::toTempoRange (double beatsPerMinute)
{
    if (std::isnan (beatsPerMinute))
        beatsPerMinute = 0.0;

    // Held in range before the single-precision rounding, which a huge value would overflow.
    return (double) (float) juce::jlimit (minimumTempo, maximumTempo, beatsPerMinute);
}

double MetronomeWidget::tempoFromText (const juce::String& text)
{
    const auto number = text.removeCharacters (" \t\r\n").replaceCharacter (',', '.');
    return toTempoRange (number.getDoubleValue());
}

double MetronomeWidget::tempoFromTaps (juce::uint32 intervalMilliseconds)
{
    if (intervalMilliseconds == 0)
        return maximumTempo;

    return toTempoRange (60000.0 / (double) intervalMilliseconds);
}

void MetronomeWidget::setTapColours (bool pending)
{
    // The style sheet draws a button's own colours with its hover and press shading; without
    // them the button looks like any other.
    if (pending)
    {
        tapButton.setColour (juce::TextButton::buttonColourId, juce::Colour (pendingTapColour));
        tapButton.setColour (juce::TextButton::textColourOffId, juce::Colours::black);
    }
    else
    {
        tapButton.removeColour (juce::TextButton::buttonColourId);
        tapButton.removeColour (juce::TextButton::textColourOffId);
    }
}

void MetronomeWidget::showTempo (double tempo)
{
    displayedTempo = tempo;
    // A host's tempo arrives as it is: one beyond an int shows as the int's end, NaN as nothing.
    const auto whole = WholeNumber::read (tempo, WholeNumber::clamp);
    tempoLabel.setText (whole.has_value() ? juce::String (*whole) : juce::String(), juce::dontSendNotification);
}

void MetronomeWidget::buttonClicked (juce::Button*)
{
    const auto now = SystemClock::current().millisecondsSinceStart();

    if (! lastTapTime.has_value())
    {
        lastTapTime = now;
        setTapColours (true);
        return;
    }

    // Only the last two taps count: a pair sets the tempo and the next tap starts a new pair.
    sharedData->position.setBpm (tempoFromTaps (now - *lastTapTime));
    lastTapTime.reset();
    setTapColours (false);
}

void MetronomeWidget::labelTextChanged (juce::Label*)
{
    const auto tempo = tempoFromText (tempoLabel.getText());
    sharedData->position.setBpm (tempo);

    // The field shows what was stored, also when the stored tempo did not change.
    showTempo (tempo);
}

void MetronomeWidget::timerCallback()
{
    const auto tempo = sharedData->position.getBpm();

    if (tempo != displayedTempo)
        showTempo (tempo);

    if (lastTapTime.has_value() && SystemClock::current().millisecondsSinceStart() - *lastTapTime > tapTimeoutMilliseconds)
    {
        lastTapTime.reset();
        setTapColours (false);
    }
}

void MetronomeWidget::paint (juce::Graphics& g)
{
    g.setColour (findColour (StyleSheet::panelColourId));
    g.drawRect (getLocalBounds(), 1);

    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (11.0f, juce::Font::italic));
    g.drawText ("BPM", 3, 0, 25, getHeight(), juce::Justification::centredLeft, true);
}

void MetronomeWidget::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    tapButton.setBounds (25, 2, 30, h - 4);
    tempoLabel.setBounds (tapButton.getRight(), 3, 40, h - 6);
    display.setBounds (tempoLabel.getRight(), 4, juce::jmax (0, w - 95 - 3), h - 8);
}
