#include "UStreams.h"

#include "UAssert.h"
#include "UExceptions.h"
#include "lu/exception.h"

#include <algorithm>
#include <cstring>

namespace DudizezAzevoz {

std::unique_ptr<TStream> TStream::CreateReadOnlyDuplicate() {
  LU_ASSERT_AT(false, 137, "CreateReadOnlyDuplicate() is not yet implemented for this stream type.");
}

void TStream::CopyFrom(TStream& source) {
  constexpr uint64_t BlockSize = 65536;
  struct alignas(32) Block {
    uint8_t bytes[BlockSize];
  };
  const auto block = std::make_unique<Block>();
  for (;;) {
    const int64_t n = source.Read(block->bytes, BlockSize);
    if (n <= 0) break;
    WriteBuffer(block->bytes, static_cast<uint64_t>(n));
  }
}

TStream::~TStream() = default;

IMappableStream::~IMappableStream() = default;

int64_t TStream::Seek(int64_t, TSeekOrigin) { throw lu::exception("Seek() unsupported"); }

int64_t TStream::GetSize() {
  int64_t position = 0;
  int64_t size = 0;
  try {
    position = Seek(0, soCurrent);
    size = Seek(0, soEnd);
  } catch (const lu::AssertionFailure&) {
    // A broken invariant must not pass for a missing size: every caller would carry on without one.
    throw;
  } catch (const std::exception& e) {
    throw StreamNoSizeError(std::string("No Size: Seek failed: ") + e.what());
  }
  if (Seek(position, soBeginning) != position) throw lu::exception("GetSize() Error");
  return size;
}

void TStream::ReadBuffer(void* buffer, uint64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const int64_t n = Read(out, count);
    if (n <= 0 || static_cast<uint64_t>(n) > count) throw lu::exception("Stream Read Error");
    out += n;
    count -= static_cast<uint64_t>(n);
  }
}

void TStream::WriteBuffer(const void* buffer, uint64_t count) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    const int64_t n = Write(in, count);
    if (n <= 0 || static_cast<uint64_t>(n) > count) throw lu::exception("Stream Write Error");
    in += n;
    count -= static_cast<uint64_t>(n);
  }
}

void TStream::WriteString(std::string_view text) { WriteBuffer(text.data(), text.size()); }

void TStream::SetPosition(int64_t position) { Seek(position, soBeginning); }

int64_t ComputeSeekPosition(int64_t offset, TSeekOrigin origin, int64_t position, int64_t size) {
  int64_t result = -1;
  switch (origin) {
    case soBeginning:
      result = offset;
      break;
    case soCurrent:
      result = position + offset;
      break;
    case soEnd:
      if (offset <= size) result = size - offset;
      break;
  }
  if (result < 0 || result > size) throw lu::exception("invalid seek");
  return result;
}

template <typename Container>
int64_t TBufferStream<Container>::Read(void* buffer, uint64_t count) {
  const uint64_t n = std::min<uint64_t>(count, FData.size() - FPosition);
  if (n > 0) std::memcpy(buffer, FData.data() + FPosition, n);
  FPosition += n;
  return static_cast<int64_t>(n);
}

template <typename Container>
int64_t TBufferStream<Container>::Write(const void* buffer, uint64_t count) {
  if (FPosition < FData.size()) FData.resize(FPosition);
  const auto* in = static_cast<const typename Container::value_type*>(buffer);
  FData.insert(FData.end(), in, in + count);
  FPosition += count;
  return static_cast<int64_t>(count);
}

template <typename Container>
int64_t TBufferStream<Container>::Seek(int64_t offset, TSeekOrigin origin) {
  FPosition = static_cast<uint64_t>(
      ComputeSeekPosition(offset, origin, static_cast<int64_t>(FPosition), static_cast<int64_t>(FData.size())));
  return static_cast<int64_t>(FPosition);
}

template <typename Container>
Container TBufferStream<Container>::TakeData() {
  Container data = std::move(FData);
  FData = Container();
  FPosition = 0;
  return data;
}

template class TBufferStream<std::string>;
template class TBufferStream<std::vector<uint8_t>>;

void TStreamPointerStream::CopyFrom(TStream& source) { FTarget->CopyFrom(source); }
int64_t TStreamPointerStream::Read(void* buffer, uint64_t count) { return FTarget->Read(buffer, count); }
int64_t TStreamPointerStream::Write(const void* buffer, uint64_t count) { return FTarget->Write(buffer, count); }
int64_t TStreamPointerStream::Seek(int64_t offset, TSeekOrigin origin) { return FTarget->Seek(offset, origin); }
int64_t TStreamPointerStream::GetSize() { return FTarget->GetSize(); }

std::string StreamToString(TStream& stream) {
  if (auto* text = dynamic_cast<TStringStream*>(&stream); text && text->Position() == 0) {
    return text->TakeData();
  }
  TStringStream copy;
  copy.CopyFrom(stream);
  return copy.TakeData();
}

}  // namespace DudizezAzevoz
