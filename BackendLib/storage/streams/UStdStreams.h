#pragma once

#include "UStreams.h"

#include <cstdint>
#include <istream>
#include <ostream>

namespace DudizezAzevoz {

// Writes into a standard output stream it does not own; the owner flushes it.
class TStdStreamWriter : public TStream {
 public:
  explicit TStdStreamWriter(std::ostream* stream) : FStream(stream) {}
  int64_t Read(void* buffer, uint64_t count) override;
  // Throws "Write failed." when the stream is bad or in a fail state (nothing was written).
  int64_t Write(const void* buffer, uint64_t count) override;

 protected:
  std::ostream* FStream;
};

// Reads from a standard input stream it does not own. A read returns as soon as
// at least one byte is there and returns 0 only at the end of the input.
class TStdStreamReader : public TStream {
 public:
  explicit TStdStreamReader(std::istream* stream) : FStream(stream) {}
  // count 0 is a broken invariant; a broken stream throws "Read failed.".
  int64_t Read(void* buffer, uint64_t count) override;
  int64_t Write(const void* buffer, uint64_t count) override;

 private:
  std::istream* FStream;
};

}  // namespace DudizezAzevoz
