#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

/** The file browser's filter of file patterns that leaves out files whose names are not UTF-8
    (ListedFileName): shown, such a name could only be chosen as a path that leads nowhere. Beside
    its text twin the framework lists it by the twin's name, which the browser shows once. Each
    folder holding such names is told once in a notice, for as long as the filter lives. The
    browser asks on its listing thread; the notice is shown on the message thread.
*/
class ReachableFileFilter : public juce::WildcardFileFilter
{
public:
    ReachableFileFilter (const juce::String& filePatterns, const juce::String& folderPatterns, const juce::String& filterDescription);

    bool isFileSuitable (const juce::File& file) const override;
    bool isDirectorySuitable (const juce::File& file) const override;

private:
    bool isReachable (const juce::File& file) const;

    mutable juce::CriticalSection toldLock;
    mutable std::set<juce::String> toldFolders;
};
