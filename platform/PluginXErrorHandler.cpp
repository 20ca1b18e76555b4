// The framework's display layer is reached through its own X headers, which it includes only on
// request, before its first header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/PluginXErrorHandler.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>
#include <mutex>
#include <type_traits>

namespace
{
    /** The process has one chain of X error handlers, which every instance and every editor of
        the module share. */
    struct Chain
    {
        std::mutex lock;
        ::Display* ownDisplay = nullptr;

        // The handler before this one; set while this one is in the process's chain.
        XErrorHandler previous = nullptr;
    };

    // Made before any code runs and never taken apart, so a handler put in place after this one
    // may hand an error on to it at any time until the process ends.
    Chain chain;
    static_assert (std::is_trivially_destructible_v<Chain>);

    int handleError (::Display* display, XErrorEvent* error)
    {
        XErrorHandler next = nullptr;

        {
            const std::lock_guard<std::mutex> guard (chain.lock);

            if (display != nullptr && display == chain.ownDisplay)
                return 0;

            next = chain.previous;
        }

        return next != nullptr ? next (display, error) : 0;
    }

    /** A host that closes the module would leave a handler after this one calling into nothing. */
    void keepModuleLoaded()
    {
        Dl_info info {};

        if (dladdr (reinterpret_cast<void*> (&handleError), &info) != 0 && info.dli_fname != nullptr)
            dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
} // namespace

JUCE_IMPLEMENT_SINGLETON (PluginXErrorHandler)

void PluginXErrorHandler::install()
{
    if (juce::JUCEApplicationBase::isStandaloneApp() || getInstanceWithoutCreating() != nullptr)
        return;

    // The window system first, so that the framework's shut-down deletes this before it closes
    // the connection, and no later connection at the same address is mistaken for it.
    auto* windowSystem = juce::XWindowSystem::getInstance();

    if (windowSystem != nullptr && windowSystem->getDisplay() != nullptr)
        getInstance();
}

PluginXErrorHandler::PluginXErrorHandler()
{
    const std::lock_guard<std::mutex> guard (chain.lock);
    chain.ownDisplay = juce::XWindowSystem::getInstance()->getDisplay();

    // Still in the chain from an earlier connection: put in place again, it would call itself.
    if (chain.previous == nullptr)
        chain.previous = juce::X11Symbols::getInstance()->xSetErrorHandler (handleError);
}

PluginXErrorHandler::~PluginXErrorHandler()
{
    bool stays = false;

    {
        const std::lock_guard<std::mutex> guard (chain.lock);
        chain.ownDisplay = nullptr;

        auto& x11 = *juce::X11Symbols::getInstance();
        const auto top = x11.xSetErrorHandler (chain.previous);
        stays = top != handleError;

        if (stays)
            x11.xSetErrorHandler (top);
        else
            chain.previous = nullptr;
    }

    if (stays)
        keepModuleLoaded();

    clearSingletonInstance();
}
