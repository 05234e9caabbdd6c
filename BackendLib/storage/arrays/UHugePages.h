#pragma once

#include <cstddef>

namespace DudizezAzevoz {

// Asks for huge pages over the whole 2 MB pages of a block that will be filled completely:
// one fault then maps 2 MB instead of 4 KB, and the address translation cache covers more.
// Pages never touched still cost nothing. Advice only: where the system has none, nothing changes.
void AdviseHugePages(void* block, size_t bytes);

}  // namespace DudizezAzevoz
