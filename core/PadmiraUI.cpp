#include "core/PadmiraUI.h"
#include "core/Padmira_AP.h"
#include "platform/MessageThread.h"
#include "platform/MidiDevices.h"
#include "ui/StyleSheet.h"

const std::array<PadmiraUI::Scale, 17> PadmiraUI::scales { {
    { "Major", 2741 },
    { "Minor", 1453 },
    { "Maj Pent", 661 },
    { "Min Pent", 1193 },
    { "Maj Blue", 669 },
    { "Min Blue", 1257 },
    { "Spanish", 1459 },
    { "Gypsy", 2483 },
    { "Mixolydian", 1717 },
    { "Dorian", 1709 },
    { "Phrygian", 1451 },
    { "Locrian", 2773 },
    { "Whole Tone", 1365 },
    { "Semitones", 4095 },
    { "Diminished", 2925 },
    { "Half Dim", 1755 },
    { "Mel Minor Asc", 2733 },
} };

namespace
{
    constexpr int allInputsId = 1, noInputsId = 2, firstDeviceId = 3;
    constexpr int lowestBaseNote = 24;

    /** Whether the instrument plays the mask as it is: 1 plays semitones by pad, and any mask
        with a pitch class among its low twelve bits plays those; the rest fall back to the
        default scale.
    */
    bool isPlayableMask (int mask) noexcept
    {
        return mask == 1 || (std::abs ((juce::int64) mask) & 0xfff) != 0;
    }
}

PadmiraUI::PadmiraUI (Padmira_AP& processorToShow)
    : midiInMeter (&processorToShow, false),
      midiOutMeter (&processorToShow, true),
      processor (processorToShow),
      processorLifetime (processorToShow.getLifetime())
{
    setName (componentName);

    // Hovering any box or button repaints the panel too.
    addMouseListener (this, true);

    grid = std::make_unique<PadmiraGrid> (processor);
    addAndMakeVisible (*grid);
    addAndMakeVisible (midiInMeter);
    addAndMakeVisible (midiOutMeter);
    addAndMakeVisible (midiInputBox);

    fillMidiInputBox();
    midiInputBox.addListener (this);
    fillKeyAndOctaveBoxes();
    fillScaleBox();
    selectProcessorValues (juce::sendNotificationAsync);

    processor.addChangeListener (this);
    applyKeyAndScale();
    setSize (defaultWidth, defaultHeight);
}

PadmiraUI::~PadmiraUI()
{
    if (const auto use = processorLifetime.use())
        processor.removeChangeListener (this);
}

void PadmiraUI::fillMidiInputBox()
{
    midiInputBox.setTextWhenNothingSelected ("listen to device ...");
    midiInputBox.addItem ("all inputs", allInputsId);
    midiInputBox.addItem ("no inputs", noInputsId);

    if (juce::JUCEApplicationBase::isStandaloneApp())
    {
        midiInputBox.setSelectedId (noInputsId, juce::sendNotificationAsync);
        return;
    }

    const auto inputs = MidiDevices::get().getInputs();
    auto& devices = sharedData->getAudioDeviceManager();
    int numEnabled = 0, enabledIndex = -1;

    for (int i = 0; i < inputs.size(); ++i)
    {
        if (inputs[i].name.isNotEmpty())
            midiInputBox.addItem (inputs[i].name, i + firstDeviceId);

        if (devices.isMidiInputDeviceEnabled (inputs[i].identifier))
        {
            ++numEnabled;
            enabledIndex = i;
        }
    }

    const auto selected = numEnabled == 0 ? noInputsId : numEnabled == 1 ? enabledIndex + firstDeviceId
                                                                         : allInputsId;
    midiInputBox.setSelectedId (selected, juce::sendNotificationAsync);
}

void PadmiraUI::fillKeyAndOctaveBoxes()
{
    const char* const keys[] = { "C ", "C#", "D ", "Eb", "E ", "F ", "F#", "G ", "Ab", "A ", "Bb", "B " };

    addAndMakeVisible (keyBox);

    for (int i = 0; i < 12; ++i)
        keyBox.addItem (keys[i], i + 1);

    keyBox.addListener (this);

    addAndMakeVisible (octaveBox);

    for (int i = 0; i < 8; ++i)
        octaveBox.addItem (juce::String (i - 2), i + 1);

    octaveBox.addListener (this);
}

void PadmiraUI::fillScaleBox()
{
    addAndMakeVisible (scaleBox);
    scaleBox.setTextWhenNothingSelected ("scale");

    for (const auto& scale : scales)
        scaleBox.addItem (scale.name, scale.mask);

    scaleBox.addListener (this);
}

