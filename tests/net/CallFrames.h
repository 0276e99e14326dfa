// Frames for the network's tests: a call-setup message of given parameters, with its checksum,
// and an error text as the line delivers one.
#pragma once

#include "decoder/ClipMessageFormat.h"
#include "receiver/CFrameSlot.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net_test {

using Param = std::pair<std::uint8_t, std::string>;

// A call-setup frame of the parameters (cp1251 values), with its checksum.
inline CFrameSlot Frame(const std::vector<Param>& params) {
    std::vector<std::uint8_t> m{CLIP_CALL_SETUP, 0};
    for (const auto& [id, value] : params) {
        m.push_back(id);
        m.push_back(static_cast<std::uint8_t>(value.size()));
        m.insert(m.end(), value.begin(), value.end());
    }
    m[1] = static_cast<std::uint8_t>(m.size() - 2);
    m.push_back(ClipChecksum(m.data(), m.size()));
    CFrameSlot slot;
    slot.count = static_cast<std::uint32_t>(m.size());
    std::memcpy(slot.data, m.data(), m.size());
    return slot;
}

inline CFrameSlot ErrorFrame(std::string_view text) {
    CFrameSlot slot;
    slot.count = static_cast<std::uint32_t>(text.size());
    std::memcpy(slot.data, text.data(), text.size());
    return slot;
}

} // namespace net_test
