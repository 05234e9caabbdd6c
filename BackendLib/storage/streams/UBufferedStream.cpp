/*
 * Puts a memory buffer in front of another stream, one class for reading, with line reading on
 * top, and one for writing, and inflates zlib data held in memory. The reader fills its buffer
 * from the inner stream and hands out pieces, so the inner position lies ahead of the caller's by
 * the unread bytes, and Seek has to allow for that. The writer collects bytes and passes them on
 * when more no longer fit, before a large write, a seek or a copy, and at destruction. Once
 * passing on has failed, it refuses further writes. ZlibUncompress shares no state with the
 * streams.
 */
#include "storage/streams/UBufferedStream.h"

#include "UAssert.h"
#include "lu/exception.h"
#include "log/ULogging.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace DudizezAzevoz {

namespace {

constexpr uint64_t DirectRequest = StreamBufferSize - 1;  // larger requests bypass the buffer

// A failure that a destructor cannot pass on still has to be seen.
void ReportLostFailure(const char* what, const std::exception& e) {
  Log(std::string("Error: ") + what + ": " + e.what());
}

}  // namespace

TBufferedStreamReader::TBufferedStreamReader(std::unique_ptr<TStream> stream)
    : FStream(std::move(stream)), FBuffer(new uint8_t[StreamBufferSize]) {}

TBufferedStreamReader::~TBufferedStreamReader() = default;

// May return less than asked: with 10 bytes left in the buffer, a request for 100 gets 10, and the
// caller has to ask again. Only an empty buffer is refilled.
int64_t TBufferedStreamReader::Read(void* buffer, uint64_t count) {
  if (FBufPos == FBufCount) {
    FBufPos = 0;
    FBufCount = 0;  // also before a direct read: the old bytes would no longer lie just before the position
    if (count > DirectRequest) return FStream->Read(buffer, count);
    const int64_t n = FStream->Read(FBuffer.get(), StreamBufferSize);
    // A count outside this range would make FBufCount point outside the buffer.
    if (n < 0 || n > StreamBufferSize) throw lu::exception("Stream Read Error");
    FBufCount = n;
  }
  // The request is limited while still unsigned, so a huge count cannot turn negative in the cast.
  const int64_t k =
      std::min<int64_t>(static_cast<int64_t>(std::min<uint64_t>(count, StreamBufferSize)), FBufCount - FBufPos);
  if (k > 0) std::memcpy(buffer, FBuffer.get() + FBufPos, static_cast<size_t>(k));
  FBufPos += k;
  return k;
}

int64_t TBufferedStreamReader::Write(const void*, uint64_t) { LU_ASSERT_AT(false, 67, "Write() on read stream"); }

int64_t TBufferedStreamReader::Seek(int64_t offset, TSeekOrigin origin) {
  // The inner stream stands at the end of the buffered bytes. With p = 1000 and FBufCount = 100
  // the buffer starts at 900, and FBufPos = 30 means that the caller is at 930.
  const int64_t p = FStream->Seek(0, soCurrent);
  const int64_t bufferStart = p - FBufCount;
  int64_t target = 0;
  switch (origin) {
    case soCurrent: {
      const int64_t t = FBufPos + offset;
      // The end itself is allowed: the position is valid, and the next Read refills the buffer.
      // Moves within the buffer cost no inner seek.
      if (t >= 0 && t <= FBufCount) {
        FBufPos = t;
        return bufferStart + t;
      }
      target = bufferStart + t;
      break;
    }
    case soBeginning:
      if (bufferStart <= offset && offset <= p) {
        FBufPos = offset - bufferStart;
        return offset;
      }
      target = offset;
      break;
    case soEnd:
      target = GetSize() + offset;
      break;
    default:
      throw lu::exception("TBufferedStreamReader - Invalid seek");
  }
  // The buffer must be dropped, because its bytes no longer lie just before the inner position.
  // Each case above has made target absolute, hence soBeginning.
  FBufCount = 0;
  FBufPos = 0;
  return FStream->Seek(target, soBeginning);
}

int64_t TBufferedStreamReader::GetSize() { return FStream->GetSize(); }

// Returns the next line that is not blank, ended by '\n' whether the stream has '\r', '\n' or
// both. For "a\r\nb" the first call gives "a\n"; the second meets the leftover '\n', drops it as a
// blank line and gives "b". A last line without a break comes back as it is, and an empty result
// means the end.
std::string TLineStreamReader::ReadLine() {
  std::string result;
  while (result.empty() || result.back() != '\n') {
    const uint8_t* begin = FBuffer.get() + FBufPos;
    const uint8_t* end = FBuffer.get() + FBufCount;
    if (begin < end) {
      const uint8_t* stop = std::find_if(begin, end, [](uint8_t c) { return c == '\r' || c == '\n'; });
      const int64_t take = (stop == end ? end : stop + 1) - begin;
      const size_t old = result.size();
      result.resize(old + static_cast<size_t>(take));
      // The scan only looked ahead; this consumes exactly the scanned bytes and moves FBufPos.
      ReadBuffer(result.data() + old, static_cast<uint64_t>(take));
    } else {
      char c = 0;
      // Reading a single byte makes Read refill the empty buffer, so the next round can scan
      // again.
      if (Read(&c, 1) == 0) break;
      result.push_back(c);
    }
    if (result.back() == '\r') result.back() = '\n';
    if (result == "\n") result.clear();
  }
  return result;
}

