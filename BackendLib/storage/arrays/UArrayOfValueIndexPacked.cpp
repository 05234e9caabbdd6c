/*
 * Packs an array of 32-bit value indexes into 32-bit words, with one width of 1, 2, 4, 8, 16 or 32
 * bits for the whole array. A value is stored with SpecialValueIndexCount added, so the special
 * negative indexes become small unsigned numbers. Writing needs the psNormal state and widens or
 * lengthens the array as values and positions demand. Compact then replaces long equal runs at the
 * ends by FFillValue: psZero keeps no words at all, psRange keeps only the positions from MinRunL
 * up to but not including MaxRunL. GetRun reads back in any of these states, and tofromStream
 * compacts before saving and checks the fields and word count when loading.
 */
#include "storage/arrays/UArrayOfValueIndexPacked.h"

#include "UAssert.h"
#include "lu/exception.h"
#include "storage/arrays/UHugePages.h"
#include "storage/arrays/UPrefaultPages.h"
#include "storage/streams/UBufferedStream.h"
#include "storage/streams/UEncryptedCompressedStream.h"
#include "storage/streams/UStreamBytes.h"
#include "storage/document/UStreamLoadSave.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

// Used to turn positions into words: 33 positions at 32 per word need (33 + 31) / 32 = 2 words,
// and 0 positions need none. The sum is made in 64 bits, so lengths near INT32_MAX do not
// overflow.
int64_t DivRoundUp(int64_t a, int64_t b) {
  LU_ASSERT(a >= 0 && b >= 0);
  return (a + b - 1) / b;
}

TArrayOfValueIndexPacked::TArrayOfValueIndexPacked() { SetWidth(5); }

// indBits is the base-2 logarithm of the positions in a word: 5 gives 32 positions of 1 bit, 2
// gives 4 positions of 8 bits, 0 gives one of 32 bits. Only the derived fields change here; words
// already packed at another width must be replaced by the caller.
void TArrayOfValueIndexPacked::SetWidth(int32_t indBits) {
  FIndBits = indBits;
  FIndMask = (1 << indBits) - 1;
  FValBits = 32 >> indBits;
  // Shifting a 32-bit number by 32 is undefined in C++, so the full width gets its mask spelled
  // out.
  FValMask = FValBits == 32 ? 0xFFFFFFFFu : (1u << FValBits) - 1;
}

// Replaces one value, first widening until the stored number fits and then doubling the length
// until i exists. Writing position 5 of an empty array thus leaves a length of 8, which
// Compact(length) can cut back afterwards.
void TArrayOfValueIndexPacked::Set(int32_t i, int32_t value) {
  LU_ASSERT(PackedState == psNormal);
  // Added in 64 bits, because a value near INT32_MAX would overflow an int32_t.
  const int64_t stored = int64_t{value} + SpecialValueIndexCount;
  LU_ASSERT_REPORT(stored >= 0, "Value.Index + SpecialValueIndexCount >= 0", 33, "");
  const uint32_t s = static_cast<uint32_t>(stored);
  while (FValMask < s) {
    LU_ASSERT(FIndBits > 0);
    // One step down in index bits doubles the value width and repacks the whole array, so a large
    // value arriving late can cost several passes.
    SetIndBits(FIndBits - 1);
  }
  while (i >= FLength) SetLength(FLength * 2 > 0 ? FLength * 2 : 1);
  // Fetched only now, since both widening and lengthening may replace the storage.
  uint32_t* words = FPackedData.WritableData();
  const uint32_t shift = (static_cast<uint32_t>(i) & static_cast<uint32_t>(FIndMask)) * static_cast<uint32_t>(FValBits);
  uint32_t& word = words[static_cast<uint32_t>(i) >> FIndBits];
  // The slot is cleared before the new bits are put in; otherwise bits of the old value would
  // remain. At 8 bits, position 6 is in word 1 at shift 16.
  word = (word & ~(FValMask << shift)) | (s << shift);
}

