#pragma once

#include "UStreams.h"
#include "storage/arrays/UMemoryMappedFile.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace DudizezAzevoz {

// An in-memory stream that is written first and read afterwards. Bytes are kept
// in chunks; whole buffers owned elsewhere are appended by reference. The first
// Seek that changes the position switches it to read mode for good.
class TChunkedMemoryStream : public TStream {
 public:
  TChunkedMemoryStream();
  // Shares the closed chunks; the open write chunk is copied, so later writes to
  // either stream do not show in the other.
  TChunkedMemoryStream(const TChunkedMemoryStream& other);
  TChunkedMemoryStream& operator=(const TChunkedMemoryStream&) = delete;

  std::unique_ptr<TStream> CreateReadOnlyDuplicate() override;
  // A chunked source in read mode is shared whole; a mappable source is mapped
  // from its position to its end; anything else is copied in 64 KiB blocks.
  void CopyFrom(TStream& source) override;
  ~TChunkedMemoryStream() override;
  // Never spans two chunks; throws in write mode.
  int64_t Read(void* buffer, uint64_t count) override;
  int64_t Write(const void* buffer, uint64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override;
  // Appends a buffer as one chunk, sharing its owner.
  virtual void WriteBuffer(TSharedBuffer buffer);
  using TStream::WriteBuffer;

  bool IsWriteMode() const { return static_cast<bool>(FWriteChunk); }
  const std::vector<TSharedBuffer>& Chunks() const { return FData; }

 private:
  void CloseWriteChunk(bool keepWriting);

  std::vector<TSharedBuffer> FData;
  std::shared_ptr<std::vector<uint8_t>> FWriteChunk;
  uint64_t FTotalSize = 0;
  uint64_t FPosition = 0;
  uint64_t FChunkIndex = 0;
  uint64_t FChunkOffset = 0;
};

// Maps whole chunks of a chunked stream and writes arrays into it by reference.
class TChunkedMapper : public IMappedStream {
 public:
  TChunkedMapper(int64_t position, TChunkedMemoryStream* stream) : IMappedStream(position), FStream(stream) {}

  int32_t AlignPadding() override { return 255; }
  // The chunk that starts exactly at the position and has exactly size bytes;
  // size 0 or a region past the end throws "Invalid mmap position.".
  TSharedBuffer Map(uint64_t size) override;
  void WriteShared(const TSharedBuffer& buffer) override;

 private:
  TChunkedMemoryStream* FStream;
};

}  // namespace DudizezAzevoz
