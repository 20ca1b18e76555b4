#pragma once

#include "platform/Launcher.h"

/** Records the addresses that would have been opened in the browser; current for its lifetime. */
class RecordingLauncher final : public Launcher
{
public:
    RecordingLauncher() : previous (Launcher::install (this)) {}
    ~RecordingLauncher() override { Launcher::install (previous); }

    bool openInBrowser (const juce::URL& address) override
    {
        opened.add (address.toString (true));
        return true;
    }

    juce::StringArray opened;

private:
    Launcher* previous;
};
