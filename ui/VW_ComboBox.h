#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The system's drop-down list of texts: a juce::ComboBox drawn by the StyleSheet, whose
    explicit colours go to its children instead of restyling its label.
*/
class VW_ComboBox : public juce::ComboBox
{
public:
    /** Every box answers "LT combobox" as its component name; owners reach boxes through
        their members, never by name.
    */
    explicit VW_ComboBox (const juce::String& name);

    void colourChanged() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VW_ComboBox)
};
