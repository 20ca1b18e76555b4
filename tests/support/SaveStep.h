#pragma once

#include <juce_core/juce_core.h>

/** Stops the program that links SaveStep.cpp (a peer on the test's files) at one step of its save
    of one shared file, as a debugger or a shell's Ctrl+Z may stop it there: at the step it writes
    its process id into a file of the test's and stops itself (SIGSTOP); the test continues it
    (SIGCONT). The steps are the system calls a save of the file makes:
    - "reading": the file is opened to be read (to merge what it holds);
    - "staged": the copy written beside it is synced to the disk;
    - "placing": the copy is about to take the file's place (the saving lock is held then);
    - "placed": the copy has taken its place (the lock still held, its version not yet noted).
    Only calls made after arm() count, and only the first at the step stops. Linked into a peer
    alone: the test programs that start one name its steps through this header only.
*/
namespace SaveStep
{
    inline const juce::StringArray& names()
    {
        static const juce::StringArray steps { "reading", "staged", "placing", "placed" };
        return steps;
    }

    /** Stops at the step for the file of this name, making stoppedFile. */
    void stopAt (const juce::String& fileName, const juce::String& step, const juce::File& stoppedFile);

    /** From now on the save's calls count. */
    void arm();
}
