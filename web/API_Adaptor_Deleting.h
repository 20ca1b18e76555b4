#pragma once

#include "web/API_Adaptor.h"

/** A web client for one fire-and-forget request: made with new, given its request at once and
    left alone; it deletes itself at the first idle tick at which no request runs, or at
    shut-down. It ends even when it is given nothing to send (a usage session that this module
    has already sent). Message thread only (the idle tick runs there).
*/
class API_Adaptor_Deleting : public API_Adaptor,
                             public juce::DeletedAtShutdown
{
public:
    API_Adaptor_Deleting();

    void handleIdle() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (API_Adaptor_Deleting)
};
