/*
 * Converts 32-bit numbers to and from four bytes by shifting, which gives the same result on
 * machines of either byte order, and reads counted bytes in growing steps.
 */
#include "storage/streams/UStreamBytes.h"

#include <algorithm>

namespace DudizezAzevoz {

void WriteInt32LE(TStream& stream, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  stream.WriteBuffer(bytes, 4);
}

int32_t ReadInt32LE(TStream& stream) {
  uint8_t b[4];
  stream.ReadBuffer(b, 4);
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

void ReadBytesGrowing(TStream& stream, uint64_t count, std::string& out) {
  out.clear();
  uint64_t done = 0;
  while (done < count) {
    // A step at most doubles what has arrived, from 64 KiB up: a count of 200000 is read as 65536,
    // 65536 and 68928 bytes.
    const uint64_t chunk = std::min<uint64_t>(count - done, std::max<uint64_t>(65536, done));
    out.resize(done + chunk);
    stream.ReadBuffer(out.data() + done, chunk);
    done += chunk;
  }
}

}  // namespace DudizezAzevoz
