/*
 * Uses a file's existence as the lock: Lock creates it exclusively and, while another's is there,
 * polls until the deadline, clearing it away when it proves stale. TryCreate writes the owner's
 * identity, which IsStale reads back by line position, so both must keep the same order of lines.
 * The same two methods also serve the second file that guards a removal. m_locked records that the
 * lock was taken; Unlock and the destructor do nothing without it.
 */
#include "platform/posix/CPosixLockFile.h"

#include "platform/posix/FileBytes.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::string ReadSmallFile(const std::string& path) {
    std::string text;
    ReadFileBytes(path, text);
    return text;
}

std::string Trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    // At least one other character exists here, so the second search cannot fail: " ab\n" has
    // first 1 and last 2, giving length 2.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// What QLockFile writes and compares: the machine's host name, its id and this boot's id.
std::string MachineHostName() {
    utsname name{};
    return ::uname(&name) == 0 ? std::string(name.nodename) : std::string();
}

std::string MachineId() {
    // The first file with an id wins; with none, IsStale has only the host name to compare.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::string id = Trimmed(ReadSmallFile(path));
        if (!id.empty()) {
            return id;
        }
    }
    return {};
}

std::string BootId() {
    return Trimmed(ReadSmallFile("/proc/sys/kernel/random/boot_id"));
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file name of a process's program; empty when the system does not tell.
std::string ProgramOf(long long pid) {
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::vector<char> target(4096);
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    // readlink cuts a long path without an error, so a completely filled buffer counts as unknown.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
        return {};
    }
    std::string path(target.data(), static_cast<std::size_t>(length));
    // Linux adds this to the link once the program's file is removed, as an upgrade may do; left
    // on, a living owner would look like another program.
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) {
        path.resize(path.size() - kDeleted.size());
    }
    return BaseName(path);
}

bool IsRunning(long long pid, const std::string& program) {
    // Signal 0 only tests for the process. Other errors, such as EPERM for another user's process,
    // still mean that it exists.
    if (::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH) {
        return false;
    }
    // A pid taken since by another program leaves the lock stale too.
    const std::string running = ProgramOf(pid);
    // An unknown name counts as running, so the doubt keeps the lock in place.
    return running.empty() || running == BaseName(program);
}

// Empty lines are kept because positions carry the meaning: "12\n\nh\n" gives "12", "" and "h",
// while the final newline adds no line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

} // namespace

CPosixLockFile::CPosixLockFile(std::string path) : m_path(std::move(path)) {}

CPosixLockFile::~CPosixLockFile() {
    Unlock();
}

CPosixLockFile::ETry CPosixLockFile::TryCreate(const std::string& path) {
    const std::string contents = std::to_string(::getpid()) + '\n' + ProgramOf(::getpid()) + '\n' +
                                 MachineHostName() + '\n' + MachineId() + '\n' + BootId() + '\n';
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Only EEXIST means that someone has the lock; any other error ends the wait in Lock at
        // once.
        return errno == EEXIST ? ETry::Held : ETry::Failed;
    }
    if (!WriteAllBytes(fd, contents)) {
        ::close(fd);
        ::unlink(path.c_str()); // a lock without its owner's name would look stale to none
        return ETry::Failed;
    }
    ::fdatasync(fd);
    ::close(fd);
    return ETry::Locked;
}

bool CPosixLockFile::IsStale(const std::string& path) {
    const std::vector<std::string> lines = Lines(ReadSmallFile(path));
    char* end = nullptr;
    const long long pid = lines.empty() ? 0 : std::strtoll(lines[0].c_str(), &end, 10);
    // The whole first line must be a positive number. An empty or half-written file fails this and
    // is judged by its age alone.
    if (pid > 0 && end != nullptr && *end == '\0') {
        const auto line = [&lines](std::size_t i) { return i < lines.size() ? lines[i] : ""; };
        bool sameHost = line(2).empty() || line(2) == MachineHostName();
        const std::string ourId = MachineId();
        // When both sides have a machine id it overrides the host name, so a renamed machine still
        // knows its own locks.
        if (!line(3).empty() && !ourId.empty()) {
            sameHost = line(3) == ourId;
        }
        // Process and boot ids mean nothing on another machine, so a foreign lock can only go
        // stale by age.
        if (sameHost) {
            if (!line(4).empty() && line(4) != BootId()) {
                return true; // made before this machine started again
            }
            if (!IsRunning(pid, line(1))) {
                return true;
            }
        }
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false; // gone already: the next try takes it
    }
    // The absolute difference lets a time stamp in the future expire too: 40 seconds ahead counts
    // as 40 and is stale, exactly 30 is not.
    const auto age = std::chrono::seconds(
        std::llabs(static_cast<long long>(std::time(nullptr) - info.st_mtime)));
    return age > kStaleTime;
}

bool CPosixLockFile::Lock(std::chrono::milliseconds wait) {
    // Calls are not counted: a second Lock succeeds at once, and a single Unlock releases.
    if (m_locked) {
        return true;
    }
    // The deadline is checked only after a try, so a wait of zero still makes one.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(2);
    while (true) {
        const ETry result = TryCreate(m_path);
        if (result == ETry::Locked) {
            m_locked = true;
            return true;
        }
        if (result == ETry::Failed) {
            return false;
        }
        if (IsStale(m_path)) {
            // Two takers of one stale lock must not remove each other's new one.
            const std::string removal = m_path + ".rmlock";
            const ETry removing = TryCreate(removal);
            if (removing == ETry::Locked) {
                // The file is tested again under the guard, since another process may have
                // replaced the stale lock with a live one in between.
                const bool removed = IsStale(m_path) && ::unlink(m_path.c_str()) == 0;
                ::unlink(removal.c_str());
                if (removed) {
                    continue;
                }
            } else if (removing == ETry::Held && IsStale(removal) &&
                       ::unlink(removal.c_str()) == 0) {
                // The guard itself was left behind and is now gone; try again without a pause.
                continue;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        // Sleeps no longer than the time left. The pauses run 2, 4, 8, 16, 32 and then 50 ms.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

void CPosixLockFile::Unlock() {
    if (m_locked) {
        ::unlink(m_path.c_str());
        m_locked = false;
    }
}
