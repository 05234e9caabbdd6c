#pragma once

#include <cstddef>
#include <cstdint>

namespace DudizezAzevoz {

// The Adler-32 checksum of zlib streams, continued from adler over size bytes: the same value
// as zlib's adler32_z, computed 32 bytes a step where the processor has AVX2, since a reader
// of large data files takes it over every inflated byte.
uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size);

}  // namespace DudizezAzevoz
