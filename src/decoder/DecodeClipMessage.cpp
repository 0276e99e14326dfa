#include "decoder/DecodeClipMessage.h"

#include "decoder/CClipParam.h"
#include "decoder/ClipMessageFormat.h"
#include "platform/Cp1251.h"

#include <algorithm>
#include <array>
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
    // A byte at or beyond a known count reads as zero, as the receive buffer is beyond the
    // received bytes.
    const auto at = [&](std::size_t i) -> std::uint8_t {
        return count == 0 || i < count ? input[i] : 0;
    };

    // An error text received in place of a message is handed back as it stands: up to its zero,
    // and never past a known count.
    if (IsClipErrorText(input, count == 0 ? 3u : count)) {
        const auto* chars = static_cast<const char*>(bytes);
        const std::string_view text =
            count == 0 ? std::string_view(chars) : std::string_view(chars, count);
        fields.AddEntry(kErrorId).assign(text.substr(0, text.find('\0')));
        return;
    }

    const std::uint8_t length = at(1);
    if (length < CLIP_MIN_BODY || length > CLIP_MAX_BODY || at(0) != CLIP_CALL_SETUP) {
        Reject(fields, "Сообщение имеет неправильный формат"_cp, input, count);
        return;
    }

    // A message that runs past a known count is decoded from a copy that is zero behind the
    // bytes handed, so that nothing outside the input is read.
    const std::size_t size = 3u + length;
    std::array<std::uint8_t, CLIP_MAX_MESSAGE> padded;
    const std::uint8_t* message = input;
    if (count != 0 && count < size) {
        padded.fill(0);
        std::memcpy(padded.data(), input, count);
        message = padded.data();
    }

    if (!ClipSumIsZero(message, size)) {
        Reject(fields, "Ошибка контрольной суммы"_cp, input, count);
        return;
    }

    // The walk: a parameter is decoded only when its identifier, its length byte and all its
    // value bytes lie inside the body. Each text is written straight into its entry.
    const std::uint8_t* body = message + 2;
    for (std::size_t offset = 0;;) {
        const std::size_t remaining = length - offset;
        if (remaining < 2 || remaining < body[offset + 1] + 2u) {
            break;
        }
        const CClipParam param(body + offset, clock);
        std::string& text = fields.AddEntry(param.GetId());
        param.Decode(text);
        // Texts are short: a plain search beats a library call here.
        const auto zero = std::find(text.begin(), text.end(), '\0');
        if (zero != text.end()) {
            text.erase(zero, text.end());
        }
        offset += param.GetLength() + 2u;
    }
}
