#include "calls/CRecordStorage.h"

#include <sys/mman.h>

void* AllocateRecordBlock(std::size_t bytes) {
    if (bytes < RECORD_BLOCK_MAPPED) {
        return ::operator new(bytes);
    }
    void* block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        throw std::bad_alloc();
    }
#ifdef MADV_HUGEPAGE
    ::madvise(block, bytes, MADV_HUGEPAGE); // only a hint: without huge pages nothing changes
#endif
    return block;
}

void FreeRecordBlock(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) {
        return;
    }
    if (bytes < RECORD_BLOCK_MAPPED) {
        ::operator delete(block);
        return;
    }
    ::munmap(block, bytes);
}
