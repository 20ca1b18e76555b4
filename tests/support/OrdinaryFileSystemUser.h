#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

/** Reaches files with the permissions of an ordinary user until destroyed, also when the tests
    run as root (who may read and write anywhere), so that a folder made read-only or unreadable
    with chmod refuses as it would refuse a user. Only the calling thread is affected.
*/
struct OrdinaryFileSystemUser
{
    OrdinaryFileSystemUser() : previous (geteuid() == 0 ? setfsuid (65534) : -1) {}

    ~OrdinaryFileSystemUser()
    {
        if (previous >= 0)
            setfsuid ((uid_t) previous);
    }

    OrdinaryFileSystemUser (const OrdinaryFileSystemUser&) = delete;
    OrdinaryFileSystemUser& operator= (const OrdinaryFileSystemUser&) = delete;

    int previous;
};
