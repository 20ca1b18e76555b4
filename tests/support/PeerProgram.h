#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <signal.h>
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
        Group group (program, folder, changes);

        if (const auto error = group.getReady(); error.isNotEmpty())
            return error;

        for (size_t i = 0; i < changes.size(); ++i)
        {
            if (! group.go (i))
                return group.failure ("no go file");

            if (oneAfterAnother && ! group[i].endsWell())
                return group.failure ("ended badly");
        }

        for (size_t i = 0; i < changes.size(); ++i)
            if (! group[i].endsWell())
                return group.failure ("ended badly");

        return {};
    }

    /** Runs three peers as runGroup does, around one stopped in its save: the first saves and
        ends; the second (whose changes stop it at a step of its save: SaveStep) goes and stops
        there, as a debugger or a shell's Ctrl+Z stops a program; the third saves meanwhile and
        ends; then the second is continued and ends. What went wrong, or nothing. */
    static juce::String runAroundAStop (const juce::String& program, const juce::File& folder, const juce::StringArray& first,
                                        const juce::StringArray& stopped, const juce::StringArray& meanwhile)
    {
        Group group (program, folder, { first, stopped, meanwhile });

        if (const auto error = group.getReady(); error.isNotEmpty())
            return error;

        if (! group.go (0) || ! group[0].endsWell())
            return group.failure ("the first ended badly");

        const juce::File stoppedFile (group[1].ready.getFullPathName() + ".stopped");

        if (! group.go (1) || ! becomesTrue ([&] { return stoppedFile.exists() || group[1].hasFailed(); }) || ! stoppedFile.exists())
            return group.failure ("the second never stopped at its step");

        // The file is made whole before the stop: its text is the process id.
        const auto pid = stoppedFile.loadFileAsString().getIntValue();

        if (pid <= 0 || ! becomesTrue ([&] { return processState (pid) == 'T'; }))
            return group.failure ("the second did not stop");

        const auto meanwhileEnded = group.go (2) && group[2].endsWell();
        const auto continued = ::kill (pid, SIGCONT) == 0;

        if (! meanwhileEnded)
            return group.failure ("the third ended badly");

        if (! continued || ! group[1].endsWell())
            return group.failure ("the second ended badly once continued");

        return {};
    }

    /** A process's state letter from /proc ('T': stopped, 'Z': ended and not yet reaped), or 0
        once nothing of it is left. */
    static char processState (int pid)
    {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();

        // The name in brackets may itself hold blanks and brackets: the state follows the last ")".
        const auto afterName = stat.fromLastOccurrenceOf (")", false, false).trimStart();
        const auto letter = (char) *afterName.getCharPointer();
        return letter == 'Z' || letter == 'X' ? 0 : letter;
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
    /** Peers started together on the test's files, each with files of its own in folder. */
    class Group
    {
    public:
        Group (const juce::String& program, const juce::File& folder, const std::vector<juce::StringArray>& changes)
        {
            for (const auto& each : changes)
            {
                const auto n = juce::String ((int) peers.size());
                const auto ready = folder.getChildFile ("peer ready " + n), go = folder.getChildFile ("peer go " + n);

                for (const auto& file : { ready, go, juce::File (ready.getFullPathName() + ".error"), juce::File (ready.getFullPathName() + ".stopped") })
                    file.deleteFile();

                juce::StringArray command { program, ready.getFullPathName(), go.getFullPathName() };
                command.addArray (each);
                peers.push_back (std::make_unique<PeerProgram> (command, ready));
                goFiles.add (go);
            }
        }

        PeerProgram& operator[] (size_t i) { return *peers[i]; }

        bool go (size_t i) { return goFiles[(int) i].create(); }

        /** Waits until all are ready; what went wrong, or nothing. */
        juce::String getReady()
        {
            const auto allReady = [&] { return std::all_of (peers.begin(), peers.end(), [] (auto& p) { return p->isReady(); }); };
            const auto anyFailed = [&] { return std::any_of (peers.begin(), peers.end(), [] (auto& p) { return p->hasFailed(); }); };

            if (! std::all_of (peers.begin(), peers.end(), [] (auto& p) { return p->hasStarted(); }))
                return failure ("not started");

            if (! becomesTrue ([&] { return allReady() || anyFailed(); }) || ! allReady())
                return failure ("not ready");

            return {};
        }

        juce::String failure (const juce::String& what)
        {
            juce::String text (what);

            for (size_t i = 0; i < peers.size(); ++i)
                text << "; peer " << (int) i << ": " << peers[i]->errorText();

            return text;
        }

    private:
        std::vector<std::unique_ptr<PeerProgram>> peers;
        juce::Array<juce::File> goFiles;
    };

    juce::File ready;
    juce::ChildProcess process;
    bool started = false;
};
