// Storage for the record array. A loaded log of a million calls needs over a hundred megabytes
// of records in one block; a block that large is mapped on its own and offered huge pages, so
// that it is not faulted in page by page while the log loads. Smaller blocks come from the
// ordinary heap.
#pragma once

#include <cstddef>
#include <new>

// Blocks from this size on are mapped on their own; smaller ones come from the heap, which
// keeps and reuses them well.
inline constexpr std::size_t RECORD_BLOCK_MAPPED = 32u << 20;

// Block functions behind CRecordStorage.
void* AllocateRecordBlock(std::size_t bytes);
void FreeRecordBlock(void* block, std::size_t bytes) noexcept;

template <class T> class CRecordStorage {
public:
    using value_type = T;

    CRecordStorage() = default;
    template <class U> CRecordStorage(const CRecordStorage<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(AllocateRecordBlock(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { FreeRecordBlock(p, n * sizeof(T)); }

    template <class U> bool operator==(const CRecordStorage<U>&) const noexcept { return true; }
};
