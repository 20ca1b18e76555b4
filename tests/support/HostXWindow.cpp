/*
 * Plays a host window on its own X connection: a top-level window with a child of the same size at
 * its origin, the socket whose viewable child embeddedWindow reports. It can give a window the
 * focus, click into it, send it XEmbed and WM_PROTOCOLS client messages, and move or destroy the
 * host. The constructor, focus, clickInto, moveTo and destroy end with an XSync, so the server has
 * handled the request before the test goes on; the two message senders only flush.
 */
#include "support/HostXWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <execinfo.h>
#include <cstdio>
#include <cstdlib>

namespace
{
    // Error handler that prints the error's text and fields and a backtrace to stderr, then ends
    // the process with status 1 through _Exit, which runs no exit handlers or destructors.
    int endProcess (Display* display, XErrorEvent* error)
    {
        char text[256] {};
        XGetErrorText (display, error->error_code, text, (int) sizeof (text));

        std::fprintf (stderr,
                      "The program received an X Window System error.\n"
                      "The error was '%s'.\n"
                      "  (Details: serial %lu error_code %d request_code %d minor_code %d resource 0x%lx)\n",
                      text, error->serial, (int) error->error_code, (int) error->request_code,
                      (int) error->minor_code, error->resourceid);

        // The stack says whose request it was; a module's frames read with addr2line.
        void* frames[64];
        // backtrace's frame count goes straight to backtrace_symbols_fd, which writes the frames
        // to descriptor 2, stderr.
        backtrace_symbols_fd (frames, backtrace (frames, 64), 2);
        std::_Exit (1);
    }

    // The top level and its socket share this size, so the socket covers the whole host.
    constexpr int hostWidth = 1000, hostHeight = 800;

    // The constructor interns each of these with only_if_exists False, which creates any that the
    // server does not know yet.
    const char* const windowManagerAtoms[] {
        "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE", "_MOTIF_WM_HINTS",
        "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN",
        "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_SKIP_TASKBAR",
        "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_ALLOWED_ACTIONS",
        "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_RESIZE",
        "_NET_FRAME_EXTENTS", "_NET_WORKAREA"
    };
}

HostXWindow::HostXWindow() : display (XOpenDisplay (nullptr))
{
    if (display == nullptr)
        return;

    // A desktop's window manager has named the atoms of its protocols; without them the
    // framework's windows ask for atoms that do not exist.
    for (const auto* name : windowManagerAtoms)
        XInternAtom (display, name, False);

    const auto root = XDefaultRootWindow (display);
    topLevel = XCreateSimpleWindow (display, root, 0, 0, hostWidth, hostHeight, 0, 0, 0);
    socketWindow = XCreateSimpleWindow (display, topLevel, 0, 0, hostWidth, hostHeight, 0, 0, 0);
    // The child is mapped before its parent, so both become viewable together when the top level
    // is mapped.
    XMapWindow (display, socketWindow);
    XMapWindow (display, topLevel);
    sync();
}

HostXWindow::~HostXWindow()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

void HostXWindow::endProcessOnAnyXError()
{
    // XSetErrorHandler sets one handler for the whole process, covering every connection, not only
    // this one.
    XSetErrorHandler (endProcess);
}

unsigned long HostXWindow::embeddedWindow() const
{
    if (display == nullptr || socketWindow == 0)
        return 0;

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;

    // XQueryTree lists the socket's children from bottom to top; the first viewable one is
    // returned, or 0 when none is, and the list is freed with XFree.
    if (XQueryTree (display, socketWindow, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                found = children[i];
        }

        XFree (children);
    }

    return found;
}

void HostXWindow::focus (unsigned long window)
{
    // With RevertToParent, the focus goes to the window's parent when the window becomes
    // unviewable.
    XSetInputFocus (display, window, RevertToParent, CurrentTime);
    sync();
}

void HostXWindow::clickInto (unsigned long window)
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, window, &attributes);

    int x = 0, y = 0;
    Window child = 0;
    // The window's centre in root coordinates, from half its own width and height: a 200 x 100
    // window gives the root point of its local (100, 50).
    XTranslateCoordinates (display, window, XDefaultRootWindow (display), attributes.width / 2, attributes.height / 2, &x, &y, &child);

    // The XTest requests move the real pointer and press and release button 1 on the current
    // screen (-1), so the server routes them as it would a user's, unlike XSendEvent.
    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    sync();
}

void HostXWindow::sendXEmbed (unsigned long window, long message)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "_XEMBED", False);
    event.xclient.format = 32;
    // An XEmbed message carries the time in l[0] and the message code in l[1]; the other fields
    // stay zero.
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = message;
    // With no event mask, XSendEvent delivers the event to the client that created the window.
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}

void HostXWindow::sendProtocol (unsigned long window, const char* protocol)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // The protocol atom goes in l[0] and the time in l[1], the layout of WM_PROTOCOLS messages;
    // l[2] carries the window itself.
    event.xclient.data.l[0] = (long) XInternAtom (display, protocol, False);
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = (long) window;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}

void HostXWindow::moveTo (int x, int y)
{
    XMoveWindow (display, topLevel, x, y);
    sync();
}

void HostXWindow::destroy()
{
    XDestroyWindow (display, topLevel);
    // Destroying the top level also destroys the socket, its child; zeroing both ids makes
    // embeddedWindow return 0 afterwards.
    topLevel = socketWindow = 0;
    sync();
}

void HostXWindow::sync()
{
    // With discard False, XSync waits until the server has handled every request sent so far and
    // leaves queued events in place.
    XSync (display, False);
}
