/*
 * Loads and saves typed arrays and string lists, mapping large arrays straight from the stream's
 * file where that is possible instead of reading them. A load reads the count and padding, asks
 * for a mapper made for the stream's current position, and either takes the mapped bytes with
 * their owner or leaves the reading to the typed array. A save pads the data so that a later load
 * can map it, and may swap the array's own memory for the region just written. String lists are
 * built from two such arrays and can be hashed with MD5. The byte total of live mappings is shared
 * by the whole process.
 */
#include "storage/arrays/UMemoryMappedFile.h"

#include "UExceptions.h"
#include "lu/exception.h"
#include "log/ULogging.h"
#include "storage/streams/UBufferedStream.h"
#include "storage/streams/UChunkedMemoryStream.h"
#include "storage/UStreamCollection.h"
#include "storage/document/UStreamLoadSave.h"
#include "text/UStringRoutines.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Atomic because mappings may be made and dropped on different threads.
std::atomic<int64_t> GMMapedBytes{0};

constexpr uint64_t SkipBlockSize = 65536;

}  // namespace

TArrayLayout ArrayLayoutOf(const TLoadSave& ls) {
  return ls.includesMajor(MajorArrayCount64) ? TArrayLayout::Count64Padded : TArrayLayout::Count32;
}

bool IsSavingContext(const TLoadSave& ls) { return ls.isSaving(); }

IMappedStream::~IMappedStream() = default;

int64_t MMapedBytes() { return GMMapedBytes.load(); }

SizeTracker::SizeTracker(std::shared_ptr<const void> mapping, uint64_t bytes)
    : FMapping(std::move(mapping)), FBytes(bytes) {
  GMMapedBytes += static_cast<int64_t>(FBytes);
}

// Runs when the last array or buffer sharing the mapping lets go, so a region shared by several
// arrays is counted once.
SizeTracker::~SizeTracker() { GMMapedBytes -= static_cast<int64_t>(FBytes); }

TSharedBuffer TFileMapper::Map(uint64_t size) {
  // Mapped data must start on a multiple of 32. A Count32 array at offset 100 has its elements at
  // 104, and 104 % 32 is 8, so it is read instead; the unpadded layout maps only where its
  // elements happen to fall on the grid.
  if (FPosition % 32 != 0) {
    Log("Warning: Load mmap failed due to alignment.");
    return {};
  }
  // Keeps position plus size within a signed 64-bit offset, and makes the cast below lossless.
  if (size > static_cast<uint64_t>(INT64_MAX - FPosition)) return {};
  uint8_t* address = nullptr;
  std::shared_ptr<QFile> mapping = FStream->MapRegion(FPosition, static_cast<int64_t>(size), address);
  if (!mapping || !address) return {};
  return TSharedBuffer{address, size, std::make_shared<SizeTracker>(std::move(mapping), size)};
}

// SaveToStream calls this only for a padding of 255, while the file mapper answers 0 to 31.
void TFileMapper::WriteShared(const TSharedBuffer&) { throw lu::exception("Write not supported."); }

