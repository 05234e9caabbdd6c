#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QFile;

namespace DudizezAzevoz {

enum TSeekOrigin : int32_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// The one byte-stream interface of the system. Read and Write may move fewer
// bytes than asked; ReadBuffer and WriteBuffer insist on all of them.
class TStream {
 public:
  // New independent stream reading the same data from position 0; by default a broken invariant.
  virtual std::unique_ptr<TStream> CreateReadOnlyDuplicate();
  // Appends the rest of source at this stream's position, in 64 KiB blocks.
  virtual void CopyFrom(TStream& source);
  virtual ~TStream();
  virtual int64_t Read(void* buffer, uint64_t count) = 0;
  virtual int64_t Write(const void* buffer, uint64_t count) = 0;
  // Throws "Seek() unsupported" unless a stream kind can seek.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin);
  // Seek-based by default; a failing seek becomes StreamNoSizeError.
  virtual int64_t GetSize();

  // Throws "Stream Read Error" when the data ends first.
  void ReadBuffer(void* buffer, uint64_t count);
  // Throws "Stream Write Error" when the stream refuses bytes.
  void WriteBuffer(const void* buffer, uint64_t count);
  void WriteString(std::string_view text);
  void SetPosition(int64_t position);
  int64_t Position() { return Seek(0, soCurrent); }
};

// New position for a seek inside [0, size]; anything else throws "invalid seek".
int64_t ComputeSeekPosition(int64_t offset, TSeekOrigin origin, int64_t position, int64_t size);

// A stream over an in-memory container. Writing below the end first cuts the
// data at the position, so a write replaces the whole tail.
template <typename Container>
class TBufferStream : public TStream {
 public:
  TBufferStream() = default;
  explicit TBufferStream(Container data) : FData(std::move(data)) {}

  int64_t Read(void* buffer, uint64_t count) override;
  int64_t Write(const void* buffer, uint64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  const Container& Data() const { return FData; }
  // Moves the data out; the stream is left empty at position 0.
  Container TakeData();

 private:
  Container FData;
  uint64_t FPosition = 0;
};

extern template class TBufferStream<std::string>;
extern template class TBufferStream<std::vector<uint8_t>>;

class TStringStream : public TBufferStream<std::string> {
 public:
  using TBufferStream::TBufferStream;
};

class TMemoryStream : public TBufferStream<std::vector<uint8_t>> {
 public:
  using TBufferStream::TBufferStream;
};

// Forwards every operation to another stream, which it does not own.
class TStreamPointerStream : public TStream {
 public:
  explicit TStreamPointerStream(TStream* target) : FTarget(target) {}
  void CopyFrom(TStream& source) override;
  int64_t Read(void* buffer, uint64_t count) override;
  int64_t Write(const void* buffer, uint64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override;

  TStream* Target() const { return FTarget; }

 private:
  TStream* FTarget;
};

// A stream whose regions can be memory-mapped.
class IMappableStream {
 public:
  // Maps length bytes at offset and returns the owner of the view, which
  // keeps it valid while held. Not an error when impossible (a region past
  // the end of the file, a failed mapping): returns no owner and a null
  // address, and the caller reads the data instead.
  virtual std::shared_ptr<QFile> MapRegion(int64_t offset, int64_t length, uint8_t*& address) = 0;
  virtual ~IMappableStream();
};

// The rest of the stream as text; a TStringStream at position 0 gives up its data without a copy.
std::string StreamToString(TStream& stream);

}  // namespace DudizezAzevoz
