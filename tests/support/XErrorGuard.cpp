/*
 * Turns on Xlib threading, then installs an error handler that ignores every X error.
 */
#include "support/XErrorGuard.h"

#include <X11/Xlib.h>

namespace
{
    int ignoreError (Display*, XErrorEvent*)
    {
        return 0;
    }
}

void XErrorGuard::install()
{
    XInitThreads();
    XSetErrorHandler (ignoreError);
}
