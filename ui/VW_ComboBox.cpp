/*
 * A combo box that copies its explicit colours onto each child whenever they change.
 */
#include "ui/VW_ComboBox.h"

VW_ComboBox::VW_ComboBox (const juce::String& name)
    : juce::ComboBox (name)
{
    setName ("LT combobox");
}

void VW_ComboBox::colourChanged()
{
    for (auto* child : getChildren())
        copyAllExplicitColoursTo (*child);
}
