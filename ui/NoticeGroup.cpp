/*
 * Keeps weak pointers to the notice windows this group opened, so closeAll can delete those still
 * on screen, while the guard drops shows still queued.
 */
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

void NoticeGroup::closeAll (bool messageThreadIsHeld)
{
    calls.cancel();

    const auto deleteAll = [] (const auto& notices) {
        for (auto& notice : notices)
            delete notice.getComponent();
    };

    if (messageThreadIsHeld)
        deleteAll (shown);
    else
        MessageThread::post ([deleteAll, notices = shown] { deleteAll (notices); });

    shown.clear();
}
