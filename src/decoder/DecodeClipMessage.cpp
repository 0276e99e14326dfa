#include "decoder/DecodeClipMessage.h"

#include "decoder/CClipParam.h"
#include "decoder/ClipMessageWalk.h"
#include "platform/Cp1251.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The printable copy of a rejected message shows at most this many bytes.
constexpr std::size_t kMaxCopy = 255;
constexpr std::uint8_t kErrorId = 0xFF;

// The one result list of the process.
CClipFieldArray& ClipFields() {
    static CClipFieldArray fields;
    return fields;
}

// Bytes 0 up to the last non-zero byte at or before the start index (count - 1, or 254 when
// count is not known), control bytes shown as "_".
std::string PrintableCopy(const std::uint8_t* input, std::uint16_t count) {
    std::size_t end = count == 0 ? kMaxCopy : std::min<std::size_t>(count, kMaxCopy);
    while (end > 0 && input[end - 1] == 0) {
        --end;
    }
    std::string copy(reinterpret_cast<const char*>(input), end);
    std::replace_if(
        copy.begin(), copy.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, '_');
    return copy;
}

void Reject(CClipFieldArray& fields, std::string_view reason, const std::uint8_t* input,
            std::uint16_t count) {
    std::string& text = fields.AddEntry(kErrorId);
    text = "*** ";
    text += reason;
    text += "; пропущено:\r\n"_cp;
    text += PrintableCopy(input, count);
}

} // namespace

const CClipFieldArray& DecodeClipMessage(const void* bytes, std::uint16_t count,
                                         const CClock& clock) {
    CClipFieldArray& fields = ClipFields();
    DecodeClipMessage(fields, bytes, count, clock);
    return fields;
}

void DecodeClipMessage(CClipFieldArray& fields, const void* bytes, std::uint16_t count,
                       const CClock& clock) {
    fields.Clear();
    const auto* input = static_cast<const std::uint8_t*>(bytes);
    // Each parameter's text is written straight into its entry (a text copied from the message
    // ends before a zero byte).
    const EClipMessage kind = WalkClipMessage(input, count, [&](const std::uint8_t* at) {
        const CClipParam param(at, clock);
        param.Decode(fields.AddEntry(param.GetId()));
    });
    switch (kind) {
    case EClipMessage::PARAMETERS:
        break;
    case EClipMessage::ERROR_TEXT: {
        // An error text received in place of a message is handed back as it stands: up to its
        // zero, and never past a known count.
        const auto* chars = static_cast<const char*>(bytes);
        const std::string_view text =
            count == 0 ? std::string_view(chars) : std::string_view(chars, count);
        fields.AddEntry(kErrorId).assign(text.substr(0, text.find('\0')));
        break;
    }
    case EClipMessage::BAD_FORMAT:
        Reject(fields, "Сообщение имеет неправильный формат"_cp, input, count);
        break;
    case EClipMessage::BAD_CHECKSUM:
        Reject(fields, "Ошибка контрольной суммы"_cp, input, count);
        break;
    }
}
