// The program's operator new and delete: large blocks from the process's released blocks.
// Apart from the blocks themselves, so that a program replacing the operators again (to count
// its allocations) can still call the same work.
#include "storage/arrays/UReleasedBlocks.h"

#include <new>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

using DudizezAzevoz::AllocateBlock;
using DudizezAzevoz::AllocateBlockOrNull;
using DudizezAzevoz::ReleaseBlock;

void* operator new(std::size_t bytes) { return AllocateBlock(bytes); }
void* operator new[](std::size_t bytes) { return AllocateBlock(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return AllocateBlockOrNull(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return AllocateBlockOrNull(bytes); }
void operator delete(void* block) noexcept { ReleaseBlock(block); }
void operator delete[](void* block) noexcept { ReleaseBlock(block); }
void operator delete(void* block, std::size_t) noexcept { ReleaseBlock(block); }
void operator delete[](void* block, std::size_t) noexcept { ReleaseBlock(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { ReleaseBlock(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { ReleaseBlock(block); }

#endif
