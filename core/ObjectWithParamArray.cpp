/*
 * Gives index-based access to an owned list of MidiParam objects. Lookups out of range return
 * null, or 0 for a value. setParamValue snaps and normalises a plain value before storing it, and
 * getOrCreateParam grows the list on demand. The settings methods hand one ValueTree to each
 * parameter in list order.
 */
#include "core/ObjectWithParamArray.h"

ObjectWithParamArray::ObjectWithParamArray() = default;
ObjectWithParamArray::~ObjectWithParamArray() = default;

float ObjectWithParamArray::getParamValue (int index)
{
    auto* object = getParamValueObject (index);
    return object != nullptr ? (float) object->getValue() : 0.0f;
}

void ObjectWithParamArray::setParamValue (int index, float value)
{
    if (auto* param = getParam (index))
    {
        // A plain value is snapped to the range first, then mapped to 0..1. For a range 0 to 10
        // with step 1, 3.4 snaps to 3 and is stored as 0.3.
        const auto& range = param->getNormalisableRange();
        param->setNormalisedValue (range.convertTo0to1 (range.snapToLegalValue (value)), 0.0);
    }
}

int ObjectWithParamArray::getNumParams()
{
    return params.size();
}

MidiParam* ObjectWithParamArray::getParam (int index)
{
    return juce::isPositiveAndBelow (index, params.size()) ? params.getUnchecked (index) : nullptr;
}

juce::String ObjectWithParamArray::getName()
{
    return "gah";
}

ParameterValueObject* ObjectWithParamArray::getParamValueObject (int index)
{
    auto* param = getParam (index);
    return param != nullptr ? param->getValueObject() : nullptr;
}

MidiParam* ObjectWithParamArray::getOrCreateParam (int index)
{
    while (params.size() <= index)
        params.add (new MidiParam ("Parameter" + juce::String (params.size())));

    return params.getUnchecked (index);
}

juce::PopupMenu& ObjectWithParamArray::getParameterMenu (ObjectWithParamArray* owner, juce::PopupMenu& menu, MidiParam* current)
{
    auto* processor = dynamic_cast<juce::AudioProcessor*> (owner);

    if (processor == nullptr)
        return menu;

    const auto& hostParameters = processor->getParameters();

    for (int i = 0; i < owner->getNumParams(); ++i)
    {
        // Names come from the host's parameter at the same index. An index past the host's list
        // gets an empty label.
        const auto text = juce::isPositiveAndBelow (i, hostParameters.size()) ? hostParameters[i]->getName (10) : juce::String();
        // Ticks by comparing value objects, so any index whose parameter shares current's value
        // object is ticked.
        const auto ticked = current != nullptr && owner->getParamValueObject (i) == current->getValueObject();
        menu.addItem (firstParameterItemId + i, text, true, ticked);
    }

    return menu;
}

void ObjectWithParamArray::saveParamSettings (juce::ValueTree& settings)
{
    for (auto* param : params)
    {
        // A thread asked to stop leaves between parameters, so the tree may hold only some of
        // them.
        if (juce::Thread::currentThreadShouldExit())
            return;

        param->saveSettings (settings);
    }
}

void ObjectWithParamArray::loadParamSettings (juce::ValueTree& settings)
{
    for (auto* param : params)
    {
        if (juce::Thread::currentThreadShouldExit())
            return;

        param->loadSettings (settings);
    }
}
