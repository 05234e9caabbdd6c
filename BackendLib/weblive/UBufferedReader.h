#pragma once

#include "UStreams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

// Reads requests line by line through an 8 KiB buffer in front of a stream it
// owns; bytes read ahead of a line are delivered by Read before anything new.
class TBufferedReader : public TStream {
 public:
  static constexpr int64_t BufferSize = 8192;

  explicit TBufferedReader(std::unique_ptr<TStream> stream);
  ~TBufferedReader() override;

  // The next line without its CR LF (a lone CR stays in the line); lines may be
  // longer than the buffer. Throws "EOF before EOL: " when the data ends first.
  std::string ReadLine();
  // Up to count bytes that stand before the next delimiter, which must fit into the buffer.
  // Returns 0 with atDelimiter set once the delimiter is next, consuming it; 0 without the flag
  // at the end of the data, after the bytes that cannot start a delimiter any more.
  int64_t ReadUntil(void* buffer, uint64_t count, std::string_view delimiter, bool& atDelimiter);

  int64_t Read(void* buffer, uint64_t count) override;
  int64_t Write(const void* buffer, uint64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

 private:
  // Moves the buffered bytes to the front and reads behind them; false when nothing came.
  bool Fill();

  std::unique_ptr<TStream> FStream;
  std::unique_ptr<uint8_t[]> FBuffer;
  int64_t FBufCount = 0;
  int64_t FBufPos = 0;
};

}  // namespace DudizezAzevoz