namespace {

// Whole words of value indexes, Bits wide each; unsigned sums, as indexes near INT32_MAX are allowed.
template <uint32_t Bits>
void PackWords(uint32_t* words, const int32_t* values, uint64_t wordCount) {
  // The first value lands in the lowest bits: stored numbers 1, 2, 3, 4 at 8 bits give 0x04030201.
  // Nothing is masked, so a value wider than Bits would spill into its neighbours; callers must
  // have chosen a sufficient width.
  constexpr uint32_t PerWord = 32 / Bits;
  for (uint64_t w = 0; w < wordCount; ++w) {
    uint32_t word = 0;
    for (uint32_t k = 0; k < PerWord; ++k)
      word |= (static_cast<uint32_t>(values[k]) + SpecialValueIndexCount) << (k * Bits);
    words[w] = word;
    values += PerWord;
  }
}

// The count values from packed position first, at a width known when compiling, so that the shifts
// and masks are constants.
template <uint32_t Bits>
void UnpackRun(const uint32_t* words, uint32_t first, int32_t count, int32_t* out) {
  constexpr uint32_t PerWord = 32 / Bits;
  constexpr uint32_t Mask = Bits == 32 ? ~uint32_t{0} : (uint32_t{1} << Bits) - 1;
  constexpr auto Special = static_cast<uint32_t>(SpecialValueIndexCount);
  for (int32_t j = 0; j < count; ++j) {
    const uint32_t i = first + static_cast<uint32_t>(j);
    // The subtraction is unsigned and wraps, so a stored 0 comes back as the negative number
    // -SpecialValueIndexCount after the cast.
    out[j] = static_cast<int32_t>(((words[i / PerWord] >> ((i % PerWord) * Bits)) & Mask) - Special);
  }
}

}  // namespace

// Works on packed positions and ignores PackedState: in psRange, packed position 0 is array
// position MinRunL, and the caller has to make that shift. The switch picks an unpacker with a
// constant width once per run instead of once per value.
void TArrayOfValueIndexPacked::RawRun(int32_t first, int32_t count, int32_t* out) const {
  const uint32_t* words = FPackedData.data();
  const auto at = static_cast<uint32_t>(first);
  switch (FValBits) {
    case 1:
      return UnpackRun<1>(words, at, count, out);
    case 2:
      return UnpackRun<2>(words, at, count, out);
    case 4:
      return UnpackRun<4>(words, at, count, out);
    case 8:
      return UnpackRun<8>(words, at, count, out);
    case 16:
      return UnpackRun<16>(words, at, count, out);
    case 32:
      return UnpackRun<32>(words, at, count, out);
    default:
      for (int32_t j = 0; j < count; ++j) out[j] = Raw(first + j) - SpecialValueIndexCount;
  }
}

// Reads count values from start in whichever state the array is, without unpacking the rest. The
// range must lie within FLength, which also keeps start + count inside an int32_t.
void TArrayOfValueIndexPacked::GetRun(int32_t start, int32_t count, int32_t* out) const {
  LU_ASSERT(start >= 0 && count >= 0 && int64_t{start} + count <= FLength);
  switch (PackedState) {
    case psNormal:
      RawRun(start, count, out);
      return;
    case psZero:
      std::fill_n(out, count, FFillValue);
      return;
    case psRange: {
      const int32_t end = start + count;
      // Both bounds are clamped into the request, splitting it into fill, packed and fill parts,
      // any of which may be empty. With MinRunL 8 and MaxRunL 16, reading 8 values from 4 gives 4
      // fill values, then packed positions 0 to 3. A request wholly before the range gives
      // innerStart = innerEnd = end, and RawRun gets a count of 0.
      const int32_t innerStart = std::clamp(MinRunL, start, end);
      const int32_t innerEnd = std::clamp(MaxRunL, innerStart, end);
      std::fill(out, out + (innerStart - start), FFillValue);
      RawRun(innerStart - MinRunL, innerEnd - innerStart, out + (innerStart - start));
      std::fill(out + (innerEnd - start), out + count, FFillValue);
      return;
    }
  }
  std::fill_n(out, count, -1);
}

