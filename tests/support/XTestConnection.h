#pragma once

struct _XDisplay;

/** The tests' own connection to the display, apart from the framework's, so that the fake
    pointer and keyboard events travel the server's path to the program's windows as a device's
    do; null when there is no display or it lacks the XTest extension. Message thread. */
_XDisplay* xtestConnection();
