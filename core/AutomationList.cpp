/*
 * Keeps a list box of automated parameter names in step with a processor's automators. setTarget
 * follows an InternalPlugin, and refresh rebuilds the rows from each parameter's enabled flag. The
 * add menu and the delete key switch automators on and off through the same names, and rows are
 * matched to parameters by name, so among parameters sharing a name the first found wins. The
 * selected row and a weak reference to its automator are shared with the owning panel, which hears
 * of a new selection through a change message.
 */
#include "core/AutomationList.h"

#include "core/InternalPlugin.h"
#include "ui/PaintFunctions.h"
#include "ui/StyleSheet.h"

AutomationList::AutomationList()
{
    // The model is set once the names exist: setting it asks for the number of rows.
    setModel (this);
    setColour (juce::ListBox::outlineColourId, findColour (StyleSheet::outlineColourId));
    setOutlineThickness (1);
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    // The add icon is used only when the look-and-feel is a StyleSheet that holds one; otherwise
    // the button has no images.
    if (auto* sheet = dynamic_cast<StyleSheet*> (&getLookAndFeel()))
        if (auto* icon = sheet->getIcon (StyleSheet::addIcon))
            addButton.setImages (icon);

    addButton.setColour (juce::TextButton::buttonColourId, juce::Colours::yellow);
    addButton.setColour (StyleSheet::controlColourId, juce::Colours::yellow);
    addButton.setToggleState (true, juce::dontSendNotification);
    addButton.setWantsKeyboardFocus (false);
    addButton.addListener (this);
    addAndMakeVisible (addButton);
}

AutomationList::~AutomationList()
{
    if (target != nullptr)
        target->removeChangeListener (this);

    addButton.removeListener (this);
    setModel (nullptr);
}

//==============================================================================
void AutomationList::setTarget (InternalPlugin* processor)
{
    // The lock lets this run off the message thread. The listener moves from the old processor to
    // the new one before the rows are rebuilt.
    const juce::MessageManagerLock lock;

    if (target != nullptr)
        target->removeChangeListener (this);

    target = processor;

    if (target != nullptr)
        target->addChangeListener (this);

    refresh();
}

void AutomationList::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
}

void AutomationList::refresh()
{
    // Without a target the rows are left as they are, as after forgetTarget.
    if (target == nullptr)
        return;

    for (int i = 0; i < target->getNumParams(); ++i)
    {
        auto* object = target->getParamValueObject (i);
        // Each parameter goes through setParameterAutomated, so disabled ones leave the names and
        // enabled ones are appended, while names already listed keep their place.
        setParameterAutomated (i, object != nullptr && object->isAutomatorEnabled());
    }
}

juce::String AutomationList::nameOfParameter (int index) const
{
    auto* param = target != nullptr ? target->getParam (index) : nullptr;
    return param != nullptr ? param->getName (1024) : juce::String();
}

MidiParam* AutomationList::findParameterNamed (const juce::String& name) const
{
    if (target != nullptr)
        for (int i = 0; i < target->getNumParams(); ++i)
            if (nameOfParameter (i) == name)
                return target->getParam (i);

    return nullptr;
}

void AutomationList::setParameterAutomated (int index, bool on)
{
    auto* param = target != nullptr ? target->getParam (index) : nullptr;
    auto* object = param != nullptr ? param->getValueObject() : nullptr;

    if (object == nullptr)
        return;

    const auto name = nameOfParameter (index);

    if (on)
    {
        // Enabling creates the automator if the value object has none yet, and the name is listed
        // only once however often this runs.
        object->getOrCreateAutomator().setEnabled (true);
        names.addIfNotAlreadyThere (name);

        // When no automator is selected, the last row, where a new name lands, becomes the
        // selection and its automator is taken.
        if (selectedAutomator == nullptr)
        {
            selectedRow = names.size() - 1;
            auto* first = findParameterNamed (name);
            selectedAutomator = first != nullptr && first->getValueObject() != nullptr
                                    ? &first->getValueObject()->getOrCreateAutomator()
                                    : nullptr;
            sendChangeMessage();
        }

        sendChangeMessage();
    }
    else
    {
        names.removeString (name);
        object->getOrCreateAutomator().setEnabled (false);
    }

    showSelection();
}

void AutomationList::showSelection()
{
    updateContent();
    selectRow (selectedRow, true, true);
    resized();
    repaint();
}

juce::String AutomationList::getSelectedName() const
{
    // Any row outside 0 to names.size() - 1, including the -1 left by the delete key, gives
    // "none".
    return juce::isPositiveAndBelow (selectedRow, names.size()) ? names[selectedRow] : juce::String ("none");
}

