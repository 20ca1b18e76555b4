/*
 * Records the windows made and taken down directly under the display's root, through a connection
 * of its own: the constructor subscribes to the root's substructure events, and update drains the
 * queued create and destroy events into two lists, dropping the rest.
 */
#include "standalone/TopLevelWindowWatch.h"

#include <X11/Xlib.h>

TopLevelWindowWatch::TopLevelWindowWatch() : display (XOpenDisplay (nullptr))
{
    if (display == nullptr)
        return;

    XSelectInput (display, XDefaultRootWindow (display), SubstructureNotifyMask);
    // The round trip makes the subscription take effect before the constructor returns.
    XSync (display, False);
}

TopLevelWindowWatch::~TopLevelWindowWatch()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

void TopLevelWindowWatch::update()
{
    if (display == nullptr)
        return;

    // The round trip brings every event the display made before it.
    XSync (display, False);

    while (XPending (display) > 0)
    {
        XEvent event;
        XNextEvent (display, &event);

        if (event.type == CreateNotify)
            madeWindows.push_back (event.xcreatewindow.window);
        else if (event.type == DestroyNotify)
            takenDownWindows.push_back (event.xdestroywindow.window);
    }
}
