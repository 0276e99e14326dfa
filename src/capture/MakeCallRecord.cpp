/*
 * Builds a call record from a received frame, choosing between error text and message bytes by how
 * the frame begins.
 */
#include "capture/MakeCallRecord.h"

#include "decoder/ClipMessageFormat.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

CCallRec MakeCallRecord(const CFrameSlot& slot, const CClock& clock) {
    CCallRec record;
    const std::uint8_t* bytes = slot.data;
    if (IsClipErrorText(bytes, CFrameSlot::DATA_SIZE)) {
        // A reception error that the line reported as text, up to its first zero.
        const auto* text = reinterpret_cast<const char*>(bytes);
        // Without a zero in the buffer, end is the buffer's end and the whole of it is the text.
        const auto* end = std::find(text, text + CFrameSlot::DATA_SIZE, '\0');
        record.SetDateTime(CurrentTimeText(clock));
        record.SetErrorText(std::string_view(text, static_cast<std::size_t>(end - text)), 0);
        record.SetStatus(CALL_ERROR);
    } else {
        // The limit is applied in 32 bits, before the narrowing: a count of 65537 cast first would
        // become 1.
        const auto count =
            static_cast<std::uint16_t>(std::min<std::uint32_t>(slot.count, CCallRec::MAX_DATA_LEN));
        record.SetData(bytes, count);
        record.DecodeData(true, clock);
    }
    return record;
}
