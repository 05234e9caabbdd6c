#include "storage/streams/UAdler32.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// zlib's own result, continued in the same pieces.
uint32_t ZlibAdler(uint32_t adler, const uint8_t* data, size_t size) {
  return static_cast<uint32_t>(adler32_z(adler, data, size));
}

struct TAdlerCase {
  const char* name;
  size_t size;
  size_t offset;  // bytes before the first one summed: unaligned loads
  int fill;       // -1: random bytes
  uint32_t start;
};

// Lengths around the step of 32 bytes and the run between two reductions (5552), bytes of 255
// (the largest sums), and starting values near the modulus.
const TAdlerCase AdlerCases[] = {
    {"Empty", 0, 0, -1, 1},
    {"OneByte", 1, 0, -1, 1},
    {"BelowOneStep", 31, 1, -1, 1},
    {"OneStep", 32, 0, -1, 1},
    {"OneStepAndOne", 33, 3, -1, 1},
    {"BelowOneRun", 5551, 0, -1, 1},
    {"OneRun", 5552, 0, -1, 1},
    {"OneRunAndOne", 5553, 5, -1, 1},
    {"RunsOfLargestBytes", 5552 * 7 + 19, 0, 255, 1},
    {"LargestBytesFromLargestStart", 100000, 7, 255, (65520u << 16) | 65520u},
    {"RandomFromContinuedStart", 1000003, 2, -1, 0x1234ABCDu % 65521u | (40000u << 16)},
    {"Zeros", 70000, 0, 0x00, 1},
};

class Adler32Test : public testing::TestWithParam<TAdlerCase> {};

TEST_P(Adler32Test, EqualsZlib) {
  const TAdlerCase& c = GetParam();
  std::vector<uint8_t> bytes(c.offset + c.size);
  std::mt19937 random(17);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(c.fill >= 0 ? static_cast<uint32_t>(c.fill) : random());
  const uint8_t* data = bytes.data() + c.offset;
  EXPECT_EQ(Adler32(c.start, data, c.size), ZlibAdler(c.start, data, c.size));
  // Continued over uneven pieces, as a reader hands its bytes out.
  uint32_t ours = c.start;
  uint32_t theirs = c.start;
  for (size_t at = 0, piece = 1; at < c.size; at += piece, piece = piece * 3 + 1) {
    const size_t n = std::min(piece, c.size - at);
    ours = Adler32(ours, data + at, n);
    theirs = ZlibAdler(theirs, data + at, n);
  }
  EXPECT_EQ(ours, theirs);
}

INSTANTIATE_TEST_SUITE_P(Cases, Adler32Test, testing::ValuesIn(AdlerCases),
                         [](const testing::TestParamInfo<TAdlerCase>& row) { return std::string(row.param.name); });

}  // namespace
