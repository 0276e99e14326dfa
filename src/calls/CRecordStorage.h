// Storage for the record array and the call list's rows. A loaded log of a million calls needs
// tens of megabytes in one block; a block of megabytes is mapped on its own and offered huge
// pages, so that it is not faulted in page by page while the log loads. Smaller blocks come from
// the ordinary heap.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

// Blocks from this size on, a huge page, are mapped on their own; smaller ones come from the
// heap, which keeps and reuses them well.
inline constexpr std::size_t RECORD_BLOCK_MAPPED = 2u << 20;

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

    // Bytes and plain entries made without a value are left as they are: a block that a log's
    // bytes are read into is not filled with zeros first.
    template <class U> void construct(U* p) {
        if constexpr (std::is_trivially_default_constructible_v<U>) {
            ::new (static_cast<void*>(p)) U;
        } else {
            ::new (static_cast<void*>(p)) U();
        }
    }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <class U> bool operator==(const CRecordStorage<U>&) const noexcept { return true; }
};
