// Whether this user can open a serial port now and, when not, why: the permission the device
// gives and the group that would give it, or the programs that hold it. Looks only: the
// device is never opened, so that nothing on the line notices the question.
#pragma once

#include <string>
#include <vector>

// A program that has the device open.
struct CPortHolder {
    int pid = 0;
    std::string command; // its name as the system lists it, "" when hidden
};

struct CPortAccess {
    enum class EState {
        Free,         // this user may open it and no program locks it
        NoPermission, // the device's permissions keep this user out
        Busy,         // another program holds its lock (ringtrace-cli listen, the window, ...)
        Missing,      // no such device
    };
    EState state = EState::Missing;
    // NoPermission: the group that may read and write the device ("" when none may).
    std::string group;
    // NoPermission: the user belongs to that group, but this login does not have it yet.
    bool groupNotYetActive = false;
    // The programs other than this one that have the device open, as far as they can be seen;
    // for Busy the one holding the lock comes first when the system names it.
    std::vector<CPortHolder> holders;
};

// Looks at the device (a path or a symbolic link to one).
CPortAccess CheckPortAccess(const std::string& devicePath);

// One line for a person: "yes", "yes (also open in 123 cat)", "no: permission denied; the
// group dialout may open it (sudo usermod -aG dialout USER, then log in again)", "no: busy,
// held by 123 (ringtrace-cli)".
std::string PortAccessText(const CPortAccess& access);
