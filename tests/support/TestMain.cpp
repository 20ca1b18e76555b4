#include "support/AssertionLogger.h"
#include "support/DesktopNotices.h"
#include "support/XErrorGuard.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    /** Each test's notice record starts empty. */
    struct NoticeMarker : public testing::EmptyTestEventListener
    {
        void OnTestStart (const testing::TestInfo&) override { markNotices(); }
    };
}

// The calling thread becomes the message thread for every test of the program.
int main (int argc, char** argv)
{
    XErrorGuard::install();
    testing::InitGoogleTest (&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append (new NoticeMarker());

    AssertionLogger assertions;
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    if (assertions.getCount() > 0)
    {
        std::cerr << assertions.getCount() << " JUCE assertion(s) failed" << std::endl;
        return 1;
    }

    return result;
}
