#pragma once

#include "UAssert.h"
#include "UStreams.h"
#include "storage/document/UStreamLoadSave.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TLoadSave;

// Bytes that somebody else keeps alive: a mapped file region, a chunk of a chunked
// stream or an in-memory array handed over to shared ownership. An empty owner
// means that there is no buffer.
struct TSharedBuffer {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  std::shared_ptr<const void> owner;
};

// Arrays smaller than this are never mapped and never padded.
inline constexpr uint64_t MinMappedArrayBytes = 4096;

// The two saved layouts of an array: before major version 11 a 4-byte count and
// the elements; from 11 on an 8-byte count, a pad count and padding.
enum class TArrayLayout { Count32, Count64Padded };

// The layout of the data's major version.
TArrayLayout ArrayLayoutOf(const TLoadSave& ls);
bool IsSavingContext(const TLoadSave& ls);

// Decides whether, and where, an array's bytes can be mapped from a stream; made
// for one stream at one position.
class IMappedStream {
 public:
  virtual ~IMappedStream();
  // Padding after the pad-count byte that puts the data on a multiple of 32 of
  // the stream, or 255 when the mapper takes whole buffers by reference.
  virtual int32_t AlignPadding() = 0;
  // size bytes at the mapper's position, or a buffer without owner when that is not possible.
  virtual TSharedBuffer Map(uint64_t size) = 0;
  // Writes the pad count, the padding and the buffer itself without copying it.
  virtual void WriteShared(const TSharedBuffer& buffer) = 0;

  int64_t Position() const { return FPosition; }

 protected:
  explicit IMappedStream(int64_t position) : FPosition(position) {}
  int64_t FPosition;
};

// Maps regions of a file through its stream; arrays are written to files by copy.
class TFileMapper : public IMappedStream {
 public:
  TFileMapper(int64_t position, IMappableStream* stream) : IMappedStream(position), FStream(stream) {}

  int32_t AlignPadding() override { return static_cast<int32_t>(31 - (FPosition % 32)); }
  // A position off the 32-byte grid logs a warning and maps nothing; so does a
  // region that runs past the end of the file.
  TSharedBuffer Map(uint64_t size) override;
  // Throws "Write not supported.".
  void WriteShared(const TSharedBuffer& buffer) override;

 private:
  IMappableStream* FStream;
};

// The mapper for the stream's current position, or none when it cannot be mapped.
std::shared_ptr<IMappedStream> GetStreamMapper(TStream& stream);
// The same for another position of the stream.
std::shared_ptr<IMappedStream> GetStreamMapperAt(TStream& stream, int64_t position);

// Moves a read stream n bytes forward: by seeking when trySeek is set and the
// stream knows its size, otherwise by reading in 64 KiB blocks.
void SkipBytes(TStream& stream, uint64_t n, bool trySeek);

// Throws "Stream Read Error" when a stream that knows its size holds fewer than
// count elements of elemSize bytes after its position. False when the stream
// cannot tell its size.
bool CheckReadable(TStream& stream, uint64_t count, uint64_t elemSize);

// Elements read at once from a stream without a size: a damaged count then costs
// at most this much, or twice the bytes that are really there.
inline constexpr uint64_t UnsizedReadStepBytes = uint64_t{16} << 20;

// Bytes of all file mappings alive in the process ("MMAPed Bytes").
int64_t MMapedBytes();

// Owner of a file mapping that counts its bytes in the process-wide total while alive.
class SizeTracker {
 public:
  SizeTracker(std::shared_ptr<const void> mapping, uint64_t bytes);
  ~SizeTracker();
  SizeTracker(const SizeTracker&) = delete;
  SizeTracker& operator=(const SizeTracker&) = delete;

 private:
  std::shared_ptr<const void> FMapping;
  uint64_t FBytes;
};

// The untyped part of a mapped array: length, data pointer and the owner of a
// shared buffer. Mapped data is read-only; every change copies it into memory first.
class TMemoryMappedFileArrayBase {
 public:
  TMemoryMappedFileArrayBase(const TMemoryMappedFileArrayBase&) = delete;
  TMemoryMappedFileArrayBase& operator=(const TMemoryMappedFileArrayBase&) = delete;

  virtual TSharedBuffer GetSharedBuffer() = 0;
  virtual void SetSharedBuffer(TSharedBuffer buffer) = 0;
  virtual ~TMemoryMappedFileArrayBase();