namespace {

// The mapper of a stream at a position, or at its current position when none is
// given: asked only of streams that can be mapped, since others may not seek.
std::shared_ptr<IMappedStream> MapperOf(TStream& stream, const int64_t* position) {
  // Evaluated only in the branches that need it, so an unsupported stream is never asked for its
  // position.
  const auto at = [&stream, position] { return position ? *position : stream.Position(); };
  if (auto* mappable = dynamic_cast<IMappableStream*>(&stream)) {
    // The mapper holds a plain pointer to the stream and must not outlive it.
    return std::make_shared<TFileMapper>(at(), mappable);
  }
  if (auto* chunked = dynamic_cast<TChunkedMemoryStream*>(&stream)) {
    return std::make_shared<TChunkedMapper>(at(), chunked);
  }
  if (auto* sub = dynamic_cast<TStreamCollectionReaderStream*>(&stream)) {
    // Translates a position within the part to one in the base stream: a part starting at 1000 and
    // read up to 24 maps from 1024.
    const int64_t p = sub->Start() + at();
    return MapperOf(sub->Collection()->BaseStream(), &p);
  }
  if (auto* sub = dynamic_cast<TStreamCollectionWriterPlainStream*>(&stream)) {
    // The mapper is made for the current position only, after the buffer went out.
    sub->Flush();
    // A position given by the caller is not used here; the base stream's own position after the
    // flush counts.
    return MapperOf(sub->Collection()->BaseStream(), nullptr);
  }
  if (auto* reader = dynamic_cast<TBufferedStreamReader*>(&stream)) {
    // The reader's positions are those of the stream it reads: the bytes it holds
    // and has not handed out yet lie before the wrapped stream's own position.
    const int64_t p = at();
    return MapperOf(reader->Wrapped(), &p);
  }
  if (auto* pointer = dynamic_cast<TStreamPointerStream*>(&stream)) {
    // The position goes on as it came, so none given still means the target's current one.
    return MapperOf(*pointer->Target(), position);
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<IMappedStream> GetStreamMapperAt(TStream& stream, int64_t position) {
  return MapperOf(stream, &position);
}

std::shared_ptr<IMappedStream> GetStreamMapper(TStream& stream) { return MapperOf(stream, nullptr); }

void SkipBytes(TStream& stream, uint64_t n, bool trySeek) {
  if (trySeek) {
    int64_t size = 0;
    try {
      size = stream.GetSize();
    } catch (const StreamNoSizeError&) {
      size = 0;  // cannot seek: read past instead
    }
    if (size > 0) {
      const int64_t position = stream.Position();
      // Comparing n alone first keeps the sum from wrapping for a huge n. A skip past the end does
      // not seek but falls through to reading, where the missing bytes are noticed.
      if (n <= static_cast<uint64_t>(size) && static_cast<uint64_t>(position) + n <= static_cast<uint64_t>(size)) {
        stream.Seek(position + static_cast<int64_t>(n), soBeginning);
        return;
      }
    }
  }
  if (n == 0) return;
  std::unique_ptr<uint8_t[]> scratch;
  // Read may return less than asked, so only what arrived is subtracted. With full reads, 150000
  // bytes go down to 84464 and then 18928, which the final ReadBuffer takes.
  while (n > SkipBlockSize) {
    if (!scratch) scratch = std::make_unique<uint8_t[]>(SkipBlockSize);
    const int64_t got = stream.Read(scratch.get(), SkipBlockSize);
    if (got <= 0 || static_cast<uint64_t>(got) > SkipBlockSize) throw lu::exception("Stream Read Error");
    n -= static_cast<uint64_t>(got);
  }
  std::vector<uint8_t> rest(n);
  stream.ReadBuffer(rest.data(), n);
}

bool CheckReadable(TStream& stream, uint64_t count, uint64_t elemSize) {
  if (count == 0) return true;
  // Without this test the product below could wrap: 2^61 elements of 8 bytes would come out as 0
  // bytes and pass. elemSize must not be zero.
  if (count > std::numeric_limits<uint64_t>::max() / elemSize) throw lu::exception("Stream Read Error");
  int64_t size = 0;
  int64_t position = 0;
  try {
    size = stream.GetSize();
    position = stream.Position();
  } catch (const StreamNoSizeError&) {
    return false;  // a stream without a size reports its end when read
  }
  if (size < position || count * elemSize > static_cast<uint64_t>(size - position)) {
    throw lu::exception("Stream Read Error");
  }
  return true;
}

TMemoryMappedFileArrayBase::~TMemoryMappedFileArrayBase() = default;

// On false the stream stands at the first element and FLength already holds the count from the
// stream, although no elements are there yet; Load resets it before it allocates.
bool TMemoryMappedFileArrayBase::LoadFromStream(TArrayLayout layout, TStream& stream) {
  if (layout == TArrayLayout::Count64Padded) {
    uint64_t length = 0;
    stream.ReadBuffer(&length, 8);
    FLength = length;
    uint8_t pad = 0;
    stream.ReadBuffer(&pad, 1);
    SkipBytes(stream, pad, false);
  } else {
    uint32_t length = 0;
    stream.ReadBuffer(&length, 4);
    FLength = length;
  }
  // The count is left to the caller, whose CheckReadable makes the same overflow test and throws.
  if (FLength > std::numeric_limits<uint64_t>::max() / elem_size) return false;
  const uint64_t bytes = uint64_t{elem_size} * FLength;
  if (bytes < MinMappedArrayBytes) return false;
  // Made only after count and padding were read, because a mapper keeps the position it was
  // created with.
  const auto mapper = GetStreamMapper(stream);
  if (!mapper) return false;
  TSharedBuffer buffer = mapper->Map(bytes);
  if (!buffer.owner) return false;
  FOwner = std::move(buffer.owner);
  FPointer = const_cast<uint8_t*>(buffer.data);
  // Mapping does not read from the stream, so it is moved past the elements here for whatever
  // follows.
  SkipBytes(stream, bytes, true);
  return true;
}

// Not const for a reason: a large array may end up shared or backed by the file afterwards, so
// pointers taken from data() before the save may no longer be valid.
void TMemoryMappedFileArrayBase::SaveToStream(TArrayLayout layout, TStream& stream) {
  const uint64_t bytes = uint64_t{elem_size} * FLength;
  if (layout == TArrayLayout::Count32) {
    if (FLength > std::numeric_limits<uint32_t>::max()) throw lu::exception("Array too large to save.");
    const uint32_t length = static_cast<uint32_t>(FLength);
    stream.WriteBuffer(&length, 4);
    stream.WriteBuffer(FPointer, bytes);
    return;
  }
  const uint64_t length = FLength;
  stream.WriteBuffer(&length, 8);
  if (bytes >= MinMappedArrayBytes) {
    if (const auto mapper = GetStreamMapper(stream)) {
      // The stream now stands at the pad-count byte. An array saved at offset 100 has its count up
      // to 108; 108 % 32 is 12, so the padding is 19 and the data starts at 108 + 1 + 19 = 128.
      const int32_t pad = mapper->AlignPadding();
      if (pad == 255) {
        mapper->WriteShared(GetSharedBuffer());
        return;
      }
      const uint8_t padBytes[32] = {};
      const uint8_t padCount = static_cast<uint8_t>(pad);
      stream.WriteBuffer(&padCount, 1);
      stream.WriteBuffer(padBytes, padCount);
      // A new mapper is needed, since the first one still points at the pad-count byte.
      const auto before = GetStreamMapper(stream);
      stream.WriteBuffer(FPointer, bytes);
      // For a collection's writer, making this mapper also flushes the buffer, so the elements
      // have reached the base stream before they are mapped.
      const auto after = GetStreamMapper(stream);
      // Only when the base position moved by exactly the array's size is the region known to hold
      // these bytes and nothing else.
      if (before && after && static_cast<uint64_t>(after->Position() - before->Position()) == bytes) {
        TSharedBuffer sb = before->Map(bytes);
        if (sb.owner) {
          LU_ASSERT(sb.size == bytes);
          // Compares the mapped bytes with those in memory while both exist; SetSharedBuffer then
          // drops the array's own copy.
          LU_ASSERT(std::equal(static_cast<const uint8_t*>(FPointer),
                               static_cast<const uint8_t*>(FPointer) + (FLength * elem_size), sb.data,
                               sb.data + sb.size));
          SetSharedBuffer(std::move(sb));
        }
      }
      return;
    }
  }
  // Small arrays and streams without a mapper still carry the pad-count byte, because a load in
  // this layout reads it in every case.
  const uint8_t noPad = 0;
  stream.WriteBuffer(&noPad, 1);
  stream.WriteBuffer(FPointer, bytes);
}

TMemoryMappedStrings::TMemoryMappedStrings() { AppendPosition(0); }

uint64_t TMemoryMappedStrings::Count() const {
  LU_ASSERT(Positions.size() > 0);
  return Positions.size() - 1;
}

void TMemoryMappedStrings::AppendPosition(uint64_t position) { Positions.push_back(position); }

// The end offset is worked out before Chars grows. Adding "ab" and "cde" gives Positions 0, 2, 5
// and Chars "abcde".
void TMemoryMappedStrings::Add(std::string_view text) {
  AppendPosition(Chars.size() + text.size());
  Chars.Append(text.data(), text.size());
}

void TMemoryMappedStrings::Reserve(uint64_t count, uint64_t bytes) {
  // One more than the strings, for the leading 0.
  Positions.Reserve(count + 1);
  Chars.Reserve(bytes);
}

// SetLength(0) frees the storage too, so earlier reserved room is gone. The 0 appended last makes
// the list valid again with a Count of 0.
void TMemoryMappedStrings::Clear() {
  if (!Chars.empty()) Chars.SetLength(0);
  if (!Positions.empty()) Positions.SetLength(0);
  AppendPosition(0);
}

void TMemoryMappedStrings::Swap(TMemoryMappedStrings& other) noexcept {
  Positions.Swap(other.Positions);
  Chars.Swap(other.Chars);
}

void TMemoryMappedStrings::Load(TArrayLayout layout, bool positions64, TStream& stream) {
  try {
    if (positions64) {
      Positions.Load(layout, stream);
    } else {
      // The 32-bit offsets are read into a temporary array and widened one by one, so such
      // Positions end up in memory, never mapped.
      TMemoryMappedFileArray<uint32_t> old;
      old.Load(layout, stream);
      Positions.SetLength(old.size());
      uint64_t* out = Positions.WritableData();
      for (uint64_t i = 0; i < old.size(); ++i) out[i] = old[i];
    }
    Chars.Load(layout, stream);
  } catch (...) {
    // Half-loaded arrays would leave no valid string list; the exception goes on.
    Clear();
    throw;
  }
  // Offsets that run backwards or past the characters would make Get read outside them.
  bool sound = Positions.size() > 0 && Positions[0] == 0;
  for (uint64_t i = 1; sound && i < Positions.size(); ++i) sound = Positions[i - 1] <= Positions[i];
  // Testing sound first keeps an empty Positions from being indexed at size - 1. Offsets 0, 5, 3
  // fail because they run backwards; 0, 2, 5 fail when there are 6 characters.
  if (!sound || Positions[Positions.size() - 1] != Chars.size()) {
    Clear();
    throw lu::exception("Corrupt string array.");
  }
}

void TMemoryMappedStrings::Save(TArrayLayout layout, bool positions64, TStream& stream) {
  // Thrown before anything is written, so the stream is left as it was.
  if (!positions64) throw lu::exception("Unable to save this version.");
  // Load reads in the same order, offsets before characters.
  Positions.SaveToStream(layout, stream);
  Chars.SaveToStream(layout, stream);
}

void TMemoryMappedStrings::tofromStream(const TLoadSave& ls, TStream& stream) {
  if (ls.isSaving()) {
    Save(ArrayLayoutOf(ls), ls.includesMajor(MajorStringPositions64), stream);
  } else {
    Load(ArrayLayoutOf(ls), ls.includesMajor(MajorStringPositions64), stream);
  }
}

std::string MD5HexOfStrings(const TMemoryMappedStrings& strings) {
  // OpenSSL's MD5, fed with the lengths and texts gathered into pieces of 64 KiB: the same digest in
  // little more than half the time of a call per length and text.
  constexpr uint64_t Piece = 65536;
  const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) throw lu::exception("MD5 failed");
  const auto feed = [&context](const void* data, uint64_t size) {
    if (size > 0 && EVP_DigestUpdate(context.get(), data, size) != 1) throw lu::exception("MD5 failed");
  };
  std::vector<uint8_t> gathered(Piece);
  uint64_t used = 0;
  for (uint64_t i = 0; i < strings.Count(); ++i) {
    const std::string_view s = strings.Get(i);
    const uint64_t length = s.size();
    // The gathered bytes go out first when length and text do not fit behind them: with 65000
    // used, a text of 600 needs 65608 and starts a new piece.
    if (used + sizeof length + length > Piece) {
      feed(gathered.data(), used);
      used = 0;
    }
    // The length ahead of each text separates lists whose joined characters are equal, such as
    // "ab", "c" and "a", "bc".
    std::memcpy(gathered.data() + used, &length, sizeof length);
    used += sizeof length;
    // True from 65529 bytes on. The buffer was emptied above, so it holds just this length, which
    // must be hashed before its text.
    if (sizeof length + length > Piece) {
      // A text longer than a piece goes in as it is.
      feed(gathered.data(), used);
      used = 0;
      feed(s.data(), length);
      continue;
    }
    // An empty text may have no bytes at all to point at.
    if (length > 0) std::memcpy(gathered.data() + used, s.data(), length);
    used += length;
  }
  // Hashes the last, partly filled piece; for an empty list nothing is fed and the digest is that
  // of empty input.
  feed(gathered.data(), used);
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &digestLength) != 1 || digestLength != 16) {
    throw lu::exception("MD5 failed");
  }
  std::string hex = BytesToHex(digest, 16);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return hex;
}

}  // namespace DudizezAzevoz
