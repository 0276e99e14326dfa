#include "platform/PageBlocks.h"

#include <windows.h>

#include <new>

// Committed pages straight from VirtualAlloc, zero as the system hands them out.

void* AllocatePageBlock(std::size_t bytes) {
    void* block = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void FreePageBlock(void* block, std::size_t) noexcept {
    if (block != nullptr) {
        ::VirtualFree(block, 0, MEM_RELEASE);
    }
}
