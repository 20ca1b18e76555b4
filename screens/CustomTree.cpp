/*
 * Builds the library's tree view with an empty component name.
 */
#include "screens/CustomTree.h"

CustomTree::CustomTree() : juce::TreeView (juce::String())
{
}
