// The decoder's result: the decoded parameters in message order. One instance exists in the
// process; DecodeClipMessage empties and refills it on every call, so a caller reads what it
// needs (and copies the texts it keeps) before it decodes again. Emptying keeps the entries'
// storage, so that decoding message after message allocates nothing once the list has grown.
#pragma once

#include "decoder/CClipField.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

class CClipFieldArray {
public:
    using const_iterator = std::vector<CClipField>::const_iterator;

    std::size_t GetSize() const { return m_size; }
    bool IsEmpty() const { return m_size == 0; }
    const CClipField& operator[](std::size_t index) const {
        if (index >= m_size) {
            throw std::out_of_range("decoded field index out of range");
        }
        return m_fields[index];
    }
    const_iterator begin() const { return m_fields.begin(); }
    const_iterator end() const { return m_fields.begin() + static_cast<std::ptrdiff_t>(m_size); }

    // True for the outcome that callers take as a failed decode: exactly one entry, id 0xFF.
    bool IsFailedDecode() const { return m_size == 1 && m_fields[0].id == 0xFF; }

    void Add(std::uint8_t id, std::string text) { AddEntry(id) = std::move(text); }
    // Adds an entry with the identifier and returns its text for the caller to fill; the text
    // holds whatever an earlier decode left in it.
    std::string& AddEntry(std::uint8_t id) {
        if (m_size == m_fields.size()) {
            m_fields.emplace_back();
        }
        CClipField& field = m_fields[m_size++];
        field.id = id;
        return field.text;
    }

    // Empties the list; the entries' storage is kept for the next decode.
    void Clear() { m_size = 0; }
    // Releases every entry and its storage.
    void RemoveAll() {
        m_fields.clear();
        m_fields.shrink_to_fit();
        m_size = 0;
    }

private:
    std::vector<CClipField> m_fields; // the first m_size are the list; the rest spare storage
    std::size_t m_size = 0;
};
