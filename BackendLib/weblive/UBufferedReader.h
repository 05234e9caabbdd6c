#pragma once

#include "UStreams.h"

#include <cstdint>
#include <memory>
#include <string>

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

  int64_t Read(void* buffer, uint64_t count) override;
  int64_t Write(const void* buffer, uint64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

 private:
  bool Fill();

  std::unique_ptr<TStream> FStream;
  std::unique_ptr<uint8_t[]> FBuffer;
  int64_t FBufCount = 0;
  int64_t FBufPos = 0;
};

}  // namespace DudizezAzevoz
