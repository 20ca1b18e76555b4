#include "support/XErrorGuard.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The calling thread becomes the message thread for every test of the program.
int main (int argc, char** argv)
{
    XErrorGuard::install();
    testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
