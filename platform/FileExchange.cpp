/*
 * putInPlace() first tries swap(), which attempts an atomic exchange of the two names and, when
 * that meets a missing name, a rename that refuses to overwrite. Only off Linux, or when the file
 * system reports either call as unsupported, does it fall back to a plain rename.
 */
#include "platform/FileExchange.h"

#include <cerrno>
#include <cstdio>
#include <optional>

#if JUCE_LINUX
#include <fcntl.h>
#endif

namespace
{
#if JUCE_LINUX
    bool isUnsupported (int error)
    {
        return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
    }

    /** The swap, or nothing where the file system cannot make it. */
    std::optional<FileExchange::Result> swap (const char* from, const char* to)
    {
        // Another program may make or remove the file between the two tries: a few rounds settle it.
        for (int round = 0; round < 8; ++round)
        {
            if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0)
                return FileExchange::Result::exchanged;

            if (isUnsupported (errno))
                return std::nullopt;

            // ENOENT sends the file to a no-replace rename; if the place reappeared first, EEXIST
            // starts another round.
            if (errno != ENOENT)
                return FileExchange::Result::failed;

            if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
                return FileExchange::Result::placedAlone;

            if (isUnsupported (errno))
                return std::nullopt;

            if (errno != EEXIST)
                return FileExchange::Result::failed;
        }

        // After eight rounds of the place appearing and vanishing, nothing has moved and the call
        // gives up.
        return FileExchange::Result::failed;
    }
#endif
} // namespace

FileExchange::Result FileExchange::putInPlace (const juce::File& newFile, const juce::File& place)
{
    const auto from = newFile.getFullPathName().toStdString(), to = place.getFullPathName().toStdString();

#if JUCE_LINUX
    if (const auto swapped = swap (from.c_str(), to.c_str()); swapped.has_value())
        return *swapped;
#endif

    return std::rename (from.c_str(), to.c_str()) == 0 ? Result::replaced : Result::failed;
}
