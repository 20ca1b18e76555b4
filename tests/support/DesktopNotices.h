#pragma once

#include "ui/DisplayWindow.h"

/** The notice popups on the desktop now, oldest first. Message thread. */
juce::Array<DisplayWindow*> noticesOnDesktop();

/** The texts of the notices on the desktop now. */
juce::StringArray noticeTextsOnDesktop();

/** Deletes every notice on the desktop, so that none outlives its test. */
void closeNoticesOnDesktop();

/** Starts the notice record anew: noticesShownSinceMark lists only notices shown after this.
    Every test starts with a mark, and closeNoticesOnDesktop sets one. */
void markNotices();

/** The texts of the notices shown since the last mark, whether still on the desktop or faded
    and gone already, as the notice layer recorded them. A test that looks for a notice waits
    for this, not for a moment when the notice is on the desktop. */
juce::StringArray noticesShownSinceMark();
