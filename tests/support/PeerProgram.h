#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A second program on the test's files, as the standalone program and a plug-in in a host
    share them: started with its arguments, it says it is ready by making its ready file, and
    tells what went wrong in the ready file's sibling ".error". The test keeps no pipe to it.
*/
class PeerProgram
{
public:
    /** How long a peer may take to get ready or to end, under a sanitizer on two busy cores. */
    static constexpr int boundMilliseconds = 240000;

    PeerProgram (const juce::StringArray& command, const juce::File& readyFile) : ready (readyFile)
    {
        started = process.start (command, 0);
    }

    ~PeerProgram()
    {
        if (process.isRunning())
            process.kill();
    }

    bool hasStarted() const { return started; }
    bool isReady() const { return ready.exists(); }
    bool hasFailed() { return error().exists() || ! process.isRunning(); }
    juce::uint32 exitCode() { return process.getExitCode(); }
    juce::File error() const { return ready.getFullPathName() + ".error"; }
    juce::String errorText() const { return error().loadFileAsString(); }
    bool endsWell() { return process.waitForProcessToFinish (boundMilliseconds) && process.getExitCode() == 0; }

    /** Waits with a bound, without the message loop: the work is in other processes. */
    static bool becomesTrue (const std::function<bool()>& condition, int bound = boundMilliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) bound;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::Thread::sleep (10);
        }

        return true;
    }

    /** The peer's side, its main: runs `run` on its arguments when it has at least `minArgs`
        (its own name counted), and tells what went wrong beside the ready file, the argument at
        `readyArg`: the test keeps no pipe to it. */
    static int peerMain (int argc, char* argv[], int minArgs, int readyArg,
                         const std::function<juce::String (const juce::StringArray&)>& run)
    {
        const juce::ScopedJuceInitialiser_GUI framework;

        if (argc < minArgs)
            return 2;

        const juce::StringArray args (argv, argc);
        const auto error = run (args);

        if (error.isNotEmpty())
            juce::File (args[readyArg] + ".error").replaceWithText (error);

        return error.isEmpty() ? 0 : 1;
    }

private:
    juce::File ready;
    juce::ChildProcess process;
    bool started = false;
};
