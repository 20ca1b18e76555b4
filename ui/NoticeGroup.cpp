#include "ui/NoticeGroup.h"
#include "platform/MessageThread.h"
#include "ui/DisplayWindow.h"

void NoticeGroup::show (const juce::String& text)
{
    MessageThread::run (calls.guarded ([this, text] {
        // Those that faded by themselves are gone already.
        shown.removeIf ([] (const auto& notice) { return notice == nullptr; });
        shown.add (new DisplayWindow (text));
    }));
}

void NoticeGroup::closeAll()
{
    calls.cancel();

    for (auto& notice : shown)
        delete notice.getComponent();

    shown.clear();
}