//==============================================================================
void AutomationList::selectAutomatorOfRow (int row)
{
    // The parameter is looked up afresh by name, so a name no longer found leaves no automator
    // selected; the change message tells the owner in either case.
    selectedRow = row;
    auto* param = findParameterNamed (names[row]);
    auto* object = param != nullptr ? param->getValueObject() : nullptr;
    selectedAutomator = object != nullptr ? &object->getOrCreateAutomator() : nullptr;
    sendChangeMessage();
}

void AutomationList::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    selectAutomatorOfRow (row);
    grabKeyboardFocus();
}

void AutomationList::selectedRowsChanged (int)
{
    selectAutomatorOfRow (getSelectedRow());
}

void AutomationList::deleteKeyPressed (int row)
{
    if (row < 0)
        return;

    selectedRow = -1;
    const auto name = names[row];

    if (auto* param = findParameterNamed (name))
    {
        if (auto* object = param->getValueObject())
            object->getOrCreateAutomator().setEnabled (false);

        // The parameter's own change message lets anything watching it see its automator turned
        // off.
        param->sendChangeMessage();
    }

    // Quietly: the panel stays on the automator it shows.
    setSelectedRows ({}, juce::dontSendNotification);
    names.removeString (name);
    updateContent();
    repaint();
}

//==============================================================================
juce::PopupMenu AutomationList::createAddMenu()
{
    juce::PopupMenu menu;

    if (target != nullptr)
        for (int i = 0; i < target->getNumParams(); ++i)
            menu.addItem (i + 1, nameOfParameter (i));

    return menu;
}

void AutomationList::buttonClicked (juce::Button*)
{
    auto menu = createAddMenu();

    if (menu.getNumItems() == 0)
        return;

    // The weak reference drops the choice if the list is destroyed before the asynchronous menu
    // returns.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&addButton),
                        [weakThis = juce::WeakReference<AutomationList> (this)] (int result) {
                            if (auto* list = weakThis.get())
                                list->addMenuItemChosen (result);
                        });
}

void AutomationList::addMenuItemChosen (int result)
{
    // Zero means the menu was dismissed. Item ids are parameter indices plus one, so result 1 is
    // parameter 0.
    if (result <= 0)
        return;

    setParameterAutomated (result - 1, true);
    selectRow (names.size() - 1, true, true);
}

//==============================================================================
void AutomationList::paint (juce::Graphics& g)
{
    // The outline colour is read again on each paint, so a change of theme is picked up.
    setColour (juce::ListBox::outlineColourId, findColour (StyleSheet::outlineColourId));

    // Under 50 pixels wide, the rows are not painted at all.
    if (getWidth() >= 50)
        juce::ListBox::paint (g);
}

void AutomationList::paintOverChildren (juce::Graphics& g)
{
    juce::ListBox::paintOverChildren (g);
    drawFrameOutline (g, *this);
    drawBevelEdges (g, *this);

    if (! names.isEmpty())
        return;

    g.setFont (juce::Font (11.0f, juce::Font::italic));
    g.setColour (isLightTheme() ? findColour (StyleSheet::controlColourId)
                                : findColour (StyleSheet::textColourId).withAlpha ((juce::uint8) 0xb2));
    g.drawText (emptyHint, juce::Rectangle<int> (5, 4, getWidth() - 10, getHeight() - 4),
                juce::Justification::centred, true);
}

void AutomationList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isSelected)
{
    // The box can ask for rows past the last name; those stay blank.
    if (row >= names.size())
        return;

    if (isSelected)
    {
        // The selected row's fill mixes the accent and text colours half and half, then darkens
        // the mix to brightness 0.2.
        const auto mix = findColour (StyleSheet::accentColourId).interpolatedWith (findColour (StyleSheet::textColourId), 0.5f);
        g.fillAll (mix.withBrightness (0.2f));
    }

    auto text = findColour (StyleSheet::textColourId);

    if (isLightTheme())
        text = text.withBrightness (0.66f);
    else if (isSelected)
        text = text.withBrightness (0.8f);

    g.setColour (text);
    g.drawText (names[row], juce::Rectangle<int> (10, 0, width - 20, height), juce::Justification::centredLeft, false);
}

void AutomationList::resized()
{
    juce::ListBox::resized();

    const auto w = getWidth(), h = getHeight();

    // While the list is empty, the 15-pixel add button sits just above the centre: for a 200 by
    // 100 list that is x 93, y 30. With rows it moves to the top-right corner, 4 pixels in.
    if (names.isEmpty())
        addButton.setBounds (w / 2 - 7, h / 2 - 20, 15, 15);
    else
        addButton.setBounds (w - 19, 4, 15, 15);
}
