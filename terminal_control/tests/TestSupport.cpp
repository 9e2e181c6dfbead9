/*
 * Lets tests check whether a control has released a device. It counts this process's descriptors
 * whose /proc/self/fd link points at the path, giving -1 if that directory cannot be opened. It
 * also tries a nonblocking exclusive flock on a fresh descriptor, which succeeds only when no
 * other descriptor holds a lock.
 */
#include "TestSupport.h"

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace brovo::test {

int descriptorsOpenOn(const std::string& path) {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[PATH_MAX];
        // One byte is held back and the string is built from the returned length, because readlink
        // adds no terminator.
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path)
            ++count;
    }
    ::closedir(dir);
    return count;
}

bool lineUnlocked(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

} // namespace brovo::test
