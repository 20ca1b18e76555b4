// Libraries that come built without the thread sanitizer hide their own locking from it, so what
// it reports from inside them is not this program's:
// - the main window's editor renders through OpenGL, which under Xvfb is Mesa's software driver
//   with its LLVM code generator, which registers the code it makes with the C++ runtime's
//   unwinder;
// - Debian's cpp-httplib (the local test service) builds statics, a regex among them, on first use
//   behind guards whose fast path the sanitizer cannot see, so one worker reading what another
//   built looks like a race.
// And one race of the framework's own VST3 host, which the tests use as a host: its instance
// hands parameter changes to the plug-in's controller on a message-thread timer, which its
// destructor stops without waiting for a callback under way. The tests delete instances on host
// threads as hosts do; that race lies in the host, not in the plug-in.
// And one of the framework's plug-in wrapper: when a VST3 host attaches an editor on Linux, the
// wrapper makes the host's thread the message thread, writing its id without a lock while the
// plug-in's own threads compare theirs with it.
extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libcpp-httplib.so\n"
           "called_from_lib:swrast_dri.so\n"
           "called_from_lib:libLLVM-15.so.1\n"
           "race:swrast_dri.so\n"
           "deadlock:swrast_dri.so\n"
           "deadlock:libLLVM-15.so.1\n"
           "deadlock:__register_frame_info_bases\n"
           "deadlock:__deregister_frame_info_bases\n"
           "race:EditControllerParameterDispatcher\n"
           "race:juce::MessageManager::setCurrentThreadAsMessageThread\n";
}

// The framework's OpenGL context on X11 never frees the visual information it asks Xlib for.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:XGetVisualInfo\n";
}