// Does the work of Set for consecutive positions, but finds the extremes first, so that width and
// length are settled before any word is written and whole words can be stored without reading
// them.
void TArrayOfValueIndexPacked::SetRun(int32_t start, const int32_t* values, int32_t count) {
  LU_ASSERT(PackedState == psNormal);
  if (count <= 0) return;
  LU_ASSERT(start >= 0 && int64_t{start} + count - 1 <= INT32_MAX);
  int32_t smallest = values[0];
  int32_t largest = values[0];
  for (int32_t k = 1; k < count; ++k) {
    smallest = std::min(smallest, values[k]);
    largest = std::max(largest, values[k]);
  }
  // The smallest value decides whether all can be stored as unsigned numbers, the largest decides
  // the width.
  LU_ASSERT_REPORT(int64_t{smallest} + SpecialValueIndexCount >= 0, "Value.Index + SpecialValueIndexCount >= 0", 33,
                   "");
  const uint32_t top = static_cast<uint32_t>(int64_t{largest} + SpecialValueIndexCount);
  while (FValMask < top) {
    LU_ASSERT(FIndBits > 0);
    SetIndBits(FIndBits - 1);
  }
  const int32_t last = start + (count - 1);
  while (last >= FLength) SetLength(FLength * 2 > 0 ? FLength * 2 : 1);
  // The pointer stays valid for the rest of the method because nothing below widens or lengthens
  // the array.
  uint32_t* words = FPackedData.WritableData();
  const auto put = [&](uint32_t i, int32_t value) {
    const uint32_t s = static_cast<uint32_t>(int64_t{value} + SpecialValueIndexCount);
    const uint32_t shift = (i & static_cast<uint32_t>(FIndMask)) * static_cast<uint32_t>(FValBits);
    uint32_t& word = words[i >> FIndBits];
    word = (word & ~(FValMask << shift)) | (s << shift);
  };
  uint32_t i = static_cast<uint32_t>(start);
  // One past the end may be 2^31, which only the unsigned type can hold.
  const uint32_t end = static_cast<uint32_t>(last) + 1;
  const int32_t* v = values;
  // The head up to a word boundary and the tail after the last whole word share their words with other positions.
  for (; i < end && (i & static_cast<uint32_t>(FIndMask)) != 0; ++i) put(i, *v++);
  // With 4 positions per word, start 3 and count 10, the head writes position 3, two whole words
  // take 4 to 11, and the tail writes 12.
  const uint64_t whole = (end - i) >> FIndBits;
  if (whole > 0) {
    uint32_t* first = words + (i >> FIndBits);
    switch (FValBits) {
      case 1:
        PackWords<1>(first, v, whole);
        break;
      case 2:
        PackWords<2>(first, v, whole);
        break;
      case 4:
        PackWords<4>(first, v, whole);
        break;
      case 8:
        PackWords<8>(first, v, whole);
        break;
      case 16:
        PackWords<16>(first, v, whole);
        break;
      default:
        PackWords<32>(first, v, whole);
        break;
    }
    const uint64_t done = whole << FIndBits;
    i += static_cast<uint32_t>(done);
    v += done;
  }
  for (; i < end; ++i) put(i, *v++);
}

// Changes the length at the current width. A psZero or psRange array can only be set to length 0,
// which brings it back to psNormal; its words do not cover all positions, so another length could
// not be cut from them.
void TArrayOfValueIndexPacked::SetLength(int32_t l) {
  LU_ASSERT(PackedState == psNormal || l == 0);
  PackedState = psNormal;
  FCompacted = false;
  const bool shrinking = l < FLength;
  FLength = l;
  const uint64_t words = static_cast<uint64_t>(DivRoundUp(l, int64_t{1} << FIndBits));
  if (words != FPackedData.size()) FPackedData.SetLength(words);
  // Positions cut off inside the last word read as zero when the array grows again.
  const uint32_t used = static_cast<uint32_t>(l) & static_cast<uint32_t>(FIndMask);
  if (shrinking && used != 0) {
    // Keeps the low bits of the positions still in use: length 5 at 8 bits leaves one position in
    // the last word, so keep is 0xFF. As used is below the positions per word, the shift stays
    // under 32.
    const uint32_t keep = (1u << (used * static_cast<uint32_t>(FValBits))) - 1;
    uint32_t& last = FPackedData.WritableData()[words - 1];
    last &= keep;
  }
}

