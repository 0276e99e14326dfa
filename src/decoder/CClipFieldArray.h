// The decoder's result: the decoded parameters in message order. One instance exists in the
// process; DecodeClipMessage empties and refills it on every call, so a caller reads what it
// needs (and copies the texts it keeps) before it decodes again.
#pragma once

#include "decoder/CClipField.h"

#include <cstddef>
#include <string>
#include <vector>

class CClipFieldArray {
public:
    std::size_t GetSize() const { return m_fields.size(); }
    bool IsEmpty() const { return m_fields.empty(); }
    const CClipField& operator[](std::size_t index) const { return m_fields.at(index); }
    std::vector<CClipField>::const_iterator begin() const { return m_fields.begin(); }
    std::vector<CClipField>::const_iterator end() const { return m_fields.end(); }

    // True for the outcome that callers take as a failed decode: exactly one entry, id 0xFF.
    bool IsFailedDecode() const { return m_fields.size() == 1 && m_fields[0].id == 0xFF; }

    void Add(std::uint8_t id, std::string text) { m_fields.push_back({id, std::move(text)}); }

    // Releases every entry and its storage.
    void RemoveAll() {
        m_fields.clear();
        m_fields.shrink_to_fit();
    }

private:
    std::vector<CClipField> m_fields;
};
