#pragma once

#include "web/API_Adaptor.h"

/** A web client for one fire-and-forget request: made with new, given one request and left
    alone; it deletes itself at the first idle tick after the request, or at shut-down.
    Message thread only (the idle tick runs there).
*/
class API_Adaptor_Deleting : public API_Adaptor,
                             public juce::DeletedAtShutdown
{
public:
    API_Adaptor_Deleting() = default;

    void handleIdle() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (API_Adaptor_Deleting)
};
