/*
 * Tests for the crash log that MySharedData writes into the user base folder. writeCrashLogText
 * trims surrounding whitespace, turns every line end into CRLF, and returns false for text that
 * trims to nothing or cannot be written whole; either failure leaves the previous log in place.
 * The write goes through a temporary sibling file, and the last test blocks that file's path to
 * prove it. A death test also runs a process that raises SIGSEGV and then checks the log it leaves
 * behind.
 */
#include "core/SharedDataTesting.h"
#include "core/FolderLayout.h"

#include <csignal>

using CrashLog = SharedDataTest;

TEST_F (CrashLog, BacktraceIsWrittenTrimmedWithCrLfLineEnds)
{
    EXPECT_EQ (MySharedData::crashLogFile(), userBaseFolder.getChildFile ("crashLog"));

    // Leading and trailing blank lines and trailing spaces or tabs are dropped. Existing CRLF
    // pairs are kept rather than doubled, and a single line gets no line end.
    const std::vector<std::pair<const char*, const char*>> cases {
        { "0: main + 0x1f\n1: start + 0x2\n", "0: main + 0x1f\r\n1: start + 0x2" },
        { "  \n0: a\r\n1: b\n2: c \t\n\n", "0: a\r\n1: b\r\n2: c" },
        { "only one frame", "only one frame" },
    };

    for (auto& [trace, expected] : cases)
    {
        ASSERT_TRUE (MySharedData::writeCrashLogText (trace)) << trace;

        juce::MemoryBlock written;
        MySharedData::crashLogFile().loadFileAsData (written);
        EXPECT_EQ (written.toString(), expected);
    }
}

TEST_F (CrashLog, EmptyOrUnwritableBacktraceLeavesTheLastLogAndASecondCrashReplacesIt)
{
    ASSERT_TRUE (MySharedData::writeCrashLogText ("first"));
    // Whitespace-only text counts as empty: the call fails and "first" stays.
    EXPECT_FALSE (MySharedData::writeCrashLogText (" \r\n\t"));
    EXPECT_EQ (MySharedData::crashLogFile().loadFileAsString(), "first");

    ASSERT_TRUE (MySharedData::writeCrashLogText ("second"));
    EXPECT_EQ (MySharedData::crashLogFile().loadFileAsString(), "second");

    // A log that cannot be written whole leaves the last one: here its temporary sibling cannot
    // be made.
    const auto blocker = MySharedData::crashLogFile().getSiblingFile (".crashLog_temp");
    // Creating a child inside the temporary sibling's path turns that path into a directory, so
    // the temporary file cannot be made.
    ASSERT_TRUE (blocker.getChildFile ("inside").create());
    EXPECT_FALSE (MySharedData::writeCrashLogText ("third"));
    EXPECT_EQ (MySharedData::crashLogFile().loadFileAsString(), "second");
}

TEST_F (CrashLog, ProcessThatCrashesLeavesItsBacktraceInTheCrashLog)
{
    // In the threadsafe style, gtest runs the death test in a freshly started child process.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // The test expects the child to end by SIGKILL, not by the SIGSEGV it raised, after a
    // SharedData instance exists.
    EXPECT_EXIT ({
        SharedData shared;
        std::raise (SIGSEGV);
    },
                 testing::KilledBySignal (SIGKILL), "");

    const auto log = MySharedData::crashLogFile().loadFileAsString();
    EXPECT_TRUE (log.isNotEmpty());
    EXPECT_TRUE (log.contains ("\r\n"));
    EXPECT_FALSE (log.replace ("\r\n", "").contains ("\n"));
    // The log must name the test binary, showing that it holds a real backtrace.
    EXPECT_TRUE (log.contains ("shared_data_tests")) << log;
}
