#include "platform/PortAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

std::string CommandOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string command;
    std::getline(in, command);
    return command;
}

// The process that holds a lock (flock, POSIX or open-file) on the file, from the kernel's
// table of locks: its pid, -1 when the table names no process (an open-file lock), 0 when no
// other process holds one.
int LockHolder(const struct stat& file) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF"; waiters carry "->" and hold nothing.
        char kind[16] = {}, mode[16] = {}, access[16] = {};
        int pid = 0;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (line.find("->") != std::string::npos ||
            std::sscanf(line.c_str(), "%*d: %15s %15s %15s %d %x:%x:%llu", kind, mode, access, &pid,
                        &major, &minor, &inode) != 7) {
            continue;
        }
        if (major == major(file.st_dev) && minor == minor(file.st_dev) && inode == file.st_ino &&
            pid != static_cast<int>(::getpid())) {
            return pid > 0 ? pid : -1;
        }
    }
    return 0;
}

// The processes other than this one with a descriptor on the device, as far as /proc shows
// them (another user's descriptors stay hidden unless this is root).
std::vector<CPortHolder> OpenersOf(const struct stat& device) {
    std::vector<CPortHolder> holders;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return holders;
    }
    const int self = static_cast<int>(::getpid());
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0 || pid == self) {
            continue;
        }
        const std::string fds = "/proc/" + std::string(entry->d_name) + "/fd";
        DIR* dir = ::opendir(fds.c_str());
        if (dir == nullptr) {
            continue;
        }
        while (const dirent* fd = ::readdir(dir)) {
            struct stat st {};
            if (fd->d_name[0] != '.' && ::stat((fds + "/" + fd->d_name).c_str(), &st) == 0 &&
                S_ISCHR(st.st_mode) && st.st_rdev == device.st_rdev) {
                holders.push_back({static_cast<int>(pid), CommandOf(static_cast<int>(pid))});
                break;
            }
        }
        ::closedir(dir);
    }
    ::closedir(proc);
    std::sort(holders.begin(), holders.end(),
              [](const CPortHolder& a, const CPortHolder& b) { return a.pid < b.pid; });
    return holders;
}

bool ProcessHasGroup(gid_t group) {
    if (::getegid() == group) {
        return true;
    }
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(n, 0)));
    const int got = ::getgroups(n, groups.data());
    return std::find(groups.begin(), groups.begin() + std::max(got, 0), group) !=
           groups.begin() + std::max(got, 0);
}

// Whether the user of this process is listed as a member of the group (the group database),
// which a login gets only once it starts again.
bool UserIsMember(gid_t group) {
    const passwd* user = ::getpwuid(::geteuid());
    if (user == nullptr) {
        return false;
    }
    if (user->pw_gid == group) {
        return true;
    }
    const std::string name = user->pw_name;
    const struct group* entry = ::getgrgid(group);
    for (char** member = entry != nullptr ? entry->gr_mem : nullptr; member && *member; ++member) {
        if (name == *member) {
            return true;
        }
    }
    return false;
}

} // namespace

CPortAccess CheckPortAccess(const std::string& devicePath) {
    CPortAccess access;
    struct stat device {};
    if (devicePath.empty() || ::stat(devicePath.c_str(), &device) != 0) {
        return access;
    }
    access.holders = OpenersOf(device);
    if (::faccessat(AT_FDCWD, devicePath.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
        access.state = CPortAccess::EState::NoPermission;
        const struct group* entry = ::getgrgid(device.st_gid);
        if (entry != nullptr && (device.st_mode & S_IRGRP) && (device.st_mode & S_IWGRP)) {
            access.group = entry->gr_name;
            access.groupNotYetActive =
                !ProcessHasGroup(device.st_gid) && UserIsMember(device.st_gid);
        }
        return access;
    }
    const int locker = LockHolder(device);
    if (locker != 0) {
        access.state = CPortAccess::EState::Busy;
        if (locker < 0) {
            return access; // the programs that have it open, one of which holds it
        }
        const auto it = std::find_if(access.holders.begin(), access.holders.end(),
                                     [locker](const CPortHolder& h) { return h.pid == locker; });
        if (it != access.holders.end()) {
            std::rotate(access.holders.begin(), it, it + 1);
        } else {
            access.holders.insert(access.holders.begin(), {locker, CommandOf(locker)});
        }
        return access;
    }
    access.state = CPortAccess::EState::Free;
    return access;
}