// Takes over words already packed at the given width. Their count must match the length exactly,
// neither short nor with spare words, as SetLength would have made it.
void TArrayOfValueIndexPacked::AdoptWords(int32_t indBits, int32_t length, TMemoryMappedFileArray<uint32_t>&& words) {
  LU_ASSERT_REPORT(indBits >= 0 && indBits <= 5 && length >= 0 &&
                       static_cast<int64_t>(words.size()) == DivRoundUp(length, int64_t{1} << indBits),
                   "words.size() == DivRoundUp(length, 1 << indBits)", __LINE__, "");
  SetWidth(indBits);
  FLength = length;
  FPackedData = std::move(words);
  PackedState = psNormal;
  FCompacted = false;
}

// Represents length copies of value without any words. The narrow width does not limit value,
// which is held in FFillValue as a full int32_t. The array is in psZero afterwards, so Set and
// SetRun refuse it.
void TArrayOfValueIndexPacked::SetAll(int32_t length, int32_t value) {
  LU_ASSERT_REPORT(int64_t{value} + SpecialValueIndexCount >= 0, "Value.Index + SpecialValueIndexCount >= 0", 33, "");
  SetWidth(5);
  FPackedData.SetLength(0);
  FLength = length;
  PackedState = psZero;
  FFillValue = value;
  MinRunL = MaxRunL = 0;
  FCompacted = true;
}

namespace {

void PackRun(uint32_t bits, uint32_t* words, const int32_t* values, uint64_t wordCount) {
  switch (bits) {
    case 1:
      return PackWords<1>(words, values, wordCount);
    case 2:
      return PackWords<2>(words, values, wordCount);
    case 4:
      return PackWords<4>(words, values, wordCount);
    case 8:
      return PackWords<8>(words, values, wordCount);
    case 16:
      return PackWords<16>(words, values, wordCount);
    default:
      return PackWords<32>(words, values, wordCount);
  }
}

}  // namespace

// Changes the width and repacks the values. If the width is already n, nothing happens and a
// psZero or psRange state remains; otherwise the array ends up in psNormal. When narrowing, n is
// only a wish: values that do not fit make the result wider.
void TArrayOfValueIndexPacked::SetIndBits(int32_t n) {
  if (n == FIndBits) return;
  if (PackedState == psNormal && n < FIndBits) {
    // Wider values always fit: a run of positions at a time, unpacked and packed at widths known when
    // compiling. A loader widens an array already as long as its column, mostly still zero, so runs of
    // zero words are left as the fresh zero words they become.
    TArrayOfValueIndexPacked repacked;
    repacked.SetWidth(n);
    repacked.SetLength(FLength);
    constexpr int32_t Run = 4096;  // a multiple of the positions of a word at every width
    const uint32_t oldPerWord = 1u << FIndBits;
    const uint32_t newPerWord = 1u << n;
    const uint32_t* oldWords = FPackedData.data();
    uint32_t* newWords = repacked.FPackedData.WritableData();
    int32_t values[Run];
    for (int32_t first = 0; first < FLength; first += Run) {
      const int32_t count = std::min(Run, FLength - first);
      const uint32_t wordsFrom = static_cast<uint32_t>(first) >> FIndBits;
      const uint32_t wordsTo = static_cast<uint32_t>(DivRoundUp(first + count, oldPerWord));
      if (std::all_of(oldWords + wordsFrom, oldWords + wordsTo, [](uint32_t w) { return w == 0; })) continue;
      RawRun(first, count, values);
      // The positions past the length in the last word stay zero, as the unused ones of a word are.
      const auto newCount = static_cast<uint32_t>(DivRoundUp(count, newPerWord));
      std::fill(values + count, values + newCount * newPerWord, -SpecialValueIndexCount);
      PackRun(static_cast<uint32_t>(repacked.FValBits), newWords + (static_cast<uint32_t>(first) >> n), values,
              newCount);
    }
    // The old width must stay in force until the loop is done, because RawRun reads the old words
    // by it.
    SetWidth(n);
    FPackedData = std::move(repacked.FPackedData);
    return;
  }
  TArrayOfValueIndexPacked repacked;
  repacked.SetWidth(n);
  repacked.SetLength(FLength);
  // Set widens the copy again when a value needs it: asked for 1 bit while a stored number is 3,
  // the copy goes to 2 bits. That is why the final width is taken from the copy and not from n.
  for (int32_t i = 0; i < FLength; ++i) repacked.Set(i, Get(i));
  SetWidth(repacked.FIndBits);
  FLength = repacked.FLength;
  FPackedData = std::move(repacked.FPackedData);
  PackedState = psNormal;
}

