#include "storage/streams/UChunkedMemoryStream.h"

#include "UAssert.h"
#include "UExceptions.h"
#include "lu/exception.h"

#include <algorithm>
#include <cstring>

namespace DudizezAzevoz {

TChunkedMemoryStream::TChunkedMemoryStream() : FWriteChunk(std::make_shared<std::vector<uint8_t>>()) {}

TChunkedMemoryStream::TChunkedMemoryStream(const TChunkedMemoryStream& other)
    : FData(other.FData),
      FTotalSize(other.FTotalSize),
      FPosition(other.FPosition),
      FChunkIndex(other.FChunkIndex),
      FChunkOffset(other.FChunkOffset) {
  if (other.FWriteChunk) {
    if (!other.FWriteChunk->empty()) {
      auto copy = std::make_shared<const std::vector<uint8_t>>(*other.FWriteChunk);
      FData.push_back(TSharedBuffer{copy->data(), copy->size(), copy});
    }
    FWriteChunk = std::make_shared<std::vector<uint8_t>>();
  }
}

TChunkedMemoryStream::~TChunkedMemoryStream() = default;

void TChunkedMemoryStream::CloseWriteChunk(bool keepWriting) {
  LU_ASSERT_AT(FWriteChunk, 53, "Must be in write mode");
  if (!FWriteChunk->empty()) {
    std::shared_ptr<const std::vector<uint8_t>> chunk = std::move(FWriteChunk);
    FData.push_back(TSharedBuffer{chunk->data(), chunk->size(), chunk});
  }
  if (keepWriting) {
    FWriteChunk = std::make_shared<std::vector<uint8_t>>();
  } else {
    FWriteChunk.reset();
  }
}

std::unique_ptr<TStream> TChunkedMemoryStream::CreateReadOnlyDuplicate() {
  auto copy = std::make_unique<TChunkedMemoryStream>(*this);
  copy->Seek(0, soBeginning);
  return copy;
}

void TChunkedMemoryStream::CopyFrom(TStream& source) {
  if (!FWriteChunk) throw lu::exception("TChunkedMemoryStream::CopyFrom while already in read mode");
  if (auto* chunked = dynamic_cast<TChunkedMemoryStream*>(&source)) {
    if (chunked->FWriteChunk) {
      throw lu::exception("TChunkedMemoryStream::CopyFrom while source still in write mode");
    }
    CloseWriteChunk(true);
    FTotalSize += chunked->FTotalSize;
    FData.insert(FData.end(), chunked->FData.begin(), chunked->FData.end());
    return;
  }
  try {
    const int64_t size = source.GetSize();
    // Only the bytes from the source's position to its end exist to be mapped.
    const int64_t position = source.Position();
    if (size > position) {
      const uint64_t rest = static_cast<uint64_t>(size - position);
      if (const auto mapper = GetStreamMapper(source)) {
        TSharedBuffer buffer = mapper->Map(rest);
        if (buffer.owner) {
          CloseWriteChunk(true);
          FTotalSize += buffer.size;
          FData.push_back(std::move(buffer));
          return;
        }
      }
    }
  } catch (const StreamNoSizeError&) {
    // no size: copied below
  }
  constexpr uint64_t BlockSize = 65536;
  std::vector<uint8_t> block(BlockSize, 0);
  for (;;) {
    const int64_t n = source.Read(block.data(), BlockSize);
    if (n <= 0) break;
    const int64_t written = Write(block.data(), static_cast<uint64_t>(n));
    if (written <= 0 || written > n) throw lu::exception("Stream Write Error");
  }
}

int64_t TChunkedMemoryStream::Read(void* buffer, uint64_t count) {
  if (FWriteChunk) throw lu::exception("TChunkedMemoryStream::Read while still in write mode");
  if (FChunkIndex >= FData.size()) return 0;
  while (FChunkOffset >= FData[FChunkIndex].size) {
    if (FChunkIndex + 1 >= FData.size()) return 0;
    ++FChunkIndex;
    FChunkOffset = 0;
  }
  const TSharedBuffer& chunk = FData[FChunkIndex];
  const uint64_t k = std::min(count, chunk.size - FChunkOffset);
  std::memcpy(buffer, chunk.data + FChunkOffset, k);
  FChunkOffset += k;
  FPosition += k;
  return static_cast<int64_t>(k);
}

int64_t TChunkedMemoryStream::Write(const void* buffer, uint64_t count) {
  if (!FWriteChunk) throw lu::exception("TChunkedMemoryStream::Write while already in read mode");
  const auto* in = static_cast<const uint8_t*>(buffer);
  FWriteChunk->insert(FWriteChunk->end(), in, in + count);
  FTotalSize += count;
  return static_cast<int64_t>(count);
}

void TChunkedMemoryStream::WriteBuffer(TSharedBuffer buffer) {
  if (!FWriteChunk) throw lu::exception("TChunkedMemoryStream::WriteBuffer while already in read mode");
  CloseWriteChunk(true);
  FTotalSize += buffer.size;
  FData.push_back(std::move(buffer));
}

int64_t TChunkedMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (FWriteChunk) FPosition = FTotalSize;
  const uint64_t p = static_cast<uint64_t>(
      ComputeSeekPosition(offset, origin, static_cast<int64_t>(FPosition), static_cast<int64_t>(FTotalSize)));
  if (p == FPosition) return static_cast<int64_t>(p);
  if (FWriteChunk) {
    CloseWriteChunk(false);
    // The walk below starts from a consistent place: the end of the last chunk.
    FChunkIndex = FData.empty() ? 0 : FData.size() - 1;
    FChunkOffset = FData.empty() ? 0 : FData.back().size;
  }
  LU_ASSERT_REPORT(p == 0 || !FData.empty(), "SeekPos == 0 || !FData.empty()", 109, "");
  if (p == 0 || p < FData[0].size) {
    FChunkIndex = 0;
    FChunkOffset = p;
    FPosition = p;
    return static_cast<int64_t>(p);
  }
  const uint64_t last = FData.size() - 1;
  if (p == FTotalSize || FTotalSize - p <= FData[last].size) {
    FChunkIndex = last;
    FChunkOffset = FData[last].size - (FTotalSize - p);
    FPosition = p;
    return static_cast<int64_t>(p);
  }
  LU_ASSERT_REPORT(p < FTotalSize, "SeekPos < FTotalSize", 121, "");
  if (p < FPosition) {
    FPosition -= FChunkOffset;
    FChunkOffset = 0;
    while (FPosition > p) {
      --FChunkIndex;
      FPosition -= FData[FChunkIndex].size;
    }
  }
  while (FPosition < p) {
    const uint64_t left = FData[FChunkIndex].size - FChunkOffset;
    if (left == 0) {
      ++FChunkIndex;
      FChunkOffset = 0;
      continue;
    }
    const uint64_t step = std::min(left, p - FPosition);
    FChunkOffset += step;
    FPosition += step;
  }
  LU_ASSERT_REPORT(FPosition == p, "FPosition == SeekPos", 145, "");
  return static_cast<int64_t>(p);
}

