#include "support/FocusChurn.h"

#include <X11/Xlib.h>

FocusChurn::FocusChurn() : thread ([this] { run(); })
{
}

FocusChurn::~FocusChurn()
{
    stopping = true;
    thread.join();
}

void FocusChurn::run()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    // Far from where the host puts its windows, so that no click lands on it.
    const auto holder = XCreateSimpleWindow (display, XDefaultRootWindow (display), 1100, 900, 100, 100, 0, 0, 0);
    XMapWindow (display, holder);
    XSync (display, False);

    // Only a window that the display shows can take the focus; a window manager may map it late.
    bool shown = false;

    for (int i = 0; i < 1000 && ! shown && ! stopping; ++i)
    {
        XWindowAttributes attributes {};
        shown = XGetWindowAttributes (display, holder, &attributes) != 0 && attributes.map_state == IsViewable;
        XSync (display, False);
    }

    while (shown && ! stopping)
    {
        const auto window = XCreateSimpleWindow (display, holder, 0, 0, 10, 10, 0, 0, 0);
        XMapWindow (display, window);
        XSetInputFocus (display, window, RevertToParent, CurrentTime);

        // The focus stays on the window for a round trip, so that another client's question
        // about the focus can find it just before it goes.
        XSync (display, False);
        XDestroyWindow (display, window);
        XSync (display, False);
        ++completed;
    }

    XDestroyWindow (display, holder);
    XCloseDisplay (display);
}
