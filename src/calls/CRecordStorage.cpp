/*
 * Size alone decides where a block comes from and goes back to, so it must be freed with the byte
 * count it was allocated with.
 */
#include "calls/CRecordStorage.h"

#include "platform/PageBlocks.h"

void* AllocateRecordBlock(std::size_t bytes) {
    if (bytes < RECORD_BLOCK_MAPPED) {
        return ::operator new(bytes);
    }
    return AllocatePageBlock(bytes);
}

void FreeRecordBlock(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) {
        return;
    }
    if (bytes < RECORD_BLOCK_MAPPED) {
        ::operator delete(block);
        return;
    }
    FreePageBlock(block, bytes);
}
