/*
 * Reads a whole file into a string and writes a whole buffer to a descriptor, carrying on after
 * partial transfers and after calls interrupted by a signal.
 */
#include "platform/posix/FileBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

EFileRead ReadFileBytes(const std::string& path, std::string& text) {
    text.clear();
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return errno == ENOENT ? EFileRead::Missing : EFileRead::Failed;
    }
    char buffer[8192];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ::close(fd);
            if (got < 0) {
                // Blocks appended before the error are dropped, so a failure midway leaves no
                // partial file in text.
                text.clear();
                return EFileRead::Failed;
            }
            return EFileRead::Read;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

bool WriteAllBytes(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A short write is continued where it stopped: with 10 bytes and 4 taken, the next call
        // offers the 6 from offset 4.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}
