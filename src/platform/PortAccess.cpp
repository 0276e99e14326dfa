/*
 * Puts the result of a port check into one line that begins with yes or no. The state picks the
 * wording, and the holders are listed in the order given, so a lock holder placed first is named
 * first.
 */
#include "platform/PortAccess.h"

namespace {

// With pid 123 and command cat this gives "123 (cat)", with a hidden command just "123".
std::string HolderText(const CPortHolder& holder) {
    return std::to_string(holder.pid) + (holder.command.empty() ? "" : " (" + holder.command + ")");
}

std::string HoldersText(const std::vector<CPortHolder>& holders) {
    std::string text;
    for (const CPortHolder& holder : holders) {
        text += (text.empty() ? "" : ", ") + HolderText(holder);
    }
    return text;
}

} // namespace

std::string PortAccessText(const CPortAccess& access) {
    switch (access.state) {
    case CPortAccess::EState::Free:
        return access.holders.empty() ? "yes"
                                      : "yes (also open in " + HoldersText(access.holders) + ")";
    case CPortAccess::EState::NoPermission:
        if (access.group.empty()) {
            return "no: permission denied";
        }
        // Tested before the usermod advice, which would change nothing for a user already in the
        // group.
        if (access.groupNotYetActive) {
            return "no: permission denied; you are in the group " + access.group +
                   ", but this login is not yet (log out and in again)";
        }
        return "no: permission denied; the group " + access.group +
               " may open it (sudo usermod -aG " + access.group + " $USER, then log in again)";
    case CPortAccess::EState::Busy:
        return access.holders.empty() ? "no: busy, held by another program"
                                      : "no: busy, held by " + HoldersText(access.holders);
    case CPortAccess::EState::Missing:
        // Leaves the switch for the shared return below.
        break;
    }
    return "no: no such device";
}
