// One call as another Ringtrace published it (PREFIX/call), read back into what the capture
// road takes: the frame it was made from (the message bytes of data_hex, or the error text in
// cp1251) and the local time it was stored with, so that the record made here is the record
// made there.
#pragma once

#include "platform/CClock.h"
#include "receiver/CFrameSlot.h"

#include <optional>
#include <string>
#include <string_view>

struct CBrokerCall {
    static constexpr std::size_t MAX_ID_LENGTH = 64;

    std::string id;               // the publisher's, the same for the same call
    std::string port;             // the line it was captured on, as the JSON says
    CFrameSlot frame;             // as the receiver would have handed it over
    std::optional<CLocalTime> at; // none: the JSON had no date of its own
};

// The call in payload, or nothing with *why set to what is wrong with it ("no id", "data_hex
// is no hex", ...). A call has an id of at most MAX_ID_LENGTH printable characters and either
// data_hex (1 to 255 bytes) or error_text (beginning with "***", at most 511 bytes in cp1251).
std::optional<CBrokerCall> BrokerCallFromJson(std::string_view payload, std::string* why);

// Where a broker feed hands what it gets, on its network thread; each must return at once.
class CBrokerCallSink {
public:
    virtual ~CBrokerCallSink() = default;
    virtual void PostBrokerCall(const CBrokerCall& call) = 0;
    // The subscription is in place (the first time, and after the broker lost the session).
    virtual void PostSubscribed() {}
    // The broker went away or cannot be reached (told once per outage), and is back.
    virtual void PostLineLost() {}
    virtual void PostLineBack() {}
};
