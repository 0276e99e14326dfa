// The rows of the call list in one block with room kept at both ends: a row goes in at the top
// or at the bottom in constant time (amortised), the rows of a loaded log go in with one
// allocation, and a large block is given huge pages (the record storage), so that a list of a
// million calls is not faulted in page by page.
#pragma once

#include "calls/CRecordStorage.h"

#include <algorithm>
#include <cstddef>
#include <vector>

template <class T> class CListRows {
public:
    std::size_t size() const { return m_end - m_begin; }
    T& operator[](std::size_t i) { return m_block[m_begin + i]; }
    const T& operator[](std::size_t i) const { return m_block[m_begin + i]; }
    T* begin() { return m_block.data() + m_begin; }
    T* end() { return m_block.data() + m_end; }
    const T* begin() const { return m_block.data() + m_begin; }
    const T* end() const { return m_block.data() + m_end; }

    void push_front(const T& row) {
        if (m_begin == 0) {
            Grow(1, 0);
        }
        m_block[--m_begin] = row;
    }
    void push_back(const T& row) {
        if (m_end == m_block.size()) {
            Grow(0, 1);
        }
        m_block[m_end++] = row;
    }
    // Before the row at position.
    void insert(std::size_t position, const T& row) {
        push_back(row);
        std::rotate(begin() + position, end() - 1, end());
    }
    // Room for count rows at the top, so that putting them there moves nothing.
    void reserve_front(std::size_t count) {
        if (m_begin < count) {
            Grow(count, 0);
        }
    }
    // Removes every row and releases the block.
    void clear() {
        Block().swap(m_block);
        m_begin = m_end = 0;
    }

private:
    using Block = std::vector<T, CRecordStorage<T>>;

    // A new block with room for at least front rows above and back rows below the rows, and as
    // many again as there are rows at each end, which keeps growth amortised.
    void Grow(std::size_t front, std::size_t back) {
        const std::size_t n = size();
        const std::size_t spare = std::max<std::size_t>(n / 2, 8);
        const std::size_t above = std::max(front, spare);
        Block block(above + n + std::max(back, spare));
        std::copy(begin(), end(), block.begin() + static_cast<std::ptrdiff_t>(above));
        m_block.swap(block);
        m_begin = above;
        m_end = above + n;
    }

    Block m_block;
    std::size_t m_begin = 0; // the top row's place in the block
    std::size_t m_end = 0;   // one past the bottom row's
};
