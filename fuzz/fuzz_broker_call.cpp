// Fuzz target of BrokerCallFromJson, the reader of what arrives from a broker. A payload read
// as a call must give a frame the capture road takes (1 to 255 message bytes, or an error text
// shorter than the frame with zeros behind it), an id within its bounds, and a record that
// MakeCallRecord makes without fault; a refused payload says why.
#include "capture/MakeCallRecord.h"
#include "decoder/ClipMessageFormat.h"
#include "net/CBrokerCall.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto call = BrokerCallFromJson(payload, &why);
    if (!call) {
        if (why.empty()) {
            std::abort();
        }
        return 0;
    }
    if (call->id.empty() || call->id.size() > CBrokerCall::MAX_ID_LENGTH) {
        std::abort();
    }
    const CFrameSlot& frame = call->frame;
    if (frame.count == 0 || frame.count >= CFrameSlot::DATA_SIZE) {
        std::abort();
    }
    for (std::size_t i = frame.count; i < CFrameSlot::DATA_SIZE; ++i) {
        if (frame.data[i] != 0) {
            std::abort();
        }
    }
    const bool text = IsClipErrorText(frame.data, frame.count);
    if (!text && frame.count > 255) {
        std::abort();
    }
    const CFixedClock clock(call->at.value_or(CLocalTime{2024, 1, 2, 3, 4, 0}));
    const CCallRec rec = MakeCallRecord(frame, clock);
    // An error text is kept as one; message bytes are kept whole, whether they decode or not.
    if (text ? !rec.IsErrorRecord() : (rec.IsErrorRecord() || rec.GetDataLen() != frame.count)) {
        std::abort();
    }
    return 0;
}
