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

// A 64-bit mix of a key, for the tables of the expression attributes' input combinations.
inline uint64_t Key(uint64_t key) { return MulFold(key ^ K0, K1); }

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

// The 32-bit hashes of the table, before they are taken modulo its size: a boolean's byte; an
// integer's high and low halves XORed; a number's bit pattern the same way (0.0 and -0.0 share
// one); a text's djb2, cut to 31 bits.
inline uint32_t FoldedHash(uint64_t key) { return static_cast<uint32_t>(key >> 32) ^ static_cast<uint32_t>(key); }
inline uint32_t TextHash(std::string_view text) {
  uint32_t h = 5381;
  for (const char c : text) h = h * 33 + static_cast<unsigned char>(c);
  return h & 0x7FFFFFFFu;
}

// Hash, equality and storage of one value kind of the unique-value arrays, and
// the reads by which bulk adds bring a stored value close before comparing:
// Read touches what a comparison with value i reads first and, where that
// leads on to more (the bytes of a text), fetches it and returns its place for
// ReadBytes.
template <typename T>
struct THashedValueTraits {
  using TArray = std::vector<T>;
  static constexpr bool ReadsBytes = false;
  static uint32_t Hash(T v) { return FoldedHash(HashedKey(v)); }
  // What every comparison of one lookup needs of the value, made once.
  static uint64_t Probe(T v) { return HashedKey(v); }
  static bool Equal(const TArray& a, int32_t i, uint64_t, T v) { return HashedEqual(a[static_cast<size_t>(i)], v); }
  static bool NeverFound(T v) { return DudizezAzevoz::NeverFound(v); }
  static void Prefetch(const TArray& a, int32_t i) { __builtin_prefetch(a.data() + i); }
  static uint64_t Read(const TArray& a, int32_t i) { return HashedKey(a[static_cast<size_t>(i)]); }
  static uint64_t ReadBytes(const TArray&, uint64_t) { return 0; }
  static void Append(TArray& a, T v) { a.push_back(v); }
  static T Get(const TArray& a, int32_t i) { return a[static_cast<size_t>(i)]; }
  static uint64_t Count(const TArray& a) { return a.size(); }
  static void ReserveValues(TArray& a, uint64_t values, uint64_t) { a.reserve(values); }
};

// Texts: the same length and the same bytes.
template <>
struct THashedValueTraits<std::string_view> {
  using TArray = TMemoryMappedStrings;
  static constexpr bool ReadsBytes = true;
  static constexpr uint64_t NoBytes = ~uint64_t{0};
  static uint32_t Hash(std::string_view v) { return TextHash(v); }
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
  static std::string_view Get(const TArray& a, int32_t i) { return a.Get(static_cast<uint64_t>(i)); }
  static uint64_t Count(const TArray& a) { return a.Positions.size() - 1; }
  static void ReserveValues(TArray& a, uint64_t values, uint64_t bytes) { a.Reserve(values, bytes); }
};

// The buckets of the unique-value arrays: open addressing, at most half full. A value's probe
// sequence starts at its hash modulo the table size and steps on by CoprimeStep of the size. A
// bucket holds the index of the value in it plus one, so that 0 is the empty bucket (index -1): a
// table that the system zeroes costs no memory for the pages that no value reaches, which matters
// for the loader's columns, each opened with room for a million values.
class THashedIndex {
 public:
  // Room for capacity values: twice as many buckets, all empty. filling: the caller expects about
  // capacity values, so that every page of the table will be touched: the buckets are backed by huge
  // pages where the system offers them; one translation entry then covers far more of the randomly
  // probed buckets.
  explicit THashedIndex(int32_t capacity, bool filling = false);

  uint32_t TableSize() const { return FTableSize; }
  int32_t Step() const { return FStep; }
  bool NeedsGrowth(int32_t uniqueValues) const { return int64_t{uniqueValues} * 2 >= int64_t{FTableSize}; }
  // The size that growth doubles to: max(size, 2) * 2.
  uint32_t GrownSize() const;
  // All buckets empty at this size, with its step; the owner places its values again. filling as
  // for the constructor.
  void Reset(uint32_t size, bool filling);
  // Puts index in the first empty bucket of the hash's probe sequence.
  void Place(uint32_t hash, int32_t index) {
    uint32_t* buckets = FBuckets.get();
    uint32_t b = Home(hash);
    while (buckets[b] != 0) b = Next(b);
    buckets[b] = static_cast<uint32_t>(index) + 1;
  }

  // The index in the first bucket of the hash's probe sequence for which equal(index) holds; else
  // next, which is then stored in the empty bucket that ended the search.
  template <typename Equal>
  int32_t FindOrAdd(uint32_t hash, int32_t next, Equal&& equal) {
    uint32_t* buckets = FBuckets.get();
    uint32_t b = Home(hash);
    for (;;) {
      const uint32_t held = buckets[b];
      if (held == 0) {
        buckets[b] = static_cast<uint32_t>(next) + 1;
        return next;
      }
      const auto index = static_cast<int32_t>(held - 1);
      if (equal(index)) return index;
      b = Next(b);
    }
  }