TBufferedStreamWriter::TBufferedStreamWriter(std::unique_ptr<TStream> stream)
    : FStream(std::move(stream)), FBuffer(new uint8_t[StreamBufferSize]) {}

TBufferedStreamWriter::~TBufferedStreamWriter() {
  // A destructor must not throw, so a failure here is only logged. Callers that need to know
  // whether all data arrived have to call Flush before.
  if (FCount > 0 && !FFailed) {
    try {
      Flush();
    } catch (const std::exception& e) {
      ReportLostFailure("buffered data could not be written", e);
    }
  }
}

int64_t TBufferedStreamWriter::Read(void*, uint64_t) { LU_ASSERT_AT(false, 111, "Read() on Write stream"); }

void TBufferedStreamWriter::CheckUsable() const {
  if (FFailed) throw lu::exception("Stream Write Error");
}

void TBufferedStreamWriter::Flush() {
  CheckUsable();
  if (FCount == 0) return;
  try {
    FStream->WriteBuffer(FBuffer.get(), static_cast<uint64_t>(FCount));
  } catch (...) {
    // How much arrived is unknown, and a retry could write bytes twice, so the writer stays
    // unusable from here on.
    FFailed = true;
    throw;
  }
  FCount = 0;
}

int64_t TBufferedStreamWriter::Write(const void* buffer, uint64_t count) {
  CheckUsable();
  if (count > DirectRequest) {
    // The buffered bytes come earlier in the stream and must go out before the direct write.
    Flush();
    try {
      return FStream->Write(buffer, count);
    } catch (...) {
      FFailed = true;
      throw;
    }
  }
  const auto n = static_cast<int64_t>(count);
  // Fills the buffer first: with room for 10 and 30 bytes to write, 10 go in, the buffer is
  // flushed, and the other 20 start the next one. An exactly full buffer waits for the next call.
  const int64_t m = std::min<int64_t>(StreamBufferSize - FCount, n);
  std::memcpy(FBuffer.get() + FCount, buffer, static_cast<size_t>(m));
  FCount += static_cast<int32_t>(m);
  if (m == n) return n;
  // The rest fits into the emptied buffer, because requests of StreamBufferSize or more took the
  // direct path.
  const int32_t rest = static_cast<int32_t>(n - m);
  Flush();
  std::memcpy(FBuffer.get(), static_cast<const uint8_t*>(buffer) + m, static_cast<size_t>(rest));
  FCount = rest;
  LU_ASSERT_AT(FCount < StreamBufferSize, 137, "");
  return n;
}

int64_t TBufferedStreamWriter::Seek(int64_t offset, TSeekOrigin origin) {
  // The buffered bytes belong at the old position and must be written before it changes.
  Flush();
  return FStream->Seek(offset, origin);
}

int64_t TBufferedStreamWriter::GetSize() { return FStream->GetSize(); }

void TBufferedStreamWriter::CopyFrom(TStream& source) {
  Flush();
  try {
    FStream->CopyFrom(source);
  } catch (...) {
    FFailed = true;
    throw;
  }
}

namespace {

[[noreturn]] void ThrowZlibCheck() { throw lu::exception("ZLIBCHECK"); }

// Deflate never expands beyond this ratio, so a larger expected size can only come from damaged data.
constexpr uint64_t MaxInflateRatio = 1032;

}  // namespace

std::string ZlibUncompress(std::string data, uint64_t expectedSize) {
  // Rounds the input size up to a multiple of 256, so 1000 becomes 1024. It is the first guess
  // when expectedSize is 0, meaning unknown, and the amount by which the output grows.
  const uint64_t step = (data.size() + 255) / 256 * 256;
  uint64_t size = expectedSize == 0 ? step : expectedSize;
  // Bounds the allocation: 10 bytes of input allow at most 10 * 1032 + 256 = 10576, whatever size
  // was announced.
  size = std::min<uint64_t>(size, data.size() * MaxInflateRatio + 256);
  std::string output(size, '-');

  z_stream z{};
  z.next_in = reinterpret_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  // The version check is made against the zlib this program runs with, not a fixed version text.
  if (inflateInit(&z) < 0) ThrowZlibCheck();
  uint64_t produced = 0;
  try {
    for (;;) {
      // Set anew in each round, since growing the string may move its memory.
      z.next_out = reinterpret_cast<Bytef*>(output.data() + produced);
      z.avail_out = static_cast<uInt>(output.size() - produced);
      const uInt before = z.avail_out;
      const int rc = inflate(&z, Z_FINISH);
      produced += before - z.avail_out;
      if (rc == Z_STREAM_END) break;
      // With no output space left, the buffer was too small and is enlarged. The same code with
      // space left means that the input ended early, which is an error.
      if (rc == Z_BUF_ERROR && z.avail_out == 0) {
        output.resize(output.size() + std::max<uint64_t>(step, 256), '\0');
        continue;
      }
      ThrowZlibCheck();
    }
  } catch (...) {
    inflateEnd(&z);  // the failure already under way wins over one of ending
    throw;
  }
  if (inflateEnd(&z) != Z_OK) ThrowZlibCheck();
  // Cuts off the filler behind the bytes really produced.
  output.resize(produced);
  return output;
}

}  // namespace DudizezAzevoz
