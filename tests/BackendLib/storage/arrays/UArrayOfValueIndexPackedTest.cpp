/*
 * Tests a packed array that stores each value index plus 4 in 1, 2, 4, 8, 16 or 32 bits, so the
 * special indexes -4 to -1 fit too. Arrays are filled, widened, compacted or streamed, then
 * compared with a plain vector. Bulk writes and widening must match the exact words that single
 * writes leave, and bulk reads must match Get. Once compacted, an array is read through a fill
 * value and, in state psRange, the words of one stretch. The stream tests rely on the byte layout:
 * a flag byte, then 4-byte fields at fixed offsets.
 */
#include "storage/arrays/UArrayOfValueIndexPacked.h"

#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/storage/StreamProbes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <vector>

using testing::HasSubstr;

namespace DudizezAzevoz {
namespace {

using lu_test::MessageOf;

// Builds an array at its final width before any value is written, so no Set has to widen it and
// ValBits depends on the largest value alone.
TArrayOfValueIndexPacked Filled(const std::vector<int32_t>& values) {
  TArrayOfValueIndexPacked a;
  a.SetLength(0);
  // -4 is the lowest index, stored as 0. An empty input keeps it and so asks for the 1-bit width.
  int32_t largest = -4;
  for (int32_t v : values) largest = std::max(largest, v);
  a.SetBitsFor(largest);
  a.SetLength(static_cast<int32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) a.Set(static_cast<int32_t>(i), values[i]);
  return a;
}

// The length is compared first, so Get is not called past the end. A failed ASSERT leaves only
// this helper; the calling test goes on.
void ExpectValues(const TArrayOfValueIndexPacked& a, const std::vector<int32_t>& values) {
  ASSERT_EQ(a.Length(), static_cast<int32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(a.Get(static_cast<int32_t>(i)), values[i]) << i;
}

// The stored number is the index plus 4, and the width is the smallest power of two in bits that
// holds it. Index 11 is stored as 15 and fits 4 bits; 12 is stored as 16 and needs 8. The rows sit
// on both sides of such limits.
TEST(ArrayOfValueIndexPacked, WidthForLargestIndex) {
  struct Row {
    int32_t largest;
    int32_t bits;
  };
  for (const Row& row : {Row{-4, 1}, Row{-3, 1}, Row{-1, 2}, Row{0, 4}, Row{1, 4}, Row{11, 4}, Row{12, 8}, Row{251, 8},
                         Row{252, 16}, Row{65531, 16}, Row{65532, 32}}) {
    TArrayOfValueIndexPacked a;
    a.SetBitsFor(row.largest);
    EXPECT_EQ(a.ValBits(), row.bits) << row.largest;
  }
}

TEST(ArrayOfValueIndexPacked, SetWidensAndKeepsValues) {
  TArrayOfValueIndexPacked a = Filled({0, 1, -4, 1, 0, 1, 0, 1, 1});
  EXPECT_EQ(a.ValBits(), 4);
  EXPECT_EQ(a.PackedData()[0] & 0xF, 4u);  // value index 0 is stored as 4
  // Position 2 takes bits 8 to 11, as positions fill a word from its low end. Its index -4 is
  // stored as 0.
  EXPECT_EQ((a.PackedData()[0] >> 8) & 0xF, 0u);
  // 12 is stored as 16, one more than 4 bits hold, so the whole array moves to 8 bits.
  a.Set(3, 12);
  EXPECT_EQ(a.ValBits(), 8);
  ExpectValues(a, {0, 1, -4, 12, 0, 1, 0, 1, 1});
  // 100004 is over 65535, so the width goes from 8 straight to 32 bits.
  a.Set(4, 100000);
  EXPECT_EQ(a.ValBits(), 32);
  ExpectValues(a, {0, 1, -4, 12, 100000, 1, 0, 1, 1});
  // -5 would be stored as -1, which no width can hold, so Set refuses it.
  EXPECT_THAT(MessageOf([&] { a.Set(0, -5); }), HasSubstr("Value.Index + SpecialValueIndexCount >= 0"));
}

TEST(ArrayOfValueIndexPacked, SetBeyondLengthDoubles) {
  TArrayOfValueIndexPacked a;
  a.Set(0, -4);
  EXPECT_EQ(a.Length(), 1);
  // Doubling from 1 gives 2, 4 and then 8, the first length that holds position 5. The positions
  // in between hold zero bits, which read as -4.
  a.Set(5, 1);
  EXPECT_EQ(a.Length(), 8);
  ExpectValues(a, {-4, -4, -4, -4, -4, 1, -4, -4});
}

TEST(ArrayOfValueIndexPacked, ShrinkingForgetsCutValues) {
  // Six 4-bit values share one 32-bit word, so cutting to two must clear bits inside a word that
  // stays. Otherwise the old 3s would come back when the array grows again.
  TArrayOfValueIndexPacked a = Filled({3, 3, 3, 3, 3, 3});
  a.SetLength(2);
  a.SetLength(6);
  ExpectValues(a, {3, 3, -4, -4, -4, -4});
}

TEST(ArrayOfValueIndexPacked, CompactsEqualValuesToNoWords) {
  TArrayOfValueIndexPacked a = Filled(std::vector<int32_t>(5000, 7));
  a.Compact();
  EXPECT_EQ(a.State(), psZero);
  EXPECT_EQ(a.PackedData().size(), 0u);
  EXPECT_EQ(a.ValBits(), 1);
  for (int32_t i = 0; i < 5000; ++i) ASSERT_EQ(a.Get(i), 7);
  // With no words left there is nowhere to write, so Set is refused even for the value the
  // position already has.
  EXPECT_THAT(MessageOf([&] { a.Set(0, 7); }), HasSubstr("PackedState == psNormal"));
}

// Gives a run of 7s followed by 100 positions that alternate between largest and 3. Neighbours
// differ there, so only the leading run is worth cutting.
std::vector<int32_t> RunThenMixed(int32_t lead, int32_t largest) {
  std::vector<int32_t> v(static_cast<size_t>(lead), 7);
  for (int32_t i = 0; i < 100; ++i) v.push_back(i % 2 ? 3 : largest);
  v.back() = 1;  // unlike its neighbour
  return v;
}

TEST(ArrayOfValueIndexPacked, CompactsLongLeadingRunToRange) {
  struct Row {
    const char* name;
    int32_t largest;  // sets the width
    int32_t min, max;
  };
  // The range bounds are the same for each width because 3000 and 3100 fall on byte borders in all
  // of them, even with four 2-bit values to a byte. No rounding shows up here.
  for (const Row& row : {Row{"4 bits", 9, 3000, 3100}, Row{"8 bits", 200, 3000, 3100},
                         Row{"16 bits", 60000, 3000, 3100}, Row{"2 bits", -1, 3000, 3100}}) {
    SCOPED_TRACE(row.name);
    std::vector<int32_t> v = RunThenMixed(3000, row.largest);
    // 7 and 3 do not fit 2 bits, so this row is rewritten with -4 to -1, stored as 0 to 3. The run
    // becomes -4 and the tail alternates -1 and -2.
    if (row.largest < 3) {
      for (size_t i = 3000; i < v.size(); ++i) v[i] = i % 2 ? -2 : -1;
      v.back() = -3;
      std::fill(v.begin(), v.begin() + 3000, -4);
    }
    TArrayOfValueIndexPacked a = Filled(v);
    a.Compact();
    EXPECT_EQ(a.State(), psRange);
    EXPECT_EQ(a.FillValue(), v[0]);
    EXPECT_EQ(a.RangeStart(), row.min);
    EXPECT_EQ(a.RangeEnd(), row.max);
    EXPECT_TRUE(a.IsCompacted());
    ExpectValues(a, v);
  }
  // The run must be long enough to pay off: with 1000 equal values in front, Compact leaves the
  // array in psNormal.
  TArrayOfValueIndexPacked shortRun = Filled(RunThenMixed(1000, 9));
  shortRun.Compact();
  EXPECT_EQ(shortRun.State(), psNormal);
  ExpectValues(shortRun, RunThenMixed(1000, 9));
}

// 3001 is 375 * 8 + 1, so the leading run ends one value into a byte. The bounds must still be
// multiples of 8, since the kept stretch is made of whole bytes.
TEST(ArrayOfValueIndexPacked, RangeRoundsToBytesForNarrowWidths) {
  // 1-bit values: 8 per byte; a stretch [3001, 3013) widens to [3000, 3016).
  std::vector<int32_t> v(3001, -4);
  for (int i = 0; i < 12; ++i) v.push_back(i % 2 ? -4 : -3);
  v.resize(v.size() + 2000, -3);
  v[3001 + 11] = -4;
  TArrayOfValueIndexPacked a = Filled(v);
  EXPECT_EQ(a.ValBits(), 1);
  a.Compact();
  ASSERT_EQ(a.State(), psRange);
  EXPECT_EQ(a.RangeStart() % 8, 0);
  EXPECT_EQ(a.RangeEnd() % 8, 0);
  ExpectValues(a, v);
}

// Both runs are 1500 long. The trailing one becomes the fill value 3, so the kept stretch starts
// at 0 and the leading 2s stay in the words.
TEST(ArrayOfValueIndexPacked, TiedRunsKeepTheTrailingValue) {
  std::vector<int32_t> v(1500, 2);
  v.push_back(0);
  v.push_back(1);
  v.resize(v.size() + 1500, 3);
  TArrayOfValueIndexPacked a = Filled(v);
  a.Compact();
  ASSERT_EQ(a.State(), psRange);
  EXPECT_EQ(a.FillValue(), 3);
  EXPECT_EQ(a.RangeStart(), 0);
  ExpectValues(a, v);
}

// Compacting to length 0 drops both values with their words, and the width falls back from 4 bits
// to 1.
TEST(ArrayOfValueIndexPacked, CompactOfEmptyResets) {
  TArrayOfValueIndexPacked a = Filled({1, 2});
  a.Compact(0);
  EXPECT_EQ(a.State(), psNormal);
  EXPECT_EQ(a.ValBits(), 1);
  EXPECT_EQ(a.PackedData().size(), 0u);
}

// A run written at once must leave the very words, width and length that one Set per value leaves.
TEST(ArrayOfValueIndexPacked, SetRunWritesTheWordsOfSingleSets) {
  struct TCase {
    const char* name;
    int32_t presetLength;  // positions set to 1 first, one by one
    int32_t start;
    int32_t count;
    int32_t largest;  // the run cycles through -4 .. largest
  };
  const std::vector<TCase> cases = {
      {"empty run", 10, 3, 0, 5},
      {"1 bit, aligned", 0, 0, 96, -3},
      {"2 bits at the widest, unaligned", 5, 7, 70, -1},
      {"widens from 1 to 4 bits", 40, 3, 50, 11},
      {"4 bits at the widest", 0, 1, 33, 11},
      {"widens to 8 bits", 10, 9, 17, 251},
      {"widens to 16 bits in one word", 3, 1, 1, 65531},
      {"16 bits, odd start", 1, 1, 1001, 65531},
      {"32 bits", 2, 5, 300, 65532},
      {"largest index", 0, 0, 9, INT32_MAX},
      {"past the end doubles the length", 16, 10, 100, 3},
      {"inside the length", 200, 50, 60, 200},
  };
  for (const TCase& c : cases) {
    std::vector<int32_t> run(static_cast<size_t>(c.count));
    // The count of values from -4 to largest. It is 64-bit because INT32_MAX + 5 overflows an
    // int32_t.
    const int64_t span = int64_t{c.largest} + 5;
    // Steps of 7 scatter the values, and the last position is forced to largest so that the run
    // surely needs the width of that index.
    for (int32_t k = 0; k < c.count; ++k)
      run[static_cast<size_t>(k)] =
          k == c.count - 1 ? c.largest : static_cast<int32_t>((int64_t{k} * 7 + 3) % span) - 4;
    TArrayOfValueIndexPacked single;
    TArrayOfValueIndexPacked bulk;
    // Even positions get 1 and odd ones -3, stored as 5 and 1. Neither is zero, so a run that
    // spoils bits next to it changes a word. Both arrays are prepared by the same single Sets.
    for (TArrayOfValueIndexPacked* a : {&single, &bulk})
      for (int32_t i = 0; i < c.presetLength; ++i) a->Set(i, 1 - 4 * (i % 2));
    for (int32_t k = 0; k < c.count; ++k) single.Set(c.start + k, run[static_cast<size_t>(k)]);
    bulk.SetRun(c.start, run.data(), c.count);
    // Growth must match too: from length 16, a run over positions 10 to 109 ends at 128, just as
    // single Sets double it.
    ASSERT_EQ(bulk.Length(), single.Length()) << c.name;
    ASSERT_EQ(bulk.IndBits(), single.IndBits()) << c.name;
    ASSERT_EQ(bulk.PackedData().size(), single.PackedData().size()) << c.name;
    for (uint64_t w = 0; w < single.PackedData().size(); ++w)
      ASSERT_EQ(bulk.PackedData()[w], single.PackedData()[w]) << c.name << " word " << w;
  }
}

// Widening gives the words of an array written position by position at the wider width: for
// lengths that end inside a word and past runs of 4096 positions, with long stretches never written.
TEST(ArrayOfValueIndexPacked, WideningKeepsEveryValueAndLeavesZeroWordsZero) {
  for (const int32_t length : {1, 31, 4096, 4097, 10000, 20001, 30000}) {
    // IndBits counts halvings of a 32-bit word, so the width is 32 >> IndBits: 5 means 1 bit and 0
    // means 32. The loop stops at 1 because shifting 1 by 32 bits below would be undefined.
    for (int32_t from = 5; from >= 1; --from) {
      // For 1 bit this is 2 - 1 - 4 = -3, and for 16 bits 65536 - 1 - 4 = 65531.
      const int32_t largest = (1 << (32 >> from)) - 1 - SpecialValueIndexCount;  // the largest at the narrow width
      std::vector<int32_t> values(static_cast<size_t>(length), -SpecialValueIndexCount);
      // Written in a few bands, the rest left as it was made: zero words.
      for (int32_t i = 0; i < length; ++i) {
        // The last position is written as well, so a length such as 4097 has a value just past the
        // 4096 border.
        if (i % 5000 < 300 || i == length - 1)
          values[static_cast<size_t>(i)] = static_cast<int32_t>((int64_t{i} * 7919) % (int64_t{largest} + 5)) - 4;
      }
      for (int32_t to = from - 1; to >= 0; --to) {
        TArrayOfValueIndexPacked narrow;
        narrow.SetIndBits(from);
        narrow.SetLength(length);
        TArrayOfValueIndexPacked expected;
        expected.SetIndBits(to);
        expected.SetLength(length);
        for (int32_t i = 0; i < length; ++i) {
          // -4 is what an unwritten position reads as. Skipping it leaves those words untouched in
          // both arrays.
          if (values[static_cast<size_t>(i)] == -SpecialValueIndexCount) continue;
          narrow.Set(i, values[static_cast<size_t>(i)]);
          expected.Set(i, values[static_cast<size_t>(i)]);
        }
        // No value above may have widened the array already, or the step from this width would go
        // untested.
        ASSERT_EQ(narrow.IndBits(), from);
        narrow.SetIndBits(to);
        ASSERT_EQ(narrow.IndBits(), to);
        ExpectValues(narrow, values);
        ASSERT_EQ(narrow.PackedData().size(), expected.PackedData().size()) << length << " " << from << " " << to;
        for (uint64_t w = 0; w < expected.PackedData().size(); ++w)
          ASSERT_EQ(narrow.PackedData()[w], expected.PackedData()[w]) << length << " " << from << " " << to << " " << w;
      }
    }
  }
}

// A run read at once gives what Get gives at each position, in every state and width, for windows
// that start and end inside words and across the bounds of a compacted range.
TEST(ArrayOfValueIndexPacked, GetRunReadsWhatGetReads) {
  const auto mixed = [](int32_t length, int32_t largest) {
    std::vector<int32_t> v(static_cast<size_t>(length));
    const int64_t span = int64_t{largest} + 5;
    for (int32_t i = 0; i < length; ++i)
      v[static_cast<size_t>(i)] = static_cast<int32_t>((int64_t{i} * 7919 + 11) % span) - 4;
    // Makes sure the largest value occurs, so Filled picks the width the case is named after.
    v.back() = largest;
    return v;
  };
  // These 3000 fives become the fill value, and the 500 mixed values after them form the range
  // from 3000 to 3500. The trailing case mirrors this with a range from 0 to 500.
  std::vector<int32_t> leading(3000, 5);
  for (const int32_t x : mixed(500, 200)) leading.push_back(x);
  std::vector<int32_t> trailing = mixed(500, 9);
  trailing.resize(trailing.size() + 3000, 2);
  struct TCase {
    const char* name;
    std::vector<int32_t> values;
    bool compact;
    TPackedState state;
  };
  const std::vector<TCase> cases = {
      {"1 bit", mixed(700, -3), false, psNormal},
      {"2 bits", mixed(700, -1), false, psNormal},
      {"4 bits", mixed(700, 11), false, psNormal},
      {"8 bits", mixed(700, 251), false, psNormal},
      {"16 bits", mixed(700, 65531), false, psNormal},
      {"32 bits", mixed(700, 1 << 20), false, psNormal},
      {"one value", std::vector<int32_t>(2000, 3), true, psZero},
      {"leading run", leading, true, psRange},
      {"trailing run", trailing, true, psRange},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TArrayOfValueIndexPacked a = Filled(c.values);
    if (c.compact) a.Compact();
    ASSERT_EQ(a.State(), c.state);
    const int32_t length = a.Length();
    const int32_t rangeStart = a.RangeStart(), rangeEnd = a.RangeEnd();
    // The windows around rangeStart and rangeEnd take five positions on each side of a bound, so
    // one read mixes fill value and words.
    const std::vector<std::pair<int32_t, int32_t>> windows = {{0, length},
                                                              {0, 0},
                                                              {3, 61},
                                                              {length - 37, 37},
                                                              {rangeStart - 5, 10},
                                                              {rangeEnd - 5, 10},
                                                              {rangeStart, rangeEnd - rangeStart},
                                                              {rangeStart + 1, 1}};
    for (const auto& [start, count] : windows) {
      // Some windows fall outside the array in some cases, such as rangeStart - 5 when the range
      // starts at 0. They are skipped.
      if (start < 0 || count < 0 || start + count > length) continue;
      // The extra last element holds -99, which is no valid index, so a write past the window
      // shows. It also keeps the buffer non-empty when count is 0.
      std::vector<int32_t> run(static_cast<size_t>(count) + 1, -99);
      a.GetRun(start, count, run.data());
      for (int32_t k = 0; k < count; ++k) ASSERT_EQ(run[static_cast<size_t>(k)], a.Get(start + k)) << start << "+" << k;
      EXPECT_EQ(run.back(), -99) << "writes past the window";
    }
  }
}

TEST(DivRoundUp, RoundsUp) {
  EXPECT_EQ(DivRoundUp(0, 8), 0);
  EXPECT_EQ(DivRoundUp(9, 8), 2);
  EXPECT_THAT(MessageOf([] { DivRoundUp(-1, 8); }), HasSubstr("a >= 0 && b >= 0"));
}

}  // namespace
}  // namespace DudizezAzevoz

namespace DudizezAzevoz {
namespace {

using lu_test::AtMinor;
using lu_test::BeforeMinor;
using lu_test::CurrentLoad;
using lu_test::CurrentSave;
using lu_test::VersionLoadSave;

// Appends the four bytes in the machine's own order, the same way the tests copy words and
// overwrite fields.
void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

TEST(ArrayOfValueIndexPacked, SavesCompactedAndLoadsBack) {
  std::vector<int32_t> v(3000, 7);
  for (int i = 0; i < 100; ++i) v.push_back(i % 5);
  // An empty array, one equal value, a long run before mixed values, and a short array with no
  // run.
  const std::vector<std::vector<int32_t>> inputs = {{}, std::vector<int32_t>(5000, 2), v, {0, 1, 2, 3}};
  for (const auto& values : inputs) {
    TArrayOfValueIndexPacked a = Filled(values);
    TStringStream s;
    a.tofromStream(CurrentSave(), s);
    // Saving compacts the source array itself, not a copy, so the caller's array can no longer be
    // written with Set afterwards if it ended in psZero.
    EXPECT_TRUE(a.IsCompacted());
    EXPECT_EQ(s.Data()[0], '\0');  // never written compressed
    s.SetPosition(0);
    TArrayOfValueIndexPacked back;
    back.tofromStream(CurrentLoad(), s);
    EXPECT_TRUE(back.IsCompacted());
    EXPECT_EQ(back.State(), a.State());
    ExpectValues(back, values);
  }
}

TEST(ArrayOfValueIndexPacked, OnlyDataBeforeCompactedSavesIsCompactedAgain) {
  TArrayOfValueIndexPacked a = Filled({1, 2, 3});
  TStringStream s;
  a.tofromStream(CurrentSave(), s);
  // The same bytes are read twice, so only the version passed in can make IsCompacted differ.
  for (bool compactedSaves : {false, true}) {
    s.SetPosition(0);
    TArrayOfValueIndexPacked back;
    back.tofromStream(compactedSaves ? AtMinor(lseLoadBinary, MinorCompactedPackedIndexes)
                                     : BeforeMinor(lseLoadBinary, MinorCompactedPackedIndexes),
                      s);
    EXPECT_EQ(back.IsCompacted(), compactedSaves);
  }
}

TEST(ArrayOfValueIndexPacked, ReadsTheCompressedFormOfOldData) {
  // Eight 4-bit values 0..7 (stored 4..11) in one word.
  uint32_t word = 0;
  for (uint32_t i = 0; i < 8; ++i) word |= (i + 4) << (4 * i);
  std::string raw(reinterpret_cast<const char*>(&word), 4);
  // compressBound gives an upper limit for the buffer. compress then puts the real size into
  // packedSize, and the string is cut to that.
  uLongf packedSize = compressBound(4);
  std::string packed(packedSize, '\0');
  ASSERT_EQ(
      compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()), 4),
      Z_OK);
  packed.resize(packedSize);
  std::string data(1, '\x01');
  // Width 3 is the IndBits form, 32 >> 3 = 4 bits, and length 8 fills exactly one word.
  for (uint32_t v : {0u, 0u, 0u, 0u, 3u, 8u}) Put32(data, v);  // state, range, fill, width, length
  Put32(data, 12345);                                          // ignored
  Put32(data, 1);                                              // words
  Put32(data, static_cast<uint32_t>(packed.size()));
  data += packed;
  // Both version numbers are one below the uncompressed format, so the reader takes the old path
  // where flag byte 1 means zlib data.
  const TLoadSave compressedData =
      VersionLoadSave(lseLoadBinary, MajorUncompressedPackedIndexes - 1, MinorUncompressedPackedIndexes - 1);
  TStringStream s(data);
  TArrayOfValueIndexPacked a;
  a.tofromStream(compressedData, s);
  ExpectValues(a, {0, 1, 2, 3, 4, 5, 6, 7});

