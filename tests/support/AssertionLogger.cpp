/*
 * While it exists it is JUCE's logger: messages that begin with a JUCE assertion failure are
 * counted and fail the running test through gtest, and all others print to stderr.
 */
#include "support/AssertionLogger.h"

#include <gtest/gtest.h>
#include <iostream>

AssertionLogger::AssertionLogger()
{
    juce::Logger::setCurrentLogger (this);
}

AssertionLogger::~AssertionLogger()
{
    juce::Logger::setCurrentLogger (nullptr);
}

void AssertionLogger::logMessage (const juce::String& message)
{
    if (! message.startsWith ("JUCE Assertion failure"))
    {
        std::cerr << message << std::endl;
        return;
    }

    ++count;
    ADD_FAILURE() << message;
}
