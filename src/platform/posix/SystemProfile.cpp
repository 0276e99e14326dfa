#include "platform/SystemProfile.h"

std::unique_ptr<CProfile> OpenSystemProfile(const std::string&) {
    return nullptr;
}
