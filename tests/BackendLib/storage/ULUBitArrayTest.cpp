/*
 * Checks a bit array whose indexes may start below zero: index i is stored at bit i plus the
 * number of negative positions given to SetSize. The tests read the raw bytes as well as single
 * bits, so they pin the layout too.
 */
#include "storage/ULUBitArray.h"

#include "StreamProbes.h"

#include <gtest/gtest.h>

namespace DudizezAzevoz {
namespace {

using lumora_test::MessageOf;

TEST(LUBitArray, NegativeIndexesComeFirst) {
  TLUBitArray bits;
  bits.SetSize(10, 4);
  EXPECT_EQ(bits.Size(), 14);
  EXPECT_EQ(bits.ByteSize(), 2);
  bits.SetBit(-4, true);
  EXPECT_EQ(bits.Bits()[0], 0x01);
  bits.SetBit(0, true);
  EXPECT_EQ(bits.Bits()[0], 0x11);
  // With four negative positions, index 9 is bit 13, which is bit 5 of the second byte, hence
  // 0x20.
  bits.SetBit(9, true);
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
  // The byte stays 0x01 while the offset grows from 0 to 1, so the set bit now answers to index -1
  // and index 0 to a clear one.
  bits.SetSize(7, 1);
  EXPECT_TRUE(bits[-1]);
  EXPECT_FALSE(bits[0]);
  bits.SetSize(20, 1);
  EXPECT_TRUE(bits[-1]);
  EXPECT_EQ(bits.ByteSize(), 3);
  EXPECT_FALSE(bits[19]);
}

TEST(LUBitArray, FillSetsWholeBytes) {
  TLUBitArray bits;
  bits.Fill(true);  // empty: nothing
  bits.SetSize(10, 0);
  bits.Fill(true);
  EXPECT_EQ(bits.Bits()[0], 0xFF);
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
  EXPECT_FALSE(source[0]);
}

TEST(LUBitArray, MisuseIsReported) {
  TLUBitArray bits;
  EXPECT_NE(MessageOf([&] { bits.SetSize(-1, 0); }).find("PositiveSize >= 0 && AdditionalNegative >= 0"),
            std::string::npos);
  bits.SetSize(4, 2);
  // Sizes 4 and 2 allow the indexes -2 to 3, so 4 and -3 are the nearest misses.
  EXPECT_NE(MessageOf([&] { bits.SetBit(4, true); }).find("Index out of range"), std::string::npos);
  EXPECT_NE(MessageOf([&] { bits.SetBit(-3, true); }).find("Index out of range"), std::string::npos);
}

}  // namespace
}  // namespace DudizezAzevoz