  std::string damaged = data.substr(0, data.size() - packed.size()) + "not zlib";
  // The low byte of the packed size, which sits right before the packed data, is set to the 8
  // characters of the new text. The read itself then succeeds and the failure comes from zlib.
  damaged[data.size() - packed.size() - 4] = 8;
  TStringStream d(damaged);
  TArrayOfValueIndexPacked b;
  EXPECT_EQ(MessageOf([&] { b.tofromStream(compressedData, d); }), "ZLIBCHECK");
}

TEST(ArrayOfValueIndexPacked, DamagedFieldsAreRefused) {
  TArrayOfValueIndexPacked a = Filled({1, 2, 3, 4, 5, 6, 7, 8, 9});
  TStringStream s;
  a.tofromStream(CurrentSave(), s);
  const std::string good = s.Data();
  struct Case {
    const char* name;
    size_t offset;  // of the 4-byte field to overwrite
    uint32_t value;
  };
  // Offsets follow from the flag byte and 4-byte fields: state at 1, range at 5 and 9, fill at 13,
  // width at 17, length at 21. Width 9 is beyond 5, the 1-bit form. Length 1000 at 4 bits needs
  // 125 words, while nine values take two.
  for (const Case& c :
       {Case{"state", 1, 7}, Case{"width", 17, 9}, Case{"length", 21, 1000}, Case{"negative length", 21, 0xFFFFFFFF}}) {
    SCOPED_TRACE(c.name);
    std::string bad = good;
    std::memcpy(bad.data() + c.offset, &c.value, 4);
    TStringStream t(bad);
    TArrayOfValueIndexPacked back;
    EXPECT_EQ(MessageOf([&] { back.tofromStream(CurrentLoad(), t); }), "Corrupt packed value-index array.");
    // A refused load must not leave a length behind that the words do not back.
    EXPECT_EQ(back.Length(), 0);
  }
}

TEST(ArrayOfValueIndexPacked, CutOffDataLeavesAnEmptyArray) {
  TArrayOfValueIndexPacked a = Filled({1, 2, 3, 4, 5, 6, 7, 8, 9});
  TStringStream s;
  a.tofromStream(CurrentSave(), s);
  const std::string good = s.Data();
  // Inside the word count, inside the pad count, inside the words.
  for (size_t keep : {size_t{27}, size_t{33}, good.size() - 1}) {
    SCOPED_TRACE(keep);
    TStringStream t(good.substr(0, keep));
    TArrayOfValueIndexPacked back;
    EXPECT_EQ(MessageOf([&] { back.tofromStream(CurrentLoad(), t); }), "Stream Read Error");
    EXPECT_EQ(back.Length(), 0);
    EXPECT_EQ(back.State(), psNormal);
  }
}

}  // namespace
}  // namespace DudizezAzevoz
