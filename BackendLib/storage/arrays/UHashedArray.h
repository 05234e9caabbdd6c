#pragma once

#include "UAssert.h"
#include "UDateTime.h"
#include "storage/arrays/UMemoryMappedFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

// Reports a unique-value list whose length disagrees with its count.
void ReportHashedArrayCountMismatch();

namespace HashedArrayHash {

__extension__ using TUInt128 = unsigned __int128;

inline constexpr uint64_t K0 = 0x9E3779B97F4A7C15ull;
inline constexpr uint64_t K1 = 0xC2B2AE3D27D4EB4Full;
inline constexpr uint64_t K2 = 0x165667B19E3779F9ull;

// The full 128-bit product folded to 64 bits: one multiplication mixes every input bit into every output bit.
inline uint64_t MulFold(uint64_t a, uint64_t b) {
  const TUInt128 r = static_cast<TUInt128>(a) * b;
  return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

inline uint64_t Load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint64_t Load32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint64_t Key(uint64_t key) { return MulFold(key ^ K0, K1); }

// A wyhash-style hash: texts of up to 16 bytes, the common case, take four overlapping reads and two
// multiplications; longer ones one multiplication per 16 bytes more.
inline uint64_t Text(std::string_view text) {
  const char* p = text.data();
  const size_t n = text.size();
  uint64_t seed = K2;
  uint64_t a = 0;
  uint64_t b = 0;
  if (n <= 16) {
    if (n >= 4) {
      const size_t q = (n >> 3) << 2;  // 4 from 8 bytes on, so that the four reads cover every byte
      a = (Load32(p) << 32) | Load32(p + q);
      b = (Load32(p + n - 4) << 32) | Load32(p + n - 4 - q);
    } else if (n > 0) {
      const auto byte = [p](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
      a = (byte(0) << 16) | (byte(n >> 1) << 8) | byte(n - 1);
    }
  } else {
    size_t rest = n;
    while (rest > 16) {
      seed = MulFold(Load64(p) ^ K1, Load64(p + 8) ^ seed);
      p += 16;
      rest -= 16;
    }
    a = Load64(p + rest - 16);
    b = Load64(p + rest - 8);
  }
  const TUInt128 r = static_cast<TUInt128>(a ^ K1) * (b ^ seed);
  return MulFold(static_cast<uint64_t>(r) ^ K0 ^ n, static_cast<uint64_t>(r >> 64) ^ K1);
}

}  // namespace HashedArrayHash

// The 64-bit keys of the number kinds: equal values have equal keys (0.0 and -0.0 are equal and
// share one).
inline uint64_t HashedKey(char v) { return static_cast<unsigned char>(v); }
inline uint64_t HashedKey(long long v) { return static_cast<uint64_t>(v); }
inline uint64_t HashedKey(double v) { return std::bit_cast<uint64_t>(v + 0.0); }  // -0.0 + 0.0 is 0.0
inline uint64_t HashedKey(TDateTime v) { return HashedKey(v.Val()); }

// Equality of the number kinds is numeric: 0.0 equals -0.0, and a NaN equals nothing, so that every
// NaN added gets an index of its own.
inline bool HashedEqual(char a, char b) { return a == b; }
inline bool HashedEqual(long long a, long long b) { return a == b; }
inline bool HashedEqual(double a, double b) { return a == b; }
inline bool HashedEqual(TDateTime a, TDateTime b) { return a.Val() == b.Val(); }
// A value that no lookup can find.
inline bool NeverFound(char) { return false; }
inline bool NeverFound(long long) { return false; }
inline bool NeverFound(double v) { return std::isnan(v); }
inline bool NeverFound(TDateTime v) { return std::isnan(v.Val()); }

// One slot of the probe table: the upper 32 bits of the value's hash above the
// value's index + 1; 0 marks an empty slot. A mismatch on the hash bits costs
// no read of the stored value, and growth places the slot again from those bits.
struct THashedSlot {
  uint64_t hashIndex;

  bool Empty() const { return hashIndex == 0; }
  bool MayHold(uint64_t hash) const { return (hashIndex >> 32) == (hash >> 32); }
  int32_t Index() const { return static_cast<int32_t>(static_cast<uint32_t>(hashIndex) - 1); }
  void Set(uint64_t hash, int32_t index) {
    hashIndex = (hash & 0xFFFFFFFF00000000ull) | (static_cast<uint32_t>(index) + 1);
  }
};
static_assert(sizeof(THashedSlot) == 8);

// Hash, equality and storage of one value kind of the unique-value arrays, and
// the reads by which bulk adds bring a stored value close before comparing:
// Read touches what a comparison with value i reads first and, where that
// leads on to more (the bytes of a text), fetches it and returns its place for
// ReadBytes.
template <typename T>
struct THashedValueTraits {
  using TArray = std::vector<T>;
  static constexpr bool ReadsBytes = false;
  static uint64_t Hash(T v) { return HashedArrayHash::Key(HashedKey(v)); }
  // What every comparison of one lookup needs of the value, made once.
  static uint64_t Probe(T v) { return HashedKey(v); }
  static bool Equal(const TArray& a, int32_t i, uint64_t, T v) { return HashedEqual(a[static_cast<size_t>(i)], v); }
  static bool NeverFound(T v) { return DudizezAzevoz::NeverFound(v); }
  static void Prefetch(const TArray& a, int32_t i) { __builtin_prefetch(a.data() + i); }
  static uint64_t Read(const TArray& a, int32_t i) { return HashedKey(a[static_cast<size_t>(i)]); }
  static uint64_t ReadBytes(const TArray&, uint64_t) { return 0; }
  static void Append(TArray& a, T v) { a.push_back(v); }
  static uint64_t Count(const TArray& a) { return a.size(); }
  static void ReserveValues(TArray& a, uint64_t values, uint64_t) { a.reserve(values); }
};

// Texts: the same length and the same bytes.
template <>
struct THashedValueTraits<std::string_view> {
  using TArray = TMemoryMappedStrings;
  static constexpr bool ReadsBytes = true;
  static constexpr uint64_t NoBytes = ~uint64_t{0};
  static uint64_t Hash(std::string_view v) { return HashedArrayHash::Text(v); }
  static uint64_t Probe(std::string_view v) { return v.size(); }
  static bool NeverFound(std::string_view) { return false; }
  static bool Equal(const TArray& a, int32_t i, uint64_t, std::string_view v) {
    const uint64_t start = a.Positions[static_cast<uint64_t>(i)];
    const uint64_t length = a.Positions[static_cast<uint64_t>(i) + 1] - start;
    return length == v.size() && SameBytes(a.Chars.data() + start, v.data(), length);
  }
  // Whether n bytes at x and y agree. Texts of 4 to 16 bytes, the common case, take two
  // overlapping reads on each side instead of a call.
  static bool SameBytes(const char* x, const char* y, size_t n) {
    using HashedArrayHash::Load32;
    using HashedArrayHash::Load64;
    if (n >= 8 && n <= 16) return ((Load64(x) ^ Load64(y)) | (Load64(x + n - 8) ^ Load64(y + n - 8))) == 0;
    if (n >= 4 && n < 8) return ((Load32(x) ^ Load32(y)) | (Load32(x + n - 4) ^ Load32(y + n - 4))) == 0;
    return n == 0 || std::memcmp(x, y, n) == 0;
  }
  static void Prefetch(const TArray& a, int32_t i) { __builtin_prefetch(a.Positions.data() + i); }
  // The start of text i, fetched, or NoBytes for an empty text (which may sit where there is nothing to read).
  static uint64_t Read(const TArray& a, int32_t i) {
    const uint64_t start = a.Positions[static_cast<uint64_t>(i)];
    if (a.Positions[static_cast<uint64_t>(i) + 1] == start) return NoBytes;
    __builtin_prefetch(a.Chars.data() + start);
    return start;
  }
  static uint64_t ReadBytes(const TArray& a, uint64_t start) { return static_cast<unsigned char>(a.Chars[start]); }
  static void Append(TArray& a, std::string_view v) { a.Add(v); }
  static uint64_t Count(const TArray& a) { return a.Positions.size() - 1; }
  static void ReserveValues(TArray& a, uint64_t values, uint64_t bytes) { a.Reserve(values, bytes); }
};

// Open addressing with linear probing, at most half full. The home slot is the
// upper hash bits scaled to the table size; probes walk down, a step of
// size - 1.
//
// The hashes, the slots, the probing and the growth are chosen for speed alone: no caller, stored
// file or client sees them, only the indexes in order of first appearance and the list of values.
// Djb2 homes modulo the size with a coprime step measured about three times as slow on a million texts.
//
// The table has room for capacity values before it counts as full and doubles (TableSize() is
// twice that), but unless it is sized to be filled its slots are reserved as values come,
// doubling up to that room: a table opened large for a column of a few values costs a few slots.
class THashedIndex {
 public:
  // filling: the caller expects about capacity values, so that every page of the table will be
  // touched: all slots are reserved at once, backed by huge pages where the system offers them
  // (as they are once grown); one translation entry then covers far more of the randomly probed slots.
  explicit THashedIndex(int32_t capacity, bool filling = false);

  // The room, in slots: twice the values held before the table doubles.
  uint32_t TableSize() const { return FTableSize; }
  // The slots reserved so far, at most TableSize().
  uint32_t SlotCount() const { return FSlotCount; }
  bool NeedsGrowth(int32_t uniqueValues) const { return int64_t{uniqueValues} * 2 >= int64_t{FSlotCount}; }
  // Reserves more of the room, doubling; once all of it is reserved, doubles the room, at least
  // to 4 slots.
  void Grow();
  // Reserves at once the slots that values values take, within the room.
  void Reserve(int32_t values);
  // Widens the room to values values if it is smaller, and reserves the slots that they take:
  // in place, the values already held keep their indexes.
  void Widen(int32_t values);

  // The index in the first slot with this hash for which equal(index) holds;
  // else next, which is then stored in an empty slot.
  template <typename Equal>
  int32_t FindOrAdd(uint64_t hash, int32_t next, Equal&& equal) {
    THashedSlot* slotArray = FSlots.get();
    uint32_t b = Home(hash);
    for (;;) {
      THashedSlot& slot = slotArray[b];
      if (slot.Empty()) {
        slot.Set(hash, next);
        return next;
      }
      if (slot.MayHold(hash) && equal(slot.Index())) return slot.Index();
      b = (b == 0 ? FSlotCount : b) - 1;
    }
  }

  void Prefetch(uint64_t hash) const { __builtin_prefetch(FSlots.get() + Home(hash)); }
  // The index in the first slot near the home slot whose hash bits match, or
  // -1: what a lookup will most likely compare with.
  int32_t Candidate(uint64_t hash) const {
    if (FSlotCount == 0) return -1;
    uint32_t b = Home(hash);
    for (int probe = 0; probe < 4; ++probe) {
      const THashedSlot& slot = FSlots.get()[b];
      if (slot.Empty()) return -1;
      if (slot.MayHold(hash)) return slot.Index();
      b = (b == 0 ? FSlotCount : b) - 1;
    }
    return -1;
  }
  // The bytes of the whole room, reserved or not.
  uint64_t Bytes() const { return uint64_t{FTableSize} * sizeof(THashedSlot); }

 private:
  uint32_t Home(uint64_t hash) const { return static_cast<uint32_t>(((hash >> 32) * FSlotCount) >> 32); }
  void Spread(uint32_t slotCount);

  struct TFree {
    void operator()(THashedSlot* slotArray) const;
  };

  uint32_t FTableSize = 0;
  uint32_t FSlotCount = 0;
  std::unique_ptr<THashedSlot[], TFree> FSlots;
};

// Turns values into their positions in a list of unique values that grows in
// order of first appearance; the one implementation behind the number and the
// text arrays.
template <typename TValue>
class THashedValues {
 public:
  using Traits = THashedValueTraits<TValue>;

  explicit THashedValues(int32_t capacity, bool filling = false) : FIndex(capacity, filling) {}

  int32_t AddOrFind(TValue value) { return AddOrFindHashed(value, Traits::Hash(value)); }

  // The same for many values, indexes[i] for values[i] (indexes holds at least
  // as many). Once the table outgrows the cache, hashes records ahead and reads
  // their slots and then the values those name early, so that the cache misses
  // of neighbouring records overlap.
  void AddOrFindAll(std::span<const TValue> values, std::span<int32_t> indexes);

  // Reserves the slots that this many values take, within the room the table was opened with.
  void Reserve(int32_t values) { FIndex.Reserve(values); }
  // The same beyond that room, which grows to this many values; and room in the value array for
  // them, textBytes of text among them, so that a large list grows without copies.
  void Widen(int32_t values, uint64_t textBytes = 0) {
    FIndex.Widen(values);
    Traits::ReserveValues(FArray, static_cast<uint64_t>(values), textBytes);
  }

  int32_t UniqueValues() const { return FUniqueValues; }
  const THashedIndex& Index() const { return FIndex; }

 protected:
  void AddOrFindAhead(std::span<const TValue> values, int32_t* indexes);
  [[gnu::always_inline]] int32_t AddOrFindHashed(TValue value, uint64_t hash) {
    if (FIndex.NeedsGrowth(FUniqueValues)) Grow();
    // A NaN equals nothing, so it is never found and needs no slot. In the table, the NaNs of one bit
    // pattern would share a home and every further NaN would walk past all of them: time quadratic in
    // their count, so that a column of a million missing numbers would take some 5 * 10^11 probes and
    // its load would never end.
    if (Traits::NeverFound(value)) {
      Append(value);
      return FUniqueValues - 1;
    }
    const typename Traits::TArray& array = FArray;
    const uint64_t probe = Traits::Probe(value);
    const int32_t index = FIndex.FindOrAdd(
        hash, FUniqueValues, [&array, probe, value](int32_t i) { return Traits::Equal(array, i, probe, value); });
    if (index == FUniqueValues) Append(value);
    return index;
  }
  // Out of line, so that the lookup stays small enough to be inlined at every caller.
  [[gnu::noinline]] void Grow() { FIndex.Grow(); }
  [[gnu::noinline]] void Append(TValue value) {
    Traits::Append(FArray, value);
    ++FUniqueValues;
    if (Traits::Count(FArray) != static_cast<uint64_t>(FUniqueValues)) ReportHashedArrayCountMismatch();
  }

  int32_t FUniqueValues = 0;
  THashedIndex FIndex;
  typename Traits::TArray FArray;
};

template <typename TValue>
void THashedValues<TValue>::AddOrFindAll(std::span<const TValue> values, std::span<int32_t> indexes) {
  LU_ASSERT(indexes.size() >= values.size());
  // While the table is small enough to stay in the cache, looking ahead only
  // costs time; measured, the crossing lies between 2 and 8 MB of table.
  constexpr size_t Block = 4096;
  constexpr uint64_t CachedTableBytes = uint64_t{2} << 20;
  for (size_t start = 0; start < values.size(); start += Block) {
    const std::span<const TValue> block = values.subspan(start, std::min(Block, values.size() - start));
    int32_t* out = indexes.data() + start;
    // A large table with few values touches few slots, which stay cached as well (a loader
    // opens its tables with room for a million values).
    const uint64_t touchedBytes = uint64_t(FUniqueValues) * sizeof(THashedSlot) * 4;
    if (FIndex.Bytes() <= CachedTableBytes || touchedBytes <= CachedTableBytes / 8) {
      for (size_t i = 0; i < block.size(); ++i) out[i] = AddOrFind(block[i]);
    } else {
      AddOrFindAhead(block, out);
    }
  }
}

template <typename TValue>
void THashedValues<TValue>::AddOrFindAhead(std::span<const TValue> values, int32_t* indexes) {
  // Stages Ahead records apart: hash and fetch the slot; read the slot and fetch
  // the value it names; read that value (and fetch a text's bytes); read the
  // bytes. The reads matter: a fetch that misses the TLB may be dropped, a read
  // never is, and the reads of neighbouring records still overlap. The stages
  // pass indexes and places, never pointers, as the table and arrays may move.
  constexpr size_t Ahead = 16;
  constexpr size_t Stages = Traits::ReadsBytes ? 4 : 3;
  constexpr size_t Ring = 128;
  static_assert(Ring > Stages * Ahead && (Ring & (Ring - 1)) == 0);
  constexpr uint64_t None = ~uint64_t{0};
  uint64_t hashes[Ring];
  int32_t candidates[Ring];
  uint64_t bytes[Ring];
  const auto keep = [](uint64_t v) { asm volatile("" : : "r"(v)); };  // a read the compiler must not drop
  const auto hashStage = [&](size_t j) {
    const uint64_t h = Traits::Hash(values[j]);
    hashes[j % Ring] = h;
    FIndex.Prefetch(h);
  };
  const auto slotStage = [&](size_t j) {
    const int32_t c = FIndex.Candidate(hashes[j % Ring]);
    candidates[j % Ring] = c;
    if (c >= 0) Traits::Prefetch(FArray, c);
  };
  const auto valueStage = [&](size_t j) {
    const int32_t c = candidates[j % Ring];
    const uint64_t place = c >= 0 ? Traits::Read(FArray, c) : None;
    bytes[j % Ring] = place;
    keep(place);
  };
  const auto bytesStage = [&](size_t j) {
    if (bytes[j % Ring] != None) keep(Traits::ReadBytes(FArray, bytes[j % Ring]));
  };
  const size_t n = values.size();
  for (size_t j = 0; j < n && j < Stages * Ahead; ++j) hashStage(j);
  for (size_t j = 0; j < n && j < (Stages - 1) * Ahead; ++j) slotStage(j);
  for (size_t j = 0; j < n && j < (Stages - 2) * Ahead; ++j) valueStage(j);
  if constexpr (Traits::ReadsBytes) {
    for (size_t j = 0; j < n && j < Ahead; ++j) bytesStage(j);
  }
  for (size_t i = 0; i < n; ++i) {
    if (i + Stages * Ahead < n) hashStage(i + Stages * Ahead);
    if (i + (Stages - 1) * Ahead < n) slotStage(i + (Stages - 1) * Ahead);
    if (i + (Stages - 2) * Ahead < n) valueStage(i + (Stages - 2) * Ahead);
    if constexpr (Traits::ReadsBytes) {
      if (i + Ahead < n) bytesStage(i + Ahead);
    }
    indexes[i] = AddOrFindHashed(values[i], hashes[i % Ring]);
  }
}

// The unique values of booleans (char), integers (long long), numbers (double)
// and dates (TDateTime).
template <typename T>
class THashedArray : public THashedValues<T> {
 public:
  explicit THashedArray(int32_t capacity = 0) : THashedValues<T>(capacity) {}

  const std::vector<T>& Values() const { return this->FArray; }
  // Moves the unique values out; the owner makes its mapped array of them.
  std::vector<T> TakeArray() {
    if (this->FArray.size() != static_cast<size_t>(this->FUniqueValues)) ReportHashedArrayCountMismatch();
    return std::move(this->FArray);
  }
};

// The unique texts, compared as bytes and kept in one character array.
class THashedStringArray : public THashedValues<std::string_view> {
 public:
  explicit THashedStringArray(int32_t capacity = 0, bool filling = false)
      : THashedValues<std::string_view>(capacity, filling) {}

  const TMemoryMappedStrings& Values() const { return FArray; }
  TMemoryMappedStrings TakeArray();
};

// The distinct combinations of the value indexes of several inputs, each with a
// 64-bit slot for the result computed once per combination.
class TValueIndexCombinations {
 public:
  explicit TValueIndexCombinations(int32_t width);
  ~TValueIndexCombinations();
  TValueIndexCombinations(const TValueIndexCombinations&) = delete;
  TValueIndexCombinations& operator=(const TValueIndexCombinations&) = delete;

  // The slot of the record's combination (valid until the next call) and whether
  // the combination is new. One value-index array per input, read at element r.
  std::pair<int64_t*, bool> AddOrFind(int32_t r, std::span<const int32_t* const> valueIndexes);
  // The same, with valueIndexOf(j) giving the value index of input j for Width() inputs.
  template <class ValueIndexOf>
  std::pair<int64_t*, bool> AddOrFindBy(ValueIndexOf&& valueIndexOf) {
    const int64_t o = static_cast<int64_t>(FKeys.size());
    for (int32_t j = 0; j < FWidth; ++j) FKeys.push_back(valueIndexOf(j));
    return Insert(o);
  }

  int32_t Width() const { return FWidth; }
  size_t Count() const;
  const std::vector<int32_t>& Keys() const { return FKeys; }

 private:
  std::pair<int64_t*, bool> Insert(int64_t offset);

  struct TMap;
  int32_t FWidth;
  std::vector<int32_t> FKeys;
  std::unique_ptr<TMap> FMap;
};

}  // namespace DudizezAzevoz
