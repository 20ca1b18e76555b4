#pragma once

#include "core/MidiParam.h"

/** The indexed parameters of a processor. Owns the parameters in its list and deletes them, the
    last first; an owner that keeps its parameters elsewhere empties the list first.
*/
class ObjectWithParamArray
{
public:
    ObjectWithParamArray();
    virtual ~ObjectWithParamArray();

    virtual float getParamValue (int index);
    virtual void setParamValue (int index, float value);
    virtual int getNumParams();
    virtual MidiParam* getParam (int index);
    virtual juce::String getName();
    virtual ParameterValueObject* getParamValueObject (int index);

    /** The parameter at index, appending parameters named "Parameter" and a number until it exists. */
    MidiParam* getOrCreateParam (int index);

    /** Fills menu with one item per parameter of owner (id 40000 + index) when owner is a
        processor; the item whose parameter shares current's value object is ticked.
    */
    static juce::PopupMenu& getParameterMenu (ObjectWithParamArray* owner, juce::PopupMenu& menu, MidiParam* current);

    void saveParamSettings (juce::ValueTree& settings);
    void loadParamSettings (juce::ValueTree& settings);

    static constexpr int firstParameterItemId = 40000;

protected:
    juce::OwnedArray<MidiParam> params;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ObjectWithParamArray)
};
