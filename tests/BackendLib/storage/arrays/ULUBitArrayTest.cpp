/*
 * Tests a bit array whose indexes may start below zero: index i is stored at bit i plus the
 * negative size, lowest bit of each byte first. Resizing, filling and copying work on the packed
 * bytes, so the cases look at raw bytes as well as single bits. The same content also goes through
 * a binary stream and a document node. A damaged stream must leave the array empty, whereas a
 * document with a wrong bit string leaves the new sizes in place.
 */
#include "storage/arrays/ULUBitArray.h"

#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/storage/StreamProbes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <utility>

using testing::HasSubstr;

namespace DudizezAzevoz {
namespace {

using lu_test::MessageOf;

TEST(LUBitArray, NegativeIndexesComeFirst) {
  TLUBitArray bits;
  // The positive count comes first, then the negative one, so valid indexes here are -4 to 9.
  bits.SetSize(10, 4);
  EXPECT_EQ(bits.Size(), 14);
  EXPECT_EQ(bits.ByteSize(), 2);
  bits.SetBit(-4, true);
  EXPECT_EQ(bits.Bits()[0], 0x01);
  bits.SetBit(0, true);
  EXPECT_EQ(bits.Bits()[0], 0x11);
  bits.SetBit(9, true);
  // Index 9 is stored at bit 9 + 4 = 13, which is bit 5 of byte 1: 0x20.
  EXPECT_EQ(bits.Bits()[1], 0x20);
  EXPECT_TRUE(bits[9]);
  EXPECT_FALSE(bits[8]);
  bits.SetBit(0, false);
  EXPECT_EQ(bits.Bits()[0], 0x01);
}

TEST(LUBitArray, ResizingKeepsBytesAndRelabels) {
  TLUBitArray bits;
  bits.SetSize(8, 0);
  bits.SetBit(0, true);
  bits.SetSize(8, 0);
  EXPECT_TRUE(bits[0]);
  // Still 8 bits, but the first stored bit is now index -1: the set bit keeps its place and
  // changes its index.
  bits.SetSize(7, 1);
  EXPECT_TRUE(bits[-1]);
  EXPECT_FALSE(bits[0]);
  bits.SetSize(20, 1);
  EXPECT_TRUE(bits[-1]);
  EXPECT_EQ(bits.ByteSize(), 3);
  // Index 19 is stored at bit 20, in the third byte, which the resize added and which must start
  // clear.
  EXPECT_FALSE(bits[19]);
}

TEST(LUBitArray, FillSetsWholeBytes) {
  TLUBitArray bits;
  bits.Fill(true);  // empty: nothing
  bits.SetSize(10, 0);
  bits.Fill(true);
  EXPECT_EQ(bits.Bits()[0], 0xFF);
  // Only two bits of this byte belong to the 10-bit array; Fill sets the other six too.
  EXPECT_EQ(bits.Bits()[1], 0xFF);
  bits.Fill(false);
  EXPECT_EQ(bits.Bits()[1], 0x00);
}

TEST(LUBitArray, AssignSharesMappedBytesUntilABitChanges) {
  TLUBitArray source;
  source.SetSize(40000, 3);
  source.SetBit(-3, true);
  source.SetBit(39999, true);
  TLUBitArray copy;
  copy.SetSize(5, 0);
  copy.Assign(source);
  EXPECT_EQ(copy.Size(), 40003);
  EXPECT_EQ(copy.NegativeSize(), 3);
  EXPECT_TRUE(copy[-3]);
  EXPECT_TRUE(copy[39999]);
  copy.SetBit(0, true);
  // The write to the copy has to separate the shared bytes first, or the source's bit 0 would be
  // set as well.
  EXPECT_FALSE(source[0]);
}

// The positive bits of a source copied into an array of another size: what a captured record set keeps.
TEST(LUBitArray, AssignPositiveCopiesThePositiveBitsAndClearsTheRest) {
  struct Case {
    const char* name;
    int32_t negative;  // of the source
    int32_t positive;
    int32_t count;     // of the copy
  };
  // With 3 negative bits, positive bit 0 sits at bit 3 of the source, so whole bytes cannot be
  // taken as they stand; with 16 it starts at byte 2.
  const Case cases[] = {
      {"same size, whole bytes", 0, 64, 64},
      {"same size, a partial last byte", 0, 21, 21},
      {"shorter copy cuts inside a byte", 0, 40, 13},
      {"longer copy: bits past the source clear", 0, 13, 70},
      {"byte-aligned negative part skipped", 16, 30, 30},
      {"unaligned negative part", 3, 30, 33},
      {"empty source", 0, 0, 10},
      {"empty copy", 0, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLUBitArray source;
    source.SetSize(c.positive, c.negative);
    // Every byte full, the bits past the size and the negative part included, then every third
    // positive bit cleared: stray source bits would show in the copy.
    source.Fill(true);
    for (int32_t i = 0; i < c.positive; i += 3) source.SetBit(i, false);
    // A fresh copy, as a captured state has, and one that held other bits and more room before.
    for (const bool fresh : {true, false}) {
      SCOPED_TRACE(fresh ? "fresh copy" : "copy that held other bits");
      TLUBitArray copy;
      if (!fresh) {
        // These 82 bits take 11 bytes, more than the 9 of the longest case, so old ones would show
        // wherever the copy fails to clear.
        copy.SetSize(80, 2);
        copy.Fill(true);
      }
      copy.AssignPositive(source, c.count);
      EXPECT_EQ(copy.NegativeSize(), 0);
      EXPECT_EQ(copy.PositiveSize(), c.count);
      EXPECT_EQ(copy.Size(), c.count);
      EXPECT_EQ(copy.ByteSize(), (c.count + 7) / 8);
      EXPECT_EQ(copy.Bits().size(), static_cast<uint64_t>(copy.ByteSize()));
      // Past the source's positive bits the copy reads clear: with 13 of them and a count of 70,
      // bits 13 to 69.
      for (int32_t i = 0; i < c.count; ++i) EXPECT_EQ(copy[i], i < c.positive && i % 3 != 0) << i;
      // The bits past the size are clear, so that equal sets compare equal byte for byte.
      if (c.count % 8 != 0) {
        // A count of 13 ends in byte 1, where bits 0 to 4 are used, so a shift by 5 must leave 0.
        EXPECT_EQ(copy.Bits()[static_cast<uint64_t>(c.count / 8)] >> (c.count % 8), 0);
      }
    }
  }
}

TEST(LUBitArray, MisuseIsReported) {
  TLUBitArray bits;
  EXPECT_THAT(MessageOf([&] { bits.SetSize(-1, 0); }), HasSubstr("PositiveSize >= 0 && AdditionalNegative >= 0"));
  // Valid indexes run from -2 to 3, so 4 and -3 are the nearest ones outside at each end.
  bits.SetSize(4, 2);
  EXPECT_THAT(MessageOf([&] { bits.SetBit(4, true); }), HasSubstr("Index out of range"));
  EXPECT_THAT(MessageOf([&] { bits.SetBit(-3, true); }), HasSubstr("Index out of range"));
}

}  // namespace
}  // namespace DudizezAzevoz

namespace DudizezAzevoz {
namespace {

using lu_test::CurrentLoad;
using lu_test::CurrentSave;

TEST(LUBitArray, BinaryForm) {
  TLUBitArray empty;
  TStringStream s;
  empty.tofromStream(CurrentSave(), s);
  EXPECT_EQ(s.Data(), std::string(4 + 4 + 4 + 9 + 4, '\0'));

  TLUBitArray bits;
  bits.SetSize(100000, 5);
  bits.SetBit(-5, true);
  bits.SetBit(99999, true);
  TStringStream t;
  bits.tofromStream(CurrentSave(), t);
  // Loading has to start at the first byte written, not where saving stopped.
  t.SetPosition(0);
  TLUBitArray back;
  back.tofromStream(CurrentLoad(), t);
  EXPECT_EQ(back.Size(), 100005);
  EXPECT_EQ(back.NegativeSize(), 5);
  EXPECT_TRUE(back[-5]);
  EXPECT_TRUE(back[99999]);
  EXPECT_FALSE(back[0]);
}

TEST(LUBitArray, DamagedBinaryFormLeavesEmptyArray) {
  TLUBitArray bits;
  bits.SetSize(20, 0);
  TStringStream good;
  bits.tofromStream(CurrentSave(), good);
  const std::string data = good.Data();
  struct Case {
    const char* name;
    std::string bytes;
    const char* report;
  };
  std::string wrongMemSize = data;
  // The last four bytes hold MemSize, low byte first. 20 bits need 3 bytes, so 7 contradicts the
  // size.
  wrongMemSize[wrongMemSize.size() - 4] = 7;
  std::string wrongSize = data;
  // The total size starts at offset 8; 50 bits need 7 bytes while MemSize still says 3.
  wrongSize[8] = 50;
  std::string wrongBytes = wrongSize;  // 50 bits in 7 bytes, but 3 bytes stored
  wrongBytes[wrongBytes.size() - 4] = 7;
  // Sizes of an empty array that do not add up: negative, positive and total size as written.
  const auto emptyWithSizes = [](int32_t negative, int32_t positive, int32_t total) {
    TLUBitArray none;
    TStringStream s;
    none.tofromStream(CurrentSave(), s);
    std::string bytes = s.Data();
    for (const auto& [offset, value] : {std::pair{0, negative}, {4, positive}, {8, total}})
      std::memcpy(bytes.data() + offset, &value, sizeof value);
    return bytes;
  };
  // The sum alone cannot expose bad sizes: 4 and -4 add up to the total of 0, and twice INT32_MAX
  // wraps to -2 in 32 bits.
  const Case cases[] = {{"truncated", data.substr(0, data.size() - 2), "Stream Read Error"},
                        {"MemSize", wrongMemSize, "MemSize == (FSize + 8 - 1) / 8"},
                        {"FSize", wrongSize, "MemSize == (FSize + 8 - 1) / 8"},
                        {"bytes", wrongBytes, "MemSize == FBits.size()"},
                        {"NegativeSizeBelowZero", emptyWithSizes(-5, 3, 0), "Corrupt bitArray."},
                        {"PositiveSizeBelowZero", emptyWithSizes(4, -4, 0), "Corrupt bitArray."},
                        {"SizesAboveTotal", emptyWithSizes(0, 3, 0), "Corrupt bitArray."},
                        {"HugeSizes", emptyWithSizes(INT32_MAX, INT32_MAX, 0), "Corrupt bitArray."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStringStream s(c.bytes);
    TLUBitArray loaded;
    // Starts non-empty, so a failed load has to clear the old size rather than leave the array
    // untouched.
    loaded.SetSize(3, 0);
    EXPECT_THAT(MessageOf([&] { loaded.tofromStream(CurrentLoad(), s); }), HasSubstr(c.report));
    EXPECT_EQ(loaded.Size(), 0);
    EXPECT_EQ(loaded.ByteSize(), 0);
    EXPECT_EQ(loaded.Bits().size(), 0u);
  }
}

TEST(LUBitArray, DocumentForm) {
  TLUBitArray bits;
  bits.SetSize(10, 4);
  bits.SetBit(-4, true);
  bits.SetBit(9, true);
  auto doc = NewBXMLDocument();
  auto node = doc->Root()->AddChild("Bits");
  bits.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  // The node holds the raw packed bytes: index -4 is bit 0 of the first, index 9 is bit 5 of the
  // second.
  EXPECT_EQ(node->FindChild("BitString")->FValue, std::string("\x01\x20", 2));
  TLUBitArray back;
  back.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(back.Size(), 14);
  EXPECT_TRUE(back[-4]);
  EXPECT_TRUE(back[9]);

  // 14 bits take two bytes, so a three-byte string does not match the stored sizes.
  node->FindChild("BitString")->FValue = "abc";
  TLUBitArray corrupt;
  EXPECT_EQ(MessageOf([&] { corrupt.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node); }), "Corrupt bitArray.");
  EXPECT_EQ(corrupt.Size(), 14);  // the sizes were applied
  node->FindChild("NegativeSize")->FValue = "-3";
  EXPECT_EQ(MessageOf([&] { corrupt.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node); }), "Corrupt bitArray.");
}

}  // namespace
}  // namespace DudizezAzevoz
