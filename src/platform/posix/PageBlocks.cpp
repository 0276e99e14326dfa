#include "platform/PageBlocks.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::uintptr_t kHugePage = 2u << 20;

} // namespace

void* AllocatePageBlock(std::size_t bytes) {
    // A block of a huge page or more starts on a huge page's boundary, so that all of it can
    // have them: a huge page more is mapped and what lies outside the aligned block given back.
    const bool align = bytes >= kHugePage && bytes <= SIZE_MAX - kHugePage;
    const std::size_t mapped = align ? bytes + kHugePage : bytes;
    void* map = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        throw std::bad_alloc();
    }
    auto* block = static_cast<unsigned char*>(map);
    if (align) {
        const auto start = reinterpret_cast<std::uintptr_t>(map);
        const std::size_t head = (kHugePage - start % kHugePage) % kHugePage;
        if (head > 0) {
            ::munmap(map, head);
        }
        // The tail from the page after the block's last byte.
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t used = (bytes + page - 1) / page * page;
        ::munmap(block + head + used, mapped - head - used);
        block += head;
    }
#ifdef MADV_HUGEPAGE
    ::madvise(block, bytes, MADV_HUGEPAGE); // only a hint: without huge pages nothing changes
#endif
    return block;
}

void FreePageBlock(void* block, std::size_t bytes) noexcept {
    if (block != nullptr) {
        ::munmap(block, bytes);
    }
}
