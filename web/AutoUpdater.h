#pragma once

#include "web/Downloader.h"

/** The update checker that the shared data object, the account page and the update-panel
    opener create. It holds the thread "AutoUpdater Thread" and a downloader, neither of which
    is started or read: its work lives in the update panel. Owner's thread only.
*/
class AutoUpdater : public juce::Thread
{
public:
    AutoUpdater();
    ~AutoUpdater() override;

    void run() override {}

    Downloader downloader;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoUpdater)
};
