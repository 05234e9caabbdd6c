#pragma once

#include "UStreams.h"

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

// Little-endian 32-bit numbers of the binary formats; a short read is "Stream Read Error".
void WriteInt32LE(TStream& stream, uint32_t value);
int32_t ReadInt32LE(TStream& stream);

// Reads exactly count bytes into out, growing it only as the bytes arrive, so
// that a damaged length read from a file cannot make us allocate far more than
// the input holds. A short stream is "Stream Read Error".
void ReadBytesGrowing(TStream& stream, uint64_t count, std::string& out);

}  // namespace DudizezAzevoz