  bool IsFileMapped() const { return static_cast<bool>(FOwner); }
  uint64_t size() const { return FLength; }
  bool empty() const { return FLength == 0; }
  uint32_t ElemSize() const { return elem_size; }

  // Reads count and padding; maps the elements when possible. False: the caller
  // must size the array to size() and read the elements itself.
  bool LoadFromStream(TArrayLayout layout, TStream& stream);
  void SaveToStream(TArrayLayout layout, TStream& stream);
  bool LoadFromStream(const TLoadSave& ls, TStream& stream) { return LoadFromStream(ArrayLayoutOf(ls), stream); }
  void SaveToStream(const TLoadSave& ls, TStream& stream) { SaveToStream(ArrayLayoutOf(ls), stream); }

 protected:
  explicit TMemoryMappedFileArrayBase(uint32_t elemSize) : elem_size(elemSize) {}

  uint32_t elem_size;
  uint64_t FLength = 0;
  void* FPointer = nullptr;
  std::shared_ptr<const void> FOwner;
};

// A typed array whose elements live in an owned vector or in a shared buffer.
template <typename T>
class TMemoryMappedFileArray : public TMemoryMappedFileArrayBase {
  static_assert(std::is_trivially_copyable_v<T>, "elements are saved and mapped as raw bytes");

 public:
  using value_type = T;

  TMemoryMappedFileArray() : TMemoryMappedFileArrayBase(sizeof(T)) {}
  explicit TMemoryMappedFileArray(std::vector<T>&& values) : TMemoryMappedFileArrayBase(sizeof(T)) {
    FVector = std::move(values);
    UpdateFromVector();
  }
  // A mapped source is shared, an in-memory one copied.
  TMemoryMappedFileArray(const TMemoryMappedFileArray& other) : TMemoryMappedFileArrayBase(sizeof(T)) {
    if (other.IsFileMapped()) {
      FOwner = other.FOwner;
      FPointer = other.FPointer;
      FLength = other.FLength;
    } else {
      FVector.assign(other.begin(), other.end());
      UpdateFromVector();
    }
  }
  TMemoryMappedFileArray(TMemoryMappedFileArray&& other) noexcept : TMemoryMappedFileArrayBase(sizeof(T)) {
    Swap(other);
  }
  TMemoryMappedFileArray& operator=(const TMemoryMappedFileArray& other) {
    if (this != &other) {
      TMemoryMappedFileArray copy(other);
      Swap(copy);
    }
    return *this;
  }
  TMemoryMappedFileArray& operator=(TMemoryMappedFileArray&& other) noexcept {
    TMemoryMappedFileArray taken(std::move(other));
    Swap(taken);
    return *this;
  }
  ~TMemoryMappedFileArray() override { Release(); }

  const T* data() const { return static_cast<const T*>(FPointer); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + FLength; }
  const T& operator[](uint64_t i) const { return data()[i]; }
  // Elements to change in place; a mapped array is copied into memory first.
  T* WritableData() {
    EnsureInMemory();
    return FVector.data();
  }

  void SetLength(uint64_t n) {
    FVector.resize(n);
    if (n == 0) std::vector<T>().swap(FVector);
    if (IsFileMapped()) {
      const uint64_t keep = n < FLength ? n : FLength;
      if (keep > 0) std::copy_n(static_cast<const T*>(FPointer), keep, FVector.data());
      Release();
    }
    UpdateFromVector();
  }
  void EnsureInMemory() {
    if (IsFileMapped()) SetLength(FLength);
  }
  void ShrinkToFit() {
    LU_ASSERT(!IsFileMapped());
    if (FVector.empty()) {
      std::vector<T>().swap(FVector);
    } else {
      FVector.shrink_to_fit();
    }
    UpdateFromVector();
  }
  void UpdateFromVector() {
    LU_ASSERT(!IsFileMapped());
    FLength = FVector.size();
    FPointer = FVector.data();
  }
  void push_back(const T& value) {
    EnsureInMemory();
    FVector.push_back(value);
    UpdateFromVector();
  }
  // n elements from values at the end, written once.
  void Append(const T* values, uint64_t n) {
    EnsureInMemory();
    FVector.insert(FVector.end(), values, values + n);
    UpdateFromVector();
  }
  // Room for n elements in memory, so that growing up to n copies nothing.
  void Reserve(uint64_t n) {
    EnsureInMemory();
    FVector.reserve(n);
    UpdateFromVector();
  }
  // Drops the data pointer and one reference to the owner; the length stays.
  void Release() {
    FPointer = nullptr;
    FOwner.reset();
  }
  void Swap(TMemoryMappedFileArray& other) noexcept {
    std::swap(FLength, other.FLength);
    std::swap(FPointer, other.FPointer);
    FOwner.swap(other.FOwner);
    FVector.swap(other.FVector);
  }
  // The elements' vector when the array owns it alone (neither mapped nor shared), for reuse of its
  // room; otherwise an empty one. The array is empty afterwards either way.
  std::vector<T> TakeVector() {
    std::vector<T> taken;
    if (!IsFileMapped()) taken.swap(FVector);
    Release();
    std::vector<T>().swap(FVector);
    FLength = 0;
    return taken;
  }
  // Turns a large finished array into a shared one, so that saves can take it by reference.
  void MakeShared() {
    if (uint64_t{elem_size} * FLength >= MinMappedArrayBytes) GetSharedBuffer();
  }

