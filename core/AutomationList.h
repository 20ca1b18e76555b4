#pragma once

#include "core/MidiParam.h"
#include "core/ParameterAutomator.h"

#include <juce_gui_basics/juce_gui_basics.h>

class InternalPlugin;

/** The rows of the automation panel: one per automated parameter of the followed processor, an
    add button with a menu of all its parameters, and the delete key to stop automating a row.
    Sends a change message when the selected automator changes.

    Message thread only, except setTarget, which takes the message-manager lock. The processor
    outlives the list or is replaced through setTarget first.
*/
class AutomationList : public juce::ListBoxModel,
                       public juce::ListBox,
                       public juce::ChangeBroadcaster,
                       public juce::ChangeListener,
                       public juce::Button::Listener
{
public:
    AutomationList();
    ~AutomationList() override;

    void setTarget (InternalPlugin* processor);
    InternalPlugin* getTarget() const noexcept { return target; }

    /** The target has gone without a setTarget first (its lifetime ended): it is forgotten
        without being reached, and the rows stay. Message thread. */
    void forgetTarget() noexcept { target = nullptr; }

    /** Rebuilds the rows from the enabled flags of the target's automators. */
    void refresh();
    void setParameterAutomated (int index, bool on);

    ParameterAutomator* getSelectedAutomator() const { return selectedAutomator.get(); }
    juce::String getSelectedName() const;
    int getSelectedRowIndex() const noexcept { return selectedRow; }
    const juce::StringArray& getNames() const noexcept { return names; }
    juce::DrawableButton& getAddButton() noexcept { return addButton; }

    /** The add menu's items: one per parameter of the target, id index + 1. */
    juce::PopupMenu createAddMenu();
    void addMenuItemChosen (int result);

    //==============================================================================
    int getNumRows() override { return names.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool isSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;

    static constexpr const char* emptyHint = "Add Automation";

private:
    MidiParam* findParameterNamed (const juce::String& name) const;
    juce::String nameOfParameter (int index) const;
    void selectAutomatorOfRow (int row);
    void showSelection();

    juce::StringArray names;
    juce::DrawableButton addButton { "add", juce::DrawableButton::ImageOnButtonBackground };
    juce::WeakReference<ParameterAutomator> selectedAutomator;
    int selectedRow = -1;
    InternalPlugin* target = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AutomationList)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationList)
};
