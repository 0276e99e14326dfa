// One parameter of a caller-ID message, viewed in place in the message buffer: identifier,
// value length and value bytes. Nothing is copied; every parameter decoder is an operation of
// this view and writes the parameter's cp1251 display text.
#pragma once

#include "platform/CClock.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class CClipParam {
public:
    // param points at the parameter's identifier byte; the length byte and the value bytes that
    // follow must be readable for as long as the view is used. The clock gives the year of the
    // date text.
    explicit CClipParam(const std::uint8_t* param, const CClock& clock = CClock::System())
        : m_param(param), m_clock(clock) {}

    std::uint8_t GetId() const { return m_param[0]; }
    std::uint8_t GetLength() const { return m_param[1]; }
    const std::uint8_t* GetValue() const { return m_param + 2; }

    // Replaces text with this parameter's display text, by the decoder table: the decoder of
    // the identifier, or the wrong-length text when the table refuses the length, or
    // DecodeUnknownParam for an identifier the table does not list. A text copied from the
    // value ends before its first zero byte, so that no text holds one. Never fails.
    void Decode(std::string& text) const;

    // The fallback decoder: names the identifier and dumps the value as skipped.
    void DecodeUnknownParam(std::string& text) const;

private:
    using Decoder = void (CClipParam::*)(std::string&) const;

    // One row of the decoder table: the decoder of an identifier and the value lengths it takes.
    struct CDecoderRow {
        std::uint8_t id;
        Decoder decoder;
        std::uint8_t minLength;
        std::uint8_t maxLength;
    };
    static const CDecoderRow kDecoderTable[];
    // The row of each identifier, as an index into kDecoderTable; kNoRow for none.
    static constexpr std::uint8_t kNoRow = 0xFF;
    static const std::array<std::uint8_t, 256> kRowById;
    static constexpr std::array<std::uint8_t, 256> IndexDecoderTable();

    // The decoders of the table. Each is called only with a length its row accepts.
    void DecodeDateTime(std::string& text) const;
    void DecodeRawText(std::string& text) const;
    void DecodeCallingName(std::string& text) const;
    void DecodeNumberAbsence(std::string& text) const;
    void DecodeNameAbsence(std::string& text) const;
    void DecodeVisualIndicator(std::string& text) const;
    void DecodeCallType(std::string& text) const;
    void DecodeMessageCount(std::string& text) const;
    void DecodeForwardedCallType(std::string& text) const;
    void DecodeCallingUserType(std::string& text) const;
    void DecodeCallingNumberFormat(std::string& text) const;
    void DecodeFirstCalledNumberFormat(std::string& text) const;
    void DecodeComplementaryNumberFormat(std::string& text) const;
    void DecodeRedirectingNumberFormat(std::string& text) const;
    void DecodeSilentParam(std::string& text) const;

    // The body shared by the four number-format decoders: the format octet, field by field,
    // appended to text.
    void AppendNumberFormat(std::string& text) const;
    // The heading "Формат ... абонента:" over AppendNumberFormat's text.
    void WriteNumberFormat(std::string& text, std::string_view firstWord,
                           std::string_view secondWord) const;

    // The two error texts: a length the decoder does not take, a value outside its table.
    void WriteWrongLength(std::string& text) const;
    void WriteInvalidValue(std::string& text) const;
    void WriteParamError(std::string& text, std::string_view fault, unsigned shown,
                         std::uint8_t dumped) const;
    // The text a value table lists for the value, or the invalid-value text when it lists none.
    void WriteListedValue(std::string& text, std::optional<std::string_view> listed) const;

    const std::uint8_t* m_param;
    const CClock& m_clock;
};
