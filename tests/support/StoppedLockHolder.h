#pragma once

#include "support/PeerProgram.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

/** A second program (tests/core/SavingLockPeer.cpp) that holds the saving lock of a folder and
    is stopped there (SIGSTOP), as a debugger or a shell's Ctrl+Z stops a program: the lock stays
    taken until it is continued and lets go, or until it is killed. Killed at the end in any case.
*/
class StoppedLockHolder
{
public:
    explicit StoppedLockHolder (const juce::File& folder)
        : ready (freshReadyFile (folder)),
          peer ({ PADMIRA_SAVING_LOCK_PEER, ready.getFullPathName(), folder.getFullPathName() }, ready)
    {
    }

    ~StoppedLockHolder()
    {
        if (pid > 0)
            ::kill (pid, SIGCONT);
    }

    /** Waits until the peer has the lock, then stops it and waits until it is stopped. */
    ::testing::AssertionResult takeAndStop()
    {
        if (! peer.hasStarted())
            return ::testing::AssertionFailure() << "the lock holder did not start";

        if (! PeerProgram::becomesTrue ([&] { return peer.isReady() || peer.hasFailed(); }) || ! peer.isReady())
            return ::testing::AssertionFailure() << "the lock holder never had the lock: " << peer.errorText();

        // The ready file is replaced whole: its text is the process id once it exists.
        pid = ready.loadFileAsString().getIntValue();

        if (pid <= 0 || ::kill (pid, SIGSTOP) != 0)
            return ::testing::AssertionFailure() << "the lock holder could not be stopped";

        if (! PeerProgram::becomesTrue ([&] { return state() == 'T'; }))
            return ::testing::AssertionFailure() << "the lock holder did not stop";

        return ::testing::AssertionSuccess();
    }

    /** Ends it as killing a stopped program does: the system frees its lock. */
    ::testing::AssertionResult kill()
    {
        ::kill (pid, SIGKILL);

        if (! PeerProgram::becomesTrue ([&] { return state() == 0; }))
            return ::testing::AssertionFailure() << "the lock holder did not end";

        return ::testing::AssertionSuccess();
    }

    /** Continues it, and it lets go of the lock and ends. */
    ::testing::AssertionResult continueAndRelease()
    {
        if (::kill (pid, SIGCONT) != 0 || ! juce::File (ready.getFullPathName() + ".release").create())
            return ::testing::AssertionFailure() << "the lock holder could not be continued";

        if (! peer.endsWell())
            return ::testing::AssertionFailure() << "the lock holder did not end well: " << peer.errorText();

        return ::testing::AssertionSuccess();
    }

private:
    /** The ready file, with nothing left of an earlier holder. */
    static juce::File freshReadyFile (const juce::File& folder)
    {
        const auto file = folder.getSiblingFile (folder.getFileName() + " lock holder.ready");

        for (auto suffix : { "", ".release", ".error" })
            juce::File (file.getFullPathName() + suffix).deleteFile();

        return file;
    }

    char state() const { return PeerProgram::processState (pid); }

    juce::File ready;
    PeerProgram peer;
    int pid = 0;
};