// Chooses the narrowest width for values up to n, by the number that would be stored. A stored 200
// is above 15 but not above 255, so it gets indBits 2, which is 8 bits.
void TArrayOfValueIndexPacked::SetBitsFor(int32_t n) {
  const uint32_t s = static_cast<uint32_t>(n) + SpecialValueIndexCount;
  int32_t indBits = 0;
  if (s <= 1) {
    indBits = 5;
  } else if (s <= 3) {
    indBits = 4;
  } else if (s <= 15) {
    indBits = 3;
  } else if (s <= 255) {
    indBits = 2;
  } else if (s <= 65535) {
    indBits = 1;
  }
  SetIndBits(indBits);
}

// Drops equal runs at the ends when that saves enough. A negative length keeps the current one; a
// different length is applied first and clears FCompacted, so the scan runs again. An array
// already marked as compacted returns at once.
void TArrayOfValueIndexPacked::Compact(int32_t length) {
  if (length >= 0 && length != FLength) SetLength(length);
  if (FCompacted) return;
  // Sets the flag on whichever way the method is left, including the return for runs too short to
  // be worth dropping.
  struct MarkCompacted {
    bool& flag;
    ~MarkCompacted() { flag = true; }
  } mark{FCompacted};
  LU_ASSERT(PackedState == psNormal);

  if (FLength == 0) {
    SetWidth(5);
    FPackedData.SetLength(0);
    PackedState = psNormal;
    MinRunL = MaxRunL = FFillValue = 0;
    return;
  }
  const int32_t first = Get(0);
  const int32_t lastValue = Get(FLength - 1);
  int32_t lead = 1;
  while (lead < FLength && Get(lead) == first) ++lead;
  if (lead == FLength) {
    PackedState = psZero;
    FFillValue = first;
    FPackedData.SetLength(0);
    SetWidth(5);
    return;
  }
  int32_t trail = 1;
  while (trail < FLength && Get(FLength - 1 - trail) == lastValue) ++trail;
  int32_t fill = 0;
  if (first != lastValue) {
    // With different values at the two ends only one run can be the fill, and the longer one is
    // chosen. Of 10000 values with 6000 equal at the start and 10 at the end, positions 6000 to
    // 9999 stay packed and the first value is the fill.
    if (trail < lead) {
      MinRunL = lead;
      MaxRunL = FLength;
      fill = first;
    } else {
      MinRunL = 0;
      MaxRunL = FLength - trail;
      fill = lastValue;
    }
  } else {
    // Both ends hold the same value, so both runs are dropped and only the middle stays packed.
    MinRunL = lead;
    MaxRunL = FLength - trail;
    fill = first;
  }
  const int32_t covered = FLength - (MaxRunL - MinRunL);
  // For 1024 positions or fewer the array stays psNormal, and the range fields are reset because
  // they were already set above.
  if (covered <= 1024) {
    MinRunL = MaxRunL = FFillValue = 0;
    return;
  }
  if (FValBits < 8) {
    const int32_t ValuesPerByte = 8 / FValBits;
    // The copy below moves whole bytes, so the range grows outwards to byte boundaries. At 2 bits,
    // 1030 to 5001 becomes 1028 to 5004. The added positions in front hold the fill value anyway,
    // and MaxRunL may end up slightly above FLength, still inside the last word.
    MinRunL = MinRunL / ValuesPerByte * ValuesPerByte;
    MaxRunL = static_cast<int32_t>(DivRoundUp(MaxRunL, ValuesPerByte) * ValuesPerByte);
    const int32_t newLength = MaxRunL - MinRunL;
    LU_ASSERT(8 % FValBits == 0 && MinRunL % ValuesPerByte == 0 && MaxRunL % ValuesPerByte == 0 &&
              newLength % ValuesPerByte == 0);
  } else {
    LU_ASSERT(FValBits % 8 == 0);
  }
  const int32_t newLen = MaxRunL - MinRunL;
  const uint64_t len = static_cast<uint64_t>(newLen) * static_cast<uint64_t>(FValBits) / 8;
  const uint64_t src_ofs = static_cast<uint64_t>(MinRunL) * static_cast<uint64_t>(FValBits) / 8;
  const uint64_t words = static_cast<uint64_t>(DivRoundUp(newLen, int64_t{1} << FIndBits));
  TMemoryMappedFileArray<uint32_t> newData;
  newData.SetLength(words);
  LU_ASSERT(len + src_ofs <= FPackedData.size() * 4);
  LU_ASSERT_REPORT(len <= newData.size() * 4, "len <= newarr.FPackedData.size() * 4", 161, "");
  // The copy may fill only part of the last word, for instance 6 bytes of 8, so its other bytes
  // are zeroed beforehand.
  if (words > 0) newData.WritableData()[words - 1] = 0;
  // A byte offset that is no multiple of 4 shifts positions correctly only if the low byte of a
  // word comes first in memory, so this step relies on little-endian words.
  std::memcpy(newData.WritableData(), reinterpret_cast<const uint8_t*>(FPackedData.data()) + src_ofs, len);
  FPackedData = std::move(newData);
  FFillValue = fill;
  PackedState = psRange;
}

