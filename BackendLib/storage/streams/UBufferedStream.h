#pragma once

#include "UStreams.h"

#include <cstdint>
#include <memory>
#include <string>

namespace DudizezAzevoz {

// Buffer size of both wrappers; requests above StreamBufferSize - 1 bytes bypass the buffer.
inline constexpr int64_t StreamBufferSize = 32768;

// Puts a 32 KiB read buffer in front of a stream it owns. Seeks that stay inside
// the buffered bytes do not touch the wrapped stream.
class TBufferedStreamReader : public TStream {
 public:
  explicit TBufferedStreamReader(std::unique_ptr<TStream> stream);
  ~TBufferedStreamReader() override;

  int64_t Read(void* buffer, uint64_t count) override;
  // A programming error: reports "Write() on read stream".
  int64_t Write(const void* buffer, uint64_t count) override;
  // An origin outside the three throws "TBufferedStreamReader - Invalid seek".
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override;

  TStream& Wrapped() { return *FStream; }

 protected:
  std::unique_ptr<TStream> FStream;
  std::unique_ptr<uint8_t[]> FBuffer;
  int64_t FBufCount = 0;
  int64_t FBufPos = 0;
};

// Reads text lines; a carriage return, a line feed or both end a line.
class TLineStreamReader : public TBufferedStreamReader {
 public:
  using TBufferedStreamReader::TBufferedStreamReader;

  // The next non-empty line ending in one line feed (a last line without an
  // ending comes back as it is); the empty text at the end of the data.
  std::string ReadLine();
};

// Puts a 32 KiB write buffer in front of a stream it owns.
// Once a write to the wrapped stream has failed the writer refuses all further
// output ("Stream Write Error"), so a gap in the data can never be followed by
// more data that would make the result look whole.
class TBufferedStreamWriter : public TStream {
 public:
  explicit TBufferedStreamWriter(std::unique_ptr<TStream> stream);
  // Writes out what is left. A failure here cannot reach the caller; it is
  // logged. Code that must know the data arrived calls Flush first.
  ~TBufferedStreamWriter() override;

  // A programming error: reports "Read() on Write stream".
  int64_t Read(void* buffer, uint64_t count) override;
  int64_t Write(const void* buffer, uint64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // The wrapped stream's size; bytes still in the buffer are not counted.
  int64_t GetSize() override;
  void CopyFrom(TStream& source) override;

  // Writes out the buffer; throws when the wrapped stream refuses it.
  void Flush();

 private:
  void CheckUsable() const;

  std::unique_ptr<TStream> FStream;
  std::unique_ptr<uint8_t[]> FBuffer;
  int32_t FCount = 0;
  bool FFailed = false;
};

// Inflates a complete zlib stream held in memory. expectedSize (0 when unknown)
// sizes the first output buffer; the result grows as needed. Corrupt or
// truncated data throws "ZLIBCHECK".
std::string ZlibUncompress(std::string data, uint64_t expectedSize);

}  // namespace DudizezAzevoz
