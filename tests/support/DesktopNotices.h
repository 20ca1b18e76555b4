#pragma once

#include "ui/DisplayWindow.h"

/** The notice popups on the desktop now, oldest first. Message thread. */
juce::Array<DisplayWindow*> noticesOnDesktop();

/** The texts of the notices on the desktop now. */
juce::StringArray noticeTextsOnDesktop();

/** Deletes every notice on the desktop, so that none outlives its test. */
void closeNoticesOnDesktop();
