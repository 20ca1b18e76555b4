#include "support/DesktopNotices.h"
#include "support/MessagePump.h"
#include "ui/support/PixelTesting.h"
#include "platform/MessageThread.h"
#include "ui/NoticeGroup.h"

#include <gtest/gtest.h>
#include <thread>

// The notices a group shows, from the message thread or posted from another, go when it closes
// them, whether it is closed on the message thread or on a thread that holds it; one that faded
// by itself is not touched again, and a group closed shows nothing more.
class NoticeGroupTest : public StyleSheetTest
{
protected:
    void TearDown() override { closeNoticesOnDesktop(); }

    /** Which of these texts the notices on the desktop show, in the order given. */
    static juce::StringArray ourNoticesOnDesktop (const juce::StringArray& ours)
    {
        const auto shown = noticeTextsOnDesktop();
        juce::StringArray found;

        for (const auto& text : ours)
            if (shown.contains (text))
                found.add (text);

        return found;
    }
};

TEST_F (NoticeGroupTest, ItsNoticesGoWithItOnTheMessageThreadOrWhileItIsHeld)
{
    enum class Closing
    {
        onTheMessageThread,
        holdingIt,
        withoutHoldingIt // the message thread waits for the closing thread: it deletes them later
    };

    struct Case
    {
        const char* name;
        bool shownFromAnotherThread;
        Closing closing;
    };

    for (const auto c : { Case { "shown and closed on the message thread", false, Closing::onTheMessageThread },
                          Case { "posted from a worker, closed on the message thread", true, Closing::onTheMessageThread },
                          Case { "closed on a thread that holds the message thread", false, Closing::holdingIt },
                          Case { "closed on a thread that could not hold the message thread", false, Closing::withoutHoldingIt } })
    {
        SCOPED_TRACE (c.name);
        closeNoticesOnDesktop();
        auto group = std::make_unique<NoticeGroup>();
        NoticeGroup other;

        for (const auto* text : { "First of the group", "Second of the group" })
        {
            if (c.shownFromAnotherThread)
                std::thread ([&] { group->show (text); }).join();
            else
                group->show (text);
        }

        other.show ("Another group's");

        // Held from fading by themselves, which a slow machine's 2 s can see before the third
        // is up: only closing them may take them away here. Notices of earlier tests may still
        // be fading beside them.
        const juce::StringArray ours { "First of the group", "Second of the group", "Another group's" };
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            for (auto* notice : noticesOnDesktop())
                if (ours.contains (notice->getMessage()))
                    notice->stopTimer();

            return ourNoticesOnDesktop (ours) == ours;
        })) << noticeTextsOnDesktop().joinIntoString (" | ");

        if (c.closing == Closing::holdingIt)
            finishesWithin (10000, [&] { const MessageThread::Hold held; group->closeAll(); }, "closing a group on another thread");
        else if (c.closing == Closing::withoutHoldingIt)
            std::thread ([&] { group->closeAll (false); }).join();
        else
            group->closeAll();

        if (c.closing == Closing::withoutHoldingIt)
        {
            // Nothing is touched off the message thread: they go once it runs again.
            EXPECT_EQ (ourNoticesOnDesktop (ours), ours);
            EXPECT_TRUE (pumpMessagesUntil ([&] { return ourNoticesOnDesktop (ours).size() == 1; }));
        }

        EXPECT_EQ (ourNoticesOnDesktop (ours), juce::StringArray ({ "Another group's" }));

        group->show ("After closing");
        pumpMessagesFor (100);
        EXPECT_FALSE (noticeTextsOnDesktop().contains ("After closing"));
        EXPECT_EQ (ourNoticesOnDesktop (ours), juce::StringArray ({ "Another group's" }));
        group = nullptr;
    }

    // One that has faded and deleted itself is left alone when its group goes.
    NoticeGroup fading;
    fading.show ("Fading");
    EXPECT_TRUE (pumpMessagesUntil ([] { return noticeTextsOnDesktop().contains ("Fading"); }));
    EXPECT_TRUE (pumpMessagesUntil ([] { return ! noticeTextsOnDesktop().contains ("Fading"); }));
}
