#include "support/StandardErrorWatch.h"

#include <fcntl.h>
#include <unistd.h>

StandardErrorWatch::StandardErrorWatch()
{
    const auto captured = ::open (file.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    if (captured < 0)
        return;

    savedError = ::dup (STDERR_FILENO);
    ::dup2 (captured, STDERR_FILENO);
    ::close (captured);
}

StandardErrorWatch::~StandardErrorWatch()
{
    takeText();

    if (savedError >= 0)
    {
        ::dup2 (savedError, STDERR_FILENO);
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
