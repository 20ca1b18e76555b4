/*
 * Lists, reads and closes the notice windows on the desktop, and keeps a mark in the notice
 * layer's count of shown notices, so that a test can ask only for the notices shown after that
 * mark.
 */
#include "support/DesktopNotices.h"

#include <atomic>

namespace
{
    std::atomic<int> mark { 0 };
}

void markNotices()
{
    mark = DisplayWindow::getNumShown();
}

juce::StringArray noticesShownSinceMark()
{
    return DisplayWindow::getShownSince (mark);
}

juce::Array<DisplayWindow*> noticesOnDesktop()
{
    juce::Array<DisplayWindow*> found;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* notice = dynamic_cast<DisplayWindow*> (desktop.getComponent (i)))
            found.add (notice);

    return found;
}

juce::StringArray noticeTextsOnDesktop()
{
    juce::StringArray texts;

    for (auto* notice : noticesOnDesktop())
        texts.add (notice->getMessage());

    return texts;
}

void closeNoticesOnDesktop()
{
    for (auto* notice : noticesOnDesktop())
        delete notice;

    // The mark is set after the deletions, so the notices just closed stay out of the next
    // noticesShownSinceMark.
    markNotices();
}
