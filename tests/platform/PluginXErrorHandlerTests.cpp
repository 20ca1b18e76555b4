#include "platform/PluginXErrorHandler.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace
{
    /** What a host's X error handler was given. */
    struct Heard
    {
        int own = 0, other = 0;
    };

    ::Display* hostDisplay = nullptr;
    Heard hostHeard, laterHeard;
    XErrorHandler beforeLater = nullptr;

    int hostHandler (::Display* display, XErrorEvent*)
    {
        ++(display == hostDisplay ? hostHeard.own : hostHeard.other);
        return 0;
    }

    /** A handler put in place after the plug-in's, which hands every error on, as ours does. */
    int laterHandler (::Display* display, XErrorEvent* error)
    {
        ++(display == hostDisplay ? laterHeard.own : laterHeard.other);
        return beforeLater != nullptr ? beforeLater (display, error) : 0;
    }

    XErrorHandler currentHandler()
    {
        const auto current = XSetErrorHandler (hostHandler);
        XSetErrorHandler (current);
        return current;
    }

    /** A host's handler in place, with a connection of the host's own, and nothing of the
        plug-in's handler left from before. */
    class PluginXErrors : public testing::Test
    {
    protected:
        void SetUp() override
        {
            PluginXErrorHandler::deleteInstance();
            hostDisplay = XOpenDisplay (nullptr);
            ASSERT_NE (hostDisplay, nullptr);
            hostHeard = laterHeard = {};
            beforeHost = XSetErrorHandler (hostHandler);
        }

        void TearDown() override
        {
            PluginXErrorHandler::deleteInstance();
            XSetErrorHandler (beforeHost);

            if (hostDisplay != nullptr)
                XCloseDisplay (hostDisplay);

            hostDisplay = nullptr;
        }

        /** A request of the host's own that fails. */
        static void failHostRequest()
        {
            XDestroyWindow (hostDisplay, 0x7ffffff0);
            XSync (hostDisplay, False);
        }

        /** A request of the framework's that fails: the host destroys a window of the plug-in's,
            and the framework then destroys it too. */
        static void failFrameworkRequest()
        {
            juce::Component window;
            window.setSize (100, 100);
            window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            ASSERT_NE (window.getWindowHandle(), nullptr);

            XDestroyWindow (hostDisplay, (Window) window.getWindowHandle());
            XSync (hostDisplay, False);
            window.removeFromDesktop();
        }

        XErrorHandler beforeHost = nullptr;
    };
}

TEST_F (PluginXErrors, TheFrameworksErrorsNeverReachTheHostWhoseOwnStillDo)
{
    PluginXErrorHandler::install();
    EXPECT_NE (currentHandler(), hostHandler);

    ASSERT_NO_FATAL_FAILURE (failFrameworkRequest());
    EXPECT_EQ (hostHeard.own + hostHeard.other, 0) << "an error of the framework's connection reached the host";

    failHostRequest();
    EXPECT_EQ (hostHeard.own, 1);
    EXPECT_EQ (hostHeard.other, 0);
}

// Two editors put it in place; at the framework's shut-down the host's handler is the process's
// again, as it was.
TEST_F (PluginXErrors, LeavesTheHostsHandlerInPlaceAtShutDown)
{
    PluginXErrorHandler::install();
    PluginXErrorHandler::install();
    PluginXErrorHandler::deleteInstance();

    EXPECT_EQ (currentHandler(), hostHandler);
    ASSERT_NO_FATAL_FAILURE (failFrameworkRequest());
    EXPECT_GT (hostHeard.other, 0) << "once gone, the framework's errors are the host's again";
}

// A handler put in place after the plug-in's hands errors on to it: the plug-in's stays in the
// chain through the shut-down, passing everything on, and a later editor's puts nothing in place
// twice (which would hand each error to itself for ever).
TEST_F (PluginXErrors, AHandlerPutInPlaceAfterItKeepsItsChain)
{
    PluginXErrorHandler::install();
    beforeLater = XSetErrorHandler (laterHandler);
    PluginXErrorHandler::deleteInstance();

    EXPECT_EQ (currentHandler(), laterHandler);
    failHostRequest();
    EXPECT_EQ (laterHeard.own, 1);
    EXPECT_EQ (hostHeard.own, 1) << "the chain through the plug-in's handler was cut";

    PluginXErrorHandler::install();
    EXPECT_EQ (currentHandler(), laterHandler);
    ASSERT_NO_FATAL_FAILURE (failFrameworkRequest());
    EXPECT_GT (laterHeard.other, 0);
    EXPECT_EQ (hostHeard.other, 0) << "an error of the framework's connection reached the host";

    // The later handler leaves as it came, and then the plug-in's leaves the host's in place.
    PluginXErrorHandler::deleteInstance();
    EXPECT_EQ (XSetErrorHandler (beforeLater), laterHandler);
    beforeLater = nullptr;
    PluginXErrorHandler::install();
    PluginXErrorHandler::deleteInstance();
    EXPECT_EQ (currentHandler(), hostHandler);
}

// The standalone program's framework handles its connection's errors itself.
TEST_F (PluginXErrors, PutsNothingInPlaceInAStandaloneProgram)
{
    const auto createInstance = juce::JUCEApplicationBase::createInstance;
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    PluginXErrorHandler::install();
    juce::JUCEApplicationBase::createInstance = createInstance;

    EXPECT_EQ (PluginXErrorHandler::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (currentHandler(), hostHandler);
}
