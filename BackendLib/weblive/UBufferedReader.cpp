/*
 * Serves lines, delimiter-bounded blocks and plain reads from one buffer, so a caller can switch
 * between them without losing bytes. The unread bytes are the FBufCount ones starting at FBufPos;
 * consuming some moves the position up and the count down by the same amount. ReadLine refills
 * once the buffer is empty, ReadUntil as soon as fewer bytes than a delimiter are left.
 */
#include "weblive/UBufferedReader.h"

#include "UAssert.h"
#include "lu/exception.h"

#include <algorithm>
#include <cstring>

namespace DudizezAzevoz {

TBufferedReader::TBufferedReader(std::unique_ptr<TStream> stream)
    : FStream(std::move(stream)), FBuffer(std::make_unique<uint8_t[]>(BufferSize)) {}

TBufferedReader::~TBufferedReader() = default;

std::string TBufferedReader::ReadLine() {
  std::string line;
  for (;;) {
    if (FBufCount == 0 && !Fill()) throw lu::exception("EOF before EOL: ");
    const auto* begin = reinterpret_cast<const char*>(FBuffer.get() + FBufPos);
    const auto* end = begin + FBufCount;
    const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', static_cast<size_t>(FBufCount)));
    // A LF preceded by a CR ends the line; the CR may sit at the end of the text gathered so far.
    while (lf != nullptr) {
      // With "ab\r" gathered earlier and "\ncd" now buffered, lf equals begin, so the CR is found
      // at the end of line; nothing is appended, the CR is popped and "ab" returned.
      const bool crBefore = lf > begin ? lf[-1] == '\r' : (!line.empty() && line.back() == '\r');
      if (crBefore) {
        line.append(begin, lf);
        line.pop_back();
        const int64_t used = lf + 1 - begin;
        FBufPos += used;
        FBufCount -= used;
        return line;
      }
      lf = static_cast<const char*>(std::memchr(lf + 1, '\n', static_cast<size_t>(end - lf - 1)));
    }
    line.append(begin, end);
    FBufPos += FBufCount;
    FBufCount = 0;
  }
}

bool TBufferedReader::Fill() {
  // Without the move, a delimiter begun near the buffer's end would have no room for its remaining
  // bytes.
  if (FBufPos > 0) {
    std::memmove(FBuffer.get(), FBuffer.get() + FBufPos, static_cast<size_t>(FBufCount));
    FBufPos = 0;
  }
  const int64_t got =
      std::max<int64_t>(0, FStream->Read(FBuffer.get() + FBufCount, static_cast<uint64_t>(BufferSize - FBufCount)));
  FBufCount += got;
  return got > 0;
}

int64_t TBufferedReader::ReadUntil(void* buffer, uint64_t count, std::string_view delimiter, bool& atDelimiter) {
  atDelimiter = false;
  const auto size = static_cast<int64_t>(delimiter.size());
  LU_ASSERT(size > 0 && size <= BufferSize);
  // One read may bring less than asked, so this repeats until a whole delimiter could be present
  // or nothing more comes.
  while (FBufCount < size && Fill()) {
  }
  const std::string_view data(reinterpret_cast<const char*>(FBuffer.get() + FBufPos), static_cast<size_t>(FBufCount));
  const size_t at = data.find(delimiter);
  if (at == 0) {
    FBufPos += size;
    FBufCount -= size;
    atDelimiter = true;
    return 0;
  }
  // Without a match the last size - 1 bytes may still begin one; at the end of the data they cannot.
  int64_t n = at != std::string_view::npos ? static_cast<int64_t>(at)
              : FBufCount >= size          ? FBufCount - (size - 1)
                                           : FBufCount;
  // A 4-byte delimiter and 10 buffered bytes without a match give 7 here, keeping 3 for the next
  // call.
  n = std::min<int64_t>(n, static_cast<int64_t>(std::min<uint64_t>(count, static_cast<uint64_t>(BufferSize))));
  std::memcpy(buffer, FBuffer.get() + FBufPos, static_cast<size_t>(n));
  FBufPos += n;
  FBufCount -= n;
  return n;
}

int64_t TBufferedReader::Read(void* buffer, uint64_t count) {
  // Once the buffer is drained, reads go straight to the stream; a call never mixes both sources,
  // so it may return less than count before the end.
  if (FBufCount == 0) return FStream->Read(buffer, count);
  const int64_t k = static_cast<int64_t>(std::min<uint64_t>(static_cast<uint64_t>(FBufCount), count));
  std::memcpy(buffer, FBuffer.get() + FBufPos, static_cast<size_t>(k));
  FBufCount -= k;
  FBufPos += k;
  return k;
}

int64_t TBufferedReader::Write(const void*, uint64_t) { throw lu::exception("read-only stream"); }

int64_t TBufferedReader::Seek(int64_t, TSeekOrigin) { throw lu::exception("no seeking"); }

}  // namespace DudizezAzevoz
