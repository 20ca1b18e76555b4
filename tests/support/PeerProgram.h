#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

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

    /** Runs a peer program once per list of changes, each as `program <ready> <go> changes...`
        with files of its own in folder, and once all are ready tells them to go: at once, or
        each once the one before has ended. What went wrong, or nothing. */
    static juce::String runGroup (const juce::String& program, const juce::File& folder, const std::vector<juce::StringArray>& changes, bool oneAfterAnother)
    {
        std::vector<std::unique_ptr<PeerProgram>> peers;
        juce::Array<juce::File> goFiles;

        for (const auto& each : changes)
        {
            const auto n = juce::String ((int) peers.size());
            const auto ready = folder.getChildFile ("peer ready " + n), go = folder.getChildFile ("peer go " + n);
            ready.deleteFile();
            go.deleteFile();
            juce::File (ready.getFullPathName() + ".error").deleteFile();

            juce::StringArray command { program, ready.getFullPathName(), go.getFullPathName() };
            command.addArray (each);
            peers.push_back (std::make_unique<PeerProgram> (command, ready));
            goFiles.add (go);
        }

        const auto failure = [&] (const juce::String& what) {
            juce::String text (what);

            for (size_t i = 0; i < peers.size(); ++i)
                text << "; peer " << (int) i << ": " << peers[i]->errorText();

            return text;
        };

        const auto allReady = [&] { return std::all_of (peers.begin(), peers.end(), [] (auto& p) { return p->isReady(); }); };
        const auto anyFailed = [&] { return std::any_of (peers.begin(), peers.end(), [] (auto& p) { return p->hasFailed(); }); };

        if (! std::all_of (peers.begin(), peers.end(), [] (auto& p) { return p->hasStarted(); }))
            return failure ("not started");

        if (! becomesTrue ([&] { return allReady() || anyFailed(); }) || ! allReady())
            return failure ("not ready");

        for (size_t i = 0; i < peers.size(); ++i)
        {
            if (! goFiles[(int) i].create())
                return failure ("no go file");

            if (oneAfterAnother && ! peers[i]->endsWell())
                return failure ("ended badly");
        }

        for (auto& peer : peers)
            if (! peer->endsWell())
                return failure ("ended badly");

        return {};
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
