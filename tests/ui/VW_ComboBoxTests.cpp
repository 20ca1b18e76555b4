/*
 * Checks how VW_ComboBox names itself and passes colours to its children. The box holds one inner
 * label. Colours set on the box under Label ids reach every child on each setColour.
 * ComboBox::textColourId reaches the label text only after sendLookAndFeelChange, after which
 * child 0 is read again.
 */
#include "ui/support/PixelTesting.h"
#include "ui/VW_ComboBox.h"

class ComboBoxStyling : public StyleSheetTest
{
};

TEST_F (ComboBoxStyling, EveryBoxCarriesTheFixedComponentName)
{
    VW_ComboBox box ("key");
    // The name is the same whatever string the constructor receives.
    EXPECT_EQ (box.getName(), "LT combobox");
}

TEST_F (ComboBoxStyling, ExplicitColoursReachTheSameInnerLabel)
{
    VW_ComboBox box ("mode");
    ASSERT_EQ (box.getNumChildComponents(), 1);
    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);

    box.setColour (juce::Label::textColourId, juce::Colours::red);
    // Setting a Label colour on the box keeps the same label object and passes the colour straight
    // to it.
    EXPECT_EQ (box.getChildComponent (0), label) << "the label is not rebuilt on a colour change";
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colours::red);
}

TEST_F (ComboBoxStyling, BoxColoursReachTheLabelTextOnlyWithALookAndFeelChange)
{
    VW_ComboBox box ("mode");
    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    const auto before = label->findColour (juce::Label::textColourId);

    box.setColour (juce::ComboBox::textColourId, juce::Colours::green);
    EXPECT_EQ (box.getChildComponent (0), label);
    // A ComboBox colour alone leaves the label's text colour as it was.
    EXPECT_EQ (label->findColour (juce::Label::textColourId), before);

    box.sendLookAndFeelChange();
    auto* rebuilt = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (rebuilt, nullptr);
    EXPECT_EQ (rebuilt->findColour (juce::Label::textColourId), juce::Colours::green);
}

TEST_F (ComboBoxStyling, ExplicitColoursReachEveryChildOnEachChange)
{
    VW_ComboBox box ("octave");
    juce::Component first, second;
    box.addChildComponent (first);
    box.addChildComponent (second);

    box.setColour (juce::Label::textColourId, juce::Colours::red);
    for (auto* child : box.getChildren())
        EXPECT_EQ (child->findColour (juce::Label::textColourId), juce::Colours::red);

    juce::Component late;
    box.addChildComponent (late);
    // Setting an unrelated colour after late joins must also hand late the earlier red.
    box.setColour (juce::Label::backgroundColourId, juce::Colours::blue);

    EXPECT_EQ (late.findColour (juce::Label::textColourId), juce::Colours::red)
        << "every explicit colour of the box goes along, not only the one that changed";
    EXPECT_EQ (first.findColour (juce::Label::backgroundColourId), juce::Colours::blue);
}
