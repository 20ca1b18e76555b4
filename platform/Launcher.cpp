#include "platform/Launcher.h"

#include <atomic>

namespace
{
    // The desktop's own opener. It is started directly, never through a shell, and gets the name
    // as its one argument: no character of a name can become a command.
    constexpr const char* openerProgram = "xdg-open";

    bool isWebAddress (const juce::URL& address)
    {
        const auto scheme = address.getScheme();
        return (scheme.equalsIgnoreCase ("https") || scheme.equalsIgnoreCase ("http")) && address.getDomain().isNotEmpty();
    }

    // How long the caller waits for the opener's answer. The opener normally hands the name on and
    // ends at once; one that is still running after this is showing the document itself.
    constexpr int openerAnswerMs = 3000;

    // True when the opener ran and said it opened the name (exit status 0), or is still at it.
    bool runOpener (const juce::String& name)
    {
        juce::ChildProcess opener;

        // A fork that cannot run the opener still starts: only the exit status tells.
        if (! opener.start (juce::StringArray { openerProgram, name }, 0))
            return false;

        return ! opener.waitForProcessToFinish (openerAnswerMs) || opener.getExitCode() == 0;
    }

    struct SystemLauncher final : public Launcher
    {
        bool openInBrowser (const juce::URL& address) override
        {
            // Only a web page goes to the browser: never a file, a script or another scheme's handler.
            return isWebAddress (address) && runOpener (address.toString (true));
        }

        bool openDocument (const juce::File& document) override
        {
            // A full path begins with "/", so the opener never reads it as an option.
            return document.exists() && runOpener (document.getFullPathName());
        }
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
