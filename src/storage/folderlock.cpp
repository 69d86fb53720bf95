#include "storage/folderlock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int LockedFolder = -1;

} // namespace

bool LockWorkingFolder()
{
    ReleaseWorkingFolder();
    // The lock is on the folder itself, not on a file in it: it adds nothing to the folder and
    // holds on a read-only disk too. Not inherited by the programs zivode starts, which may outlive
    // it.
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        LockedFolder = fd;
        return true;
    }
    const bool heldByOther = errno == EWOULDBLOCK;
    ::close(fd);
    return !heldByOther;
}

void ReleaseWorkingFolder()
{
    if (LockedFolder < 0)
        return;
    ::close(LockedFolder);
    LockedFolder = -1;
}
