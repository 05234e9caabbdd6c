#include "storage/streams/UStdStreams.h"

#include "UAssert.h"
#include "lu/exception.h"

#include <algorithm>
#include <limits>

namespace DudizezAzevoz {

namespace {
std::streamsize ClampCount(uint64_t count) {
  return static_cast<std::streamsize>(std::min<uint64_t>(count, std::numeric_limits<std::streamsize>::max()));
}
}  // namespace

int64_t TStdStreamWriter::Read(void*, uint64_t) { throw lu::exception("Read not allowed."); }

int64_t TStdStreamWriter::Write(const void* buffer, uint64_t count) {
  FStream->write(static_cast<const char*>(buffer), ClampCount(count));
  // A stream in a fail state (not only a bad one) wrote nothing.
  if (FStream->fail()) throw lu::exception("Write failed.");
  return static_cast<int64_t>(ClampCount(count));
}

int64_t TStdStreamReader::Read(void* buffer, uint64_t len) {
  LU_ASSERT_AT(len > 0, 32, "");
  auto* out = static_cast<char*>(buffer);
  const std::streamsize n = ClampCount(len);
  std::streamsize r = FStream->readsome(out, n);
  while (r == 0) {
    if (FStream->eof()) return 0;
    // A fail state without end of input would make every further read a no-op: report it instead of spinning.
    if (FStream->bad() || FStream->fail()) throw lu::exception("Read failed.");
    FStream->read(out, 1);
    r = FStream->gcount();
    if (r > 0 && r < n) r += FStream->readsome(out + r, n - r);
  }
  return r;
}

int64_t TStdStreamReader::Write(const void*, uint64_t) { throw lu::exception("Write not allowed."); }

}  // namespace DudizezAzevoz