  void Prefetch(uint32_t hash) const { __builtin_prefetch(FBuckets.get() + Home(hash)); }
  // The index in the hash's first bucket, or -1: what a lookup compares with first.
  int32_t Candidate(uint32_t hash) const {
    if (FTableSize == 0) return -1;
    return static_cast<int32_t>(FBuckets.get()[Home(hash)]) - 1;
  }
  uint64_t Bytes() const { return uint64_t{FTableSize} * sizeof(uint32_t); }

 private:
  // hash mod size, by a multiplication with the size's precomputed inverse instead of a division
  // (exact for every 32-bit hash and size).
  uint32_t Home(uint32_t hash) const {
    const uint64_t low = FInverse * hash;
    return static_cast<uint32_t>((static_cast<HashedArrayHash::TUInt128>(low) * FTableSize) >> 64);
  }
  // The step is below the size, so the sum cannot wrap.
  uint32_t Next(uint32_t b) const {
    b += static_cast<uint32_t>(FStep);
    return b >= FTableSize ? b - FTableSize : b;
  }

  struct TFree {
    void operator()(uint32_t* buckets) const;
  };

  uint32_t FTableSize = 0;
  uint64_t FInverse = 0;
  int32_t FStep = 1;
  std::unique_ptr<uint32_t[], TFree> FBuckets;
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
  // their buckets and then the values those name early, so that the cache misses
  // of neighbouring records overlap.
  void AddOrFindAll(std::span<const TValue> values, std::span<int32_t> indexes);

  // Room for this many values when the table has less, with the values held placed again at their
  // indexes; and room in the value array for them, textBytes of text among them, so that a large
  // list grows without copies.
  void Widen(int32_t values, uint64_t textBytes = 0) {
    LU_ASSERT(values >= 0 && values < 0x40000000);
    const uint32_t size = static_cast<uint32_t>(values) * 2;
    if (size > FIndex.TableSize()) Rebuild(size, true);
    Traits::ReserveValues(FArray, static_cast<uint64_t>(values), textBytes);
  }

  int32_t UniqueValues() const { return FUniqueValues; }
  const THashedIndex& Index() const { return FIndex; }

 protected:
  void AddOrFindAhead(std::span<const TValue> values, int32_t* indexes);
  [[gnu::always_inline]] int32_t AddOrFindHashed(TValue value, uint32_t hash) {
    if (FIndex.NeedsGrowth(FUniqueValues)) Grow();
    // A NaN equals nothing, so it is never found and needs no bucket. In the table, the NaNs of one bit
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
  // The table was half full, and the values placed again spread over all of the new one.
  [[gnu::noinline]] void Grow() { Rebuild(FIndex.GrownSize(), true); }
  // Empties the buckets at the new size and places the values 0 to FUniqueValues - 1 again in index
  // order (a NaN, never found, has none).
  void Rebuild(uint32_t size, bool filling) {
    FIndex.Reset(size, filling);
    for (int32_t i = 0; i < FUniqueValues; ++i) {
      const TValue value = Traits::Get(FArray, i);
      if (!Traits::NeverFound(value)) FIndex.Place(Traits::Hash(value), i);
    }
  }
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
    // A large table with few values touches few buckets, which stay cached as well (a loader
    // opens its tables with room for a million values).
    const uint64_t touchedBytes = uint64_t(FUniqueValues) * sizeof(uint32_t) * 4;
    if (FIndex.Bytes() <= CachedTableBytes || touchedBytes <= CachedTableBytes / 8) {
      for (size_t i = 0; i < block.size(); ++i) out[i] = AddOrFind(block[i]);
    } else {
      AddOrFindAhead(block, out);
    }
  }
}

template <typename TValue>
void THashedValues<TValue>::AddOrFindAhead(std::span<const TValue> values, int32_t* indexes) {
  // Stages Ahead records apart: hash and fetch the bucket; read the bucket and fetch
  // the value it names; read that value (and fetch a text's bytes); read the
  // bytes. The reads matter: a fetch that misses the TLB may be dropped, a read
  // never is, and the reads of neighbouring records still overlap. The stages
  // pass indexes and places, never pointers, as the table and arrays may move.
  constexpr size_t Ahead = 16;
  constexpr size_t Stages = Traits::ReadsBytes ? 4 : 3;
  constexpr size_t Ring = 128;
  static_assert(Ring > Stages * Ahead && (Ring & (Ring - 1)) == 0);
  constexpr uint64_t None = ~uint64_t{0};
  uint32_t hashes[Ring];
  int32_t candidates[Ring];
  uint64_t bytes[Ring];
  const auto keep = [](uint64_t v) { asm volatile("" : : "r"(v)); };  // a read the compiler must not drop
  const auto hashStage = [&](size_t j) {
    const uint32_t h = Traits::Hash(values[j]);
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
