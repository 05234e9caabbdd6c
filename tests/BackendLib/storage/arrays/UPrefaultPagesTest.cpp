#include "storage/arrays/UPrefaultPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

using namespace DudizezAzevoz;

// The prefaulter runs over the very pages being filled: it must never change a byte written, whether
// it is ahead, behind, stopped early or left to the destructor.
TEST(PagePrefaulter, NeverChangesTheBytesBeingFilled) {
  struct TCase {
    const char* name;
    size_t bytes;
    size_t piece;  // words written between two reports
    bool stopHalfway;
  };
  const TCase cases[] = {
      {"SmallBlockGetsNoThread", size_t{1} << 20, 512, false},
      {"SmallPieces", size_t{96} << 20, 8192 + 3, false},
      {"LargePieces", size_t{96} << 20, size_t{3} << 20, false},
      {"StoppedHalfway", size_t{48} << 20, size_t{1} << 17, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t words = c.bytes / 8;
    const std::unique_ptr<uint64_t[]> block(new uint64_t[words]);
    {
      TPagePrefaulter prefaulter(block.get(), c.bytes);
      for (size_t at = 0; at < words; at += c.piece) {
        const size_t n = std::min(c.piece, words - at);
        prefaulter.Reached((at + n) * 8);
        for (size_t i = at; i < at + n; ++i) block[i] = i * 0x9E3779B97F4A7C15ull + 1;
        if (c.stopHalfway && at >= words / 2) prefaulter.Stop();
      }
    }
    size_t wrong = 0;
    for (size_t i = 0; i < words; ++i) wrong += block[i] != i * 0x9E3779B97F4A7C15ull + 1;
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
