#pragma once

#include <csignal>
#include <cstddef>
#include <sys/resource.h>

/** Makes every write beyond a file size fail, as on a full disk, until destroyed: the process's
    file size limit (RLIMIT_FSIZE), with the signal it raises ignored, so the write fails with
    EFBIG instead. Holds for the whole process: only for tests that write on one thread.
    A size of 0 sets no limit.
*/
class FileSizeLimit
{
public:
    explicit FileSizeLimit (size_t bytes)
    {
        if (bytes == 0)
            return;

        active = getrlimit (RLIMIT_FSIZE, &previous) == 0;

        if (! active)
            return;

        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        auto limited = previous;
        limited.rlim_cur = (rlim_t) bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~FileSizeLimit()
    {
        if (! active)
            return;

        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

private:
    bool active = false;
    rlimit previous {};
    void (*previousHandler) (int) = SIG_DFL;
};