  TSharedBuffer GetSharedBuffer() override {
    if (!IsFileMapped()) {
      // Moving the vector keeps its storage, so FPointer stays valid.
      FOwner = std::make_shared<const std::vector<T>>(std::move(FVector));
      FVector = std::vector<T>();
    }
    return TSharedBuffer{static_cast<const uint8_t*>(FPointer), FLength * sizeof(T), FOwner};
  }
  void SetSharedBuffer(TSharedBuffer buf) override {
    LU_ASSERT(buf.size == FLength * sizeof(T));
    FOwner = std::move(buf.owner);
    FPointer = const_cast<uint8_t*>(buf.data);
    std::vector<T>().swap(FVector);
  }

  // Load in the given layout: mapped when possible, else read into memory.
  // A count that the rest of the stream cannot hold throws "Stream Read Error"
  // before anything is allocated.
  // A failed load leaves the array empty.
  void Load(TArrayLayout layout, TStream& stream) {
    if (!empty()) SetLength(0);
    try {
      if (LoadFromStream(layout, stream)) return;
      const uint64_t count = FLength;
      FLength = 0;
      if (CheckReadable(stream, count, sizeof(T))) {
        SetLength(count);
        if (count > 0) stream.ReadBuffer(FVector.data(), count * sizeof(T));
      } else {
        uint64_t done = 0;
        while (done < count) {
          const uint64_t step = std::min(count - done, std::max<uint64_t>(done, UnsizedReadStepBytes / sizeof(T)));
          SetLength(done + step);
          stream.ReadBuffer(FVector.data() + done, step * sizeof(T));
          done += step;
        }
      }
    } catch (...) {
      Release();
      FLength = 0;
      SetLength(0);
      throw;
    }
  }

 private:
  std::vector<T> FVector;
};

template <typename T>
void TLoadSave::tofromArray(TStream& stream, TMemoryMappedFileArray<T>& array) const {
  if (isSaving()) {
    array.SaveToStream(*this, stream);
  } else {
    array.Load(ArrayLayoutOf(*this), stream);
  }
}

// Byte strings stored back to back; Positions holds one more entry than there are
// strings, string i runs from Positions[i] to Positions[i + 1].
class TMemoryMappedStrings {
 public:
  TMemoryMappedStrings();

  uint64_t Count() const;
  std::string_view Get(uint64_t i) const {
    return std::string_view(Chars.data() + Positions[i], Positions[i + 1] - Positions[i]);
  }
  void Add(std::string_view text);
  // Room for count strings of bytes bytes in all, so that adding them copies nothing.
  void Reserve(uint64_t count, uint64_t bytes);
  void Clear();
  void Swap(TMemoryMappedStrings& other) noexcept;

  // Positions with 64-bit offsets from major version 13 on, 32-bit before
  // (saving those throws "Unable to save this version.").
  void Load(TArrayLayout layout, bool positions64, TStream& stream);
  void Save(TArrayLayout layout, bool positions64, TStream& stream);
  void tofromStream(const TLoadSave& ls, TStream& stream);

  TMemoryMappedFileArray<uint64_t> Positions;
  TMemoryMappedFileArray<char> Chars;

 private:
  void AppendPosition(uint64_t position);
};

// MD5 over every string's 8-byte little-endian length and bytes, 32 lower-case hexadecimal digits.
std::string MD5HexOfStrings(const TMemoryMappedStrings& strings);

}  // namespace DudizezAzevoz
