#pragma once

struct _XDisplay;

/** A GTK host's window for a plug-in's editor, made through the host's own connection to the
    display: a top-level window with a child that the host hands to the plug-in's view as its
    parent (a GTK socket), inside which the plug-in's module makes its editor's window through a
    connection of its own. The host moves the keyboard focus into and out of that window, clicks
    into it through the XTest extension, sends it the client messages that an XEmbed embedder and
    a window manager send, and destroys its own window with the editor's inside, as a host that
    closes the editor's window before it lets go of the view does.

    Window ids are X window ids. Threads: the test's thread only.
*/
class HostXWindow
{
public:
    HostXWindow();
    ~HostXWindow();

    /** Puts in place the X error handler that GDK gives a GTK host: an error of any request on
        any connection of the process, the plug-in's as much as the host's own, is printed as GDK
        prints it and ends the process.
    */
    static void endProcessOnAnyXError();

    bool isOpen() const { return display != nullptr; }

    /** The window the host hands to the plug-in's view. */
    unsigned long socket() const { return socketWindow; }

    /** The plug-in's window inside the socket once the display shows it, or 0. */
    unsigned long embeddedWindow() const;

    /** Gives the keyboard focus to a window that the display shows. */
    void focus (unsigned long window);

    /** Gives the keyboard focus back to the host's own top-level window. */
    void focusHost() { focus (topLevel); }

    /** Moves the pointer to the centre of a window that the display shows and clicks there. */
    void clickInto (unsigned long window);

    /** An XEmbed message to the embedded window (one of the xembed... codes). */
    void sendXEmbed (unsigned long window, long message);
    static constexpr long xembedWindowActivate = 1, xembedWindowDeactivate = 2, xembedFocusIn = 4, xembedFocusOut = 5;

    /** A WM_PROTOCOLS message, such as "WM_TAKE_FOCUS" or "_NET_WM_PING", as a window manager
        sends it. */
    void sendProtocol (unsigned long window, const char* protocol);

    /** Moves the top-level window, which every client watching the desktop hears of. */
    void moveTo (int x, int y);

    /** Destroys the top-level window, and with it every window inside. */
    void destroy();

    /** Waits until the display has done everything asked of it so far. */
    void sync();

private:
    _XDisplay* display;
    unsigned long topLevel = 0, socketWindow = 0;

    HostXWindow (const HostXWindow&) = delete;
    HostXWindow& operator= (const HostXWindow&) = delete;
};