namespace {

// The words from a data file's reader, which cannot map them nor tell its size: read into room
// set aside at once for the count (up to a bound, address space only until the words arrive),
// on huge pages faulted in by a thread beside this one, in the steps of any stream without a size,
// so that the array is neither moved nor copied while it grows and a damaged count still costs little.
void LoadWordsFromReader(TArrayLayout layout, TStream& stream, TMemoryMappedFileArray<uint32_t>& words) {
  constexpr uint64_t ReservedWords = uint64_t{128} << 20;
  uint64_t count = 0;
  // The layout decides how the count is stored: 8 bytes followed by a pad length and that many
  // bytes to skip, or just 4 bytes.
  if (layout == TArrayLayout::Count64Padded) {
    stream.ReadBuffer(&count, 8);
    uint8_t pad = 0;
    stream.ReadBuffer(&pad, 1);
    SkipBytes(stream, pad, false);
  } else {
    uint32_t count32 = 0;
    stream.ReadBuffer(&count32, 4);
    count = count32;
  }
  // Keeps the size in bytes, count * 4, from wrapping around.
  if (count > std::numeric_limits<uint64_t>::max() / 4) throw lu::exception("Stream Read Error");
  std::vector<uint32_t> read;
  // Up to this capacity the resizes below do not move the block, which the prefaulter relies on,
  // as it was given the block's address.
  read.reserve(static_cast<size_t>(std::min(count, ReservedWords)));
  AdviseHugePages(read.data(), read.capacity() * sizeof(uint32_t));
  TPagePrefaulter prefaulter(read.data(), read.capacity() * sizeof(uint32_t));
  uint64_t done = 0;
  while (done < count) {
    // Each step reads at most as much as has already arrived, or the fixed first step if that is
    // larger. The amount therefore doubles, and a count beyond the end of the stream fails before
    // much memory is taken.
    const uint64_t step = std::min(count - done, std::max<uint64_t>(done, UnsizedReadStepBytes / 4));
    // The room beyond the reservation is a new block: the prefaulter's is about to be freed.
    if (done + step > read.capacity()) prefaulter.Stop();
    prefaulter.Reached(static_cast<size_t>(done + step) * sizeof(uint32_t));
    read.resize(static_cast<size_t>(done + step));
    stream.ReadBuffer(read.data() + done, step * 4);
    done += step;
  }
  words = TMemoryMappedFileArray<uint32_t>(std::move(read));
}

}  // namespace

