#pragma once

#include "platform/Launcher.h"

/** Records the addresses that would have been opened in the browser and the files that would
    have been opened by the system; current for its lifetime. */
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

    bool openDocument (const juce::File& document) override
    {
        openedDocuments.add (document.getFullPathName());
        return documentsOpen;
    }

    juce::StringArray opened, openedDocuments;

    /** What openDocument answers: false plays a file the system cannot open. */
    bool documentsOpen = true;

private:
    Launcher* previous;
};
