#include "storage/arrays/UHugePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace DudizezAzevoz {

void AdviseHugePages(void* block, size_t bytes) {
  constexpr uintptr_t HugePage = uintptr_t{2} << 20;
  const auto start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t begin = (start + HugePage - 1) & ~(HugePage - 1);
  const uintptr_t end = (start + bytes) & ~(HugePage - 1);
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace DudizezAzevoz
