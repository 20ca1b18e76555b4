#include "support/StandardErrorWatch.h"

#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>

// A sanitizer report may end the process before the watch passes it on, so reports keep going
// to the real standard error.
static void sendSanitizerReportsTo (int fd)
{
    __sanitizer_set_report_fd (reinterpret_cast<void*> ((std::intptr_t) fd));
}
#else
static void sendSanitizerReportsTo (int) {}
#endif

StandardErrorWatch::StandardErrorWatch()
{
#if defined(__SANITIZE_THREAD__)
    // Under ThreadSanitizer a child that JUCE forks (it runs gsettings when the desktop is first
    // made) can deadlock before its exec; it would keep the saved standard error, and with it the
    // test runner's output, open for ever. Assertions are the same in every build, so the other
    // builds' runs catch them.
    return;
#endif

    const auto captured = ::open (file.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (captured < 0)
        return;

    savedError = ::fcntl (STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    sendSanitizerReportsTo (savedError);
    ::dup2 (captured, STDERR_FILENO);
    ::close (captured);
}

StandardErrorWatch::~StandardErrorWatch()
{
    takeText();

    if (savedError >= 0)
    {
        ::dup2 (savedError, STDERR_FILENO);
        sendSanitizerReportsTo (STDERR_FILENO);
        ::close (savedError);
    }
}

juce::String StandardErrorWatch::takeText()
{
    if (savedError < 0)
        return {};

    juce::FileInputStream in (file.getFile());
    in.setPosition (readPosition);
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes);
    readPosition += (juce::int64) bytes.getSize();

    if (bytes.getSize() > 0)
    {
        [[maybe_unused]] const auto written = ::write (savedError, bytes.getData(), bytes.getSize());
    }

    return bytes.toString();
}
