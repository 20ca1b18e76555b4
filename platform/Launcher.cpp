#include "platform/Launcher.h"

#include <atomic>

namespace
{
    struct SystemLauncher final : public Launcher
    {
        bool openInBrowser (const juce::URL& address) override { return address.launchInDefaultBrowser(); }
        bool openDocument (const juce::File& document) override { return document.startAsProcess(); }
    };

    SystemLauncher systemLauncher;
    std::atomic<Launcher*> installedLauncher { nullptr };
}

Launcher& Launcher::current()
{
    if (auto* launcher = installedLauncher.load())
        return *launcher;

    return systemLauncher;
}

Launcher* Launcher::install (Launcher* launcher)
{
    return installedLauncher.exchange (launcher);
}
