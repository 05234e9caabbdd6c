// operator new and delete straight onto mimalloc, for the allocator variants of the benchmarks.
#include <mimalloc-new-delete.h>
