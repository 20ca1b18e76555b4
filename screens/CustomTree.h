#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The library's tree view: the framework's tree, made without a component name. Message
    thread. */
class CustomTree : public juce::TreeView
{
public:
    CustomTree();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomTree)
};
