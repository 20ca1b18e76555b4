/*
 * Checks VST3 bundles before they are described. moduleFileOf builds the module path from uname().
 * findPluginTypesFor describes other formats straight away, but a VST3 bundle only when that
 * module exists, opens and exports the factory function. It returns true every time and leaves the
 * result empty for a bundle it refuses.
 */
#include "library/Vst3BundleCheck.h"

#include <sys/utsname.h>

namespace
{
    constexpr const char* factoryFunctionName = "GetPluginFactory";
}

juce::File Vst3BundleCheck::moduleFileOf (const juce::File& bundle)
{
    utsname machine {};

    if (uname (&machine) != 0)
        return {};

    // For example, Foo.vst3 on an x86_64 machine gives Foo.vst3/Contents/x86_64-linux/Foo.so.
    return bundle.getChildFile ("Contents")
        .getChildFile (juce::String (machine.machine) + "-linux")
        .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

bool Vst3BundleCheck::findPluginTypesFor (juce::AudioPluginFormat& format,
                                          juce::OwnedArray<juce::PluginDescription>& result,
                                          const juce::String& fileOrIdentifier)
{
    if (format.getName() != "VST3")
    {
        format.findAllTypesForFile (result, fileOrIdentifier);
        return true;
    }

    const auto module = moduleFileOf (juce::File (fileOrIdentifier));

    if (! module.existsAsFile())
        return true;

    // Kept open while the framework describes the bundle, so the module is loaded only once.
    juce::DynamicLibrary library;

    if (! library.open (module.getFullPathName()) || library.getFunction (factoryFunctionName) == nullptr)
        return true;

    format.findAllTypesForFile (result, fileOrIdentifier);
    return true;
}
