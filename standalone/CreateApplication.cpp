#include "standalone/VW_PluginStandaloneApp.h"

// JUCE's standalone wrapper starts the program through this.
juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new VW_PluginStandaloneApp();
}
