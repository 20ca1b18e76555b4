#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

/** A harmless "xdg-open" first on PATH for its lifetime: a script that writes each argument it
    was given on a line of its own (between "[" and "]") into a record file, and exits with the
    given status. The real launching path then runs exactly as in the product, and a test reads
    what reached the opener. Runs only in the temporary HOME that tests/support/run-test makes.
*/
class StandInOpener
{
public:
    explicit StandInOpener (int exitStatus = 0)
    {
        folder.createDirectory();
        record.deleteFile();

        // The record lies beside the script's folder, found from the script's own path, so that
        // a home folder with quotes or spaces in its name is never part of the script's text.
        auto script = folder.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\n"
                                "printf '[%s]\\n' \"$@\" >> \"${0%/*}/../" + record.getFileName() + "\"\n"
                                "exit " + juce::String (exitStatus) + "\n",
                                false, false, "\n");
        script.setExecutePermission (true);

        previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        ::setenv ("PATH", (folder.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    ~StandInOpener()
    {
        ::setenv ("PATH", previousPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    /** Whether the opener has run at least once. */
    bool hasRun() const { return record.existsAsFile(); }

    /** The arguments of every run, one per line, each as "[argument]". */
    juce::StringArray arguments() const
    {
        juce::StringArray lines;
        lines.addLines (record.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

private:
    juce::File folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("stand-in-opener");
    juce::File record = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("opener-arguments.txt");
    juce::String previousPath;

    JUCE_DECLARE_NON_COPYABLE (StandInOpener)
};