int64_t TChunkedMemoryStream::GetSize() { return static_cast<int64_t>(FTotalSize); }

TSharedBuffer TChunkedMapper::Map(uint64_t size) {
  if (size == 0 || static_cast<uint64_t>(FStream->GetSize()) < static_cast<uint64_t>(FPosition) + size) {
    throw lu::exception("Invalid mmap position.");
  }
  uint64_t start = 0;
  for (const TSharedBuffer& chunk : FStream->Chunks()) {
    if (start == static_cast<uint64_t>(FPosition)) {
      if (chunk.size == size) return chunk;
      if (chunk.size > 0) break;
    }
    if (start > static_cast<uint64_t>(FPosition)) break;
    start += chunk.size;
  }
  return {};
}

void TChunkedMapper::WriteShared(const TSharedBuffer& buffer) {
  const uint8_t zeros[32] = {};
  const uint8_t pad = static_cast<uint8_t>(31 - (FPosition % 32));
  for (const auto& [bytes, count] : {std::pair<const uint8_t*, uint64_t>{&pad, 1}, {zeros, pad}}) {
    uint64_t done = 0;
    while (done < count) {
      const int64_t n = FStream->Write(bytes + done, count - done);
      if (n <= 0 || static_cast<uint64_t>(n) > count - done) throw lu::exception("Stream Write Error");
      done += static_cast<uint64_t>(n);
    }
  }
  FStream->WriteBuffer(buffer);
}

}  // namespace DudizezAzevoz
