// Large blocks of memory straight from the system's pages, for storage that would be faulted
// in page by page from the heap: the block is offered huge pages where the system has them.
#pragma once

#include <cstddef>

// A block of at least bytes, zero-filled, readable and writable; throws std::bad_alloc.
void* AllocatePageBlock(std::size_t bytes);

// Gives back a block from AllocatePageBlock; bytes as asked then. Nothing for a null block.
void FreePageBlock(void* block, std::size_t bytes) noexcept;