void PadmiraUI::selectProcessorValues (juce::NotificationType notification)
{
    const auto mask = processor.scaleMask.load();

    // A restored state may hold a mask the items lack; the instrument plays it, so the box
    // offers it rather than losing it.
    if (isPlayableMask (mask) && scaleBox.indexOfItemId (mask) < 0)
        scaleBox.addItem (mask == 1 ? noScaleText : otherScaleText, mask);

    scaleBox.setSelectedId (mask, notification);

    const auto fromLowestC = processor.baseNote.load() - 48;
    octaveBox.setSelectedId ((int) std::floor (fromLowestC / 12.0) + 3, notification);
    keyBox.setSelectedItemIndex ((fromLowestC % 12 + 12) % 12, notification);
}

int PadmiraUI::getChosenBaseNote() const
{
    const auto key = keyBox.getSelectedItemIndex(), octave = octaveBox.getSelectedItemIndex();

    if (octave >= 0)
        return key + 12 * octave + lowestBaseNote;

    // A restored base note beyond the octaves the box offers stays in its own octave.
    const auto current = processor.baseNote.load();
    return current - (current % 12 + 12) % 12 + key;
}

void PadmiraUI::applyKeyAndScale()
{
    const auto selectedMask = scaleBox.getSelectedId();

    // A box without a selection leaves the instrument's scale as it is.
    processor.setScale (selectedMask != 0 ? selectedMask : processor.scaleMask.load(), getChosenBaseNote());

    // The pads' new colours land on the message thread after this; nothing else repaints them.
    // A component goes on the message thread only, where the pointer is checked.
    MessageThread::post ([safeThis = juce::Component::SafePointer<PadmiraUI> (this)] {
        if (safeThis != nullptr)
            safeThis->repaint();
    });
}

void PadmiraUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A loaded preset changes the scale and base note behind the boxes: they show it, or the
    // next choice in one box would bring back what the others showed before.
    selectProcessorValues (juce::dontSendNotification);
    repaint();
}

void PadmiraUI::comboBoxChanged (juce::ComboBox* box)
{
    const auto use = processorLifetime.use();

    if (use && (box == &keyBox || box == &octaveBox || box == &scaleBox))
        applyKeyAndScale();
}

//==============================================================================
void PadmiraUI::resized()
{
    const auto w = getWidth(), h = getHeight();

    keyBox.setBounds (4, 4, 50, 20);
    octaveBox.setBounds (keyBox.getRight(), 4, 50, 20);
    scaleBox.setBounds (octaveBox.getRight(), 4, 100, 20);
    midiInMeter.setBounds (scaleBox.getRight() + 25, 4, 4, 20);
    midiOutMeter.setBounds (midiInMeter.getRight() + 10, 4, 4, 20);

    const auto side = juce::jmin (w, h);
    grid->setBounds (w - side, h - side, side, side);

    midiInputBox.setVisible (false);
}

void PadmiraUI::paint (juce::Graphics& g)
{
    const auto meter = midiInMeter.getBounds();
    const auto x = (float) meter.getX(), y = (float) meter.getY(), mh = (float) meter.getHeight();

    g.setColour (juce::Colour (0xff555555).withBrightness (0.1f));
    g.fillRoundedRectangle (x - 20.0f, y - 4.0f, 40.0f, mh + 8.0f, 4.0f);

    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, x - 20.0f, y + mh));
    g.setColour (juce::Colour (0xff808080));

    const auto label = [&g, x, y, mh] (const char* text, float height, float offset) {
        g.setFont (height);
        g.drawText (text, juce::Rectangle<float> (x - 18.0f, y + mh + offset, 20.0f, 10.0f), juce::Justification::centredLeft, true);
    };

    label ("MIDI", 11.0f, 2.0f);
    label ("in", 8.0f, 9.0f);
    label ("out", 8.0f, 24.0f);
}

juce::Rectangle<int> PadmiraUI::getNoticeArea (int width, int height) noexcept
{
    return { width / 2 - 150, height / 2 - 30, 300, 60 };
}

bool PadmiraUI::isShowingNotice() const
{
    const auto use = processorLifetime.use();
    return use && processor.getControllerStatusText() == GenericMidiAdaptor::notFoundText;
}

void PadmiraUI::paintOverChildren (juce::Graphics& g)
{
    if (! isShowingNotice())
        return;

    const auto area = getNoticeArea (getWidth(), getHeight()).toFloat();
    const auto colour = findColour (StyleSheet::textColourId);

    g.setColour (juce::Colour (0x80000000));
    g.fillRoundedRectangle (area, 6.0f);

    g.setColour (colour);
    g.drawRoundedRectangle (area, 6.0f, 3.0f);
    g.setFont (juce::Font (20.0f, juce::Font::italic));
    g.drawText (noticeText, area, juce::Justification::centred, true);
}
