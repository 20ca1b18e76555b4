// The main window's editor renders through OpenGL, which under Xvfb is Mesa's software driver
// with its LLVM code generator, which registers the code it makes with the C++ runtime's unwinder.
// None of them is built with the thread sanitizer, so their own locking
// is invisible to it and what it reports from inside them is not this program's.
extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:swrast_dri.so\n"
           "called_from_lib:libLLVM-15.so.1\n"
           "race:swrast_dri.so\n"
           "deadlock:swrast_dri.so\n"
           "deadlock:libLLVM-15.so.1\n"
           "deadlock:__register_frame_info_bases\n"
           "deadlock:__deregister_frame_info_bases\n";
}

// The framework's OpenGL context on X11 never frees the visual information it asks Xlib for.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:XGetVisualInfo\n";
}