// Saves or loads through the same sequence of fields, so their order and sizes are the format.
// Saving may change the representation of this array, since it is compacted first, but not its
// values.
void TArrayOfValueIndexPacked::tofromStream(const TLoadSave& ls, TStream& stream) {
  // The reports name the versions by number; these keep the numbers tied to their names.
  static_assert(MajorPackedIndexStream == 5);
  LU_ASSERT(ls.includesMajor(5));
  if (ls.isSaving()) Compact(-1);
  // A load that fails on the way leaves an empty array: the fields read so far
  // would not match the words.
  struct TResetUnlessLoaded {
    TArrayOfValueIndexPacked& array;
    bool active;
    ~TResetUnlessLoaded() {
      if (active) array = TArrayOfValueIndexPacked();
    }
  } reset{*this, ls.isLoading()};
  uint8_t compressed = 0;
  // State and width go through locals, so loaded ones reach the array only after the range check
  // below. The other fields are read straight into the array, which the reset above undoes on
  // failure.
  int32_t state = PackedState;
  int32_t indBits = FIndBits;
  ls.tofromBinary8(stream, compressed);
  ls.tofromBinary32(stream, state);
  ls.tofromBinary32(stream, MinRunL);
  ls.tofromBinary32(stream, MaxRunL);
  ls.tofromBinary32(stream, FFillValue);
  ls.tofromBinary32(stream, indBits);
  ls.tofromBinary32(stream, FLength);
  if (ls.isSaving()) {
    ls.tofromArray(stream, FPackedData);
    return;
  }
  // Fields from outside: a state, width or range that Get could not honour is damage.
  if (state < psNormal || state > psRange || indBits < 0 || indBits > 5 || FLength < 0 ||
      (state == psRange && (MinRunL < 0 || MaxRunL < MinRunL))) {
    *this = TArrayOfValueIndexPacked();
    throw lu::exception("Corrupt packed value-index array.");
  }
  PackedState = static_cast<TPackedState>(state);
  // Must precede the check of the word count, which uses FIndBits.
  SetWidth(indBits);
  FCompacted = ls.includesMinor(MinorCompactedPackedIndexes) || PackedState != psNormal;
  // A compressed block has three numbers in front, of which the second is the count of words and
  // the third the count of compressed bytes. Saving writes 0 for this flag.
  if (compressed == 1) {
    static_assert(MajorUncompressedPackedIndexes == 10 && MinorUncompressedPackedIndexes == 10);
    LU_ASSERT(ls.excludesMajor(10));
    LU_ASSERT(ls.excludesMinor(10));
    int32_t ignored = 0;
    int32_t words = 0;
    int32_t bytes = 0;
    ls.tofromBinary32(stream, ignored);
    ls.tofromBinary32(stream, words);
    ls.tofromBinary32(stream, bytes);
    if (words < 0 || bytes < 0) throw lu::exception("Stream Read Error");
    std::string packed;
    ReadBytesGrowing(stream, static_cast<uint64_t>(bytes), packed);
    const std::string inflated = ZlibUncompress(std::move(packed), static_cast<uint64_t>(words) * 4);
    // Too little output would make the copy below read past the end of inflated.
    if (inflated.size() < static_cast<uint64_t>(words) * 4) throw lu::exception("ZLIBCHECK");
    FPackedData.SetLength(static_cast<uint64_t>(words));
    if (words > 0) std::memcpy(FPackedData.WritableData(), inflated.data(), static_cast<size_t>(words) * 4);
  } else if (dynamic_cast<TEncryptedCompressedStreamReader*>(&stream)) {
    LoadWordsFromReader(ArrayLayoutOf(ls), stream, FPackedData);
  } else {
    ls.tofromArray(stream, FPackedData);
  }
  // The words must hold every packed position, or Get would read past them.
  const int64_t packedValues = PackedState == psNormal ? FLength : PackedState == psRange ? MaxRunL - MinRunL : 0;
  if (static_cast<int64_t>(FPackedData.size()) < DivRoundUp(packedValues, int64_t{1} << FIndBits)) {
    *this = TArrayOfValueIndexPacked();
    throw lu::exception("Corrupt packed value-index array.");
  }
  // Reached only when all fields and words fit together; any exception before this point empties
  // the array.
  reset.active = false;
}

}  // namespace DudizezAzevoz
