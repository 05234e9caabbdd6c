#include "storage/arrays/UReleasedBlocks.h"

#include "storage/arrays/UHugePages.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <memory>
#include <vector>

namespace {

using namespace DudizezAzevoz;

constexpr size_t MB = size_t{1} << 20;
constexpr size_t Page = 4096;

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

size_t ResidentBytes(const void* block, size_t bytes) {
  const auto begin = reinterpret_cast<uintptr_t>(block) & ~(Page - 1);
  const size_t length = (reinterpret_cast<uintptr_t>(block) + bytes - begin + Page - 1) & ~(Page - 1);
  std::vector<unsigned char> pages(length / Page);
  if (mincore(reinterpret_cast<void*>(begin), length, pages.data()) != 0) return 0;
  size_t resident = 0;
  for (unsigned char page : pages) resident += (page & 1u) * Page;
  return resident;
}

// The flags of the mapping that holds `address` ("hg" advised to take huge pages), from the kernel.
std::string MappingFlags(const void* address) {
  std::ifstream maps("/proc/self/smaps");
  const auto at = reinterpret_cast<uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(maps, line);) {
    unsigned long long begin = 0, end = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> begin >> dash >> end && dash == '-') {
      inside = at >= begin && at < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line.substr(8) + " ";
    }
  }
  return "";
}

bool HugePagesGoOnlyWhereAdvised() {
  std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string text;
  std::getline(mode, text);
  return text.find("[madvise]") != std::string::npos;
}

// The process figures the blocks see, set by each test.
TResidentFigures GFigures;
TResidentFigures FakeMeter() { return GFigures; }

class ReleasedBlocks : public ::testing::Test {
 protected:
  void SetUp() override { GFigures = {1, size_t{1} << 40}; }
  void TearDown() override { Blocks->Unmap(); }
  std::unique_ptr<TReleasedBlocks> Blocks = std::make_unique<TReleasedBlocks>(512 * MB, MB, &FakeMeter);
};

TEST_F(ReleasedBlocks, AReleasedBlockServesTheNextWithoutFreshPages) {
  void* first = Blocks->Take(16 * MB);
  ASSERT_NE(first, nullptr);
  std::memset(first, 1, 16 * MB);
  Blocks->Give(first);
  EXPECT_GE(Blocks->Figures().Kept, 16 * MB);

  void* second = Blocks->Take(16 * MB);
  EXPECT_EQ(second, first);
  const long before = MinorFaults();
  std::memset(second, 2, 16 * MB);
  EXPECT_LT(MinorFaults() - before, 16) << "the released pages should have served the block";
  EXPECT_GE(Blocks->Figures().ReusedBytes, 16 * MB);
  Blocks->Give(second);
}

TEST_F(ReleasedBlocks, NeighboursJoinSoThatTwoReleasedBlocksServeOneTwiceAsLarge) {
  void* a = Blocks->Take(8 * MB);
  void* b = Blocks->Take(8 * MB);
  void* apart = Blocks->Take(MB);  // keeps the two apart from the untouched rest
  std::memset(a, 1, 8 * MB);
  std::memset(b, 1, 8 * MB);
  Blocks->Give(b);
  Blocks->Give(a);
  const size_t reusedBefore = Blocks->Figures().ReusedBytes;

  void* joined = Blocks->Take(16 * MB);
  EXPECT_EQ(joined, a);
  EXPECT_GE(Blocks->Figures().ReusedBytes - reusedBefore, 16 * MB);
  Blocks->Give(joined);
  Blocks->Give(apart);
  EXPECT_EQ(Blocks->Figures().InUse, 0u);
}

// A block kept apart from the rest (kept 32 MB), then a block of 64 MB needing fresh pages while
// the process is at 100 MB: kept pages go back only as far as the high-water mark needs.
TEST_F(ReleasedBlocks, KeptPagesGoBackBeforeAFreshBlockWouldLiftTheHighWaterMark) {
  struct TCase {
    const char* Name;
    size_t HighWater;
    size_t GivenBack;  // of the 32 MB kept
  };
  const TCase cases[] = {
      {"room above the mark for all", 300 * MB, 0},
      {"room for part of the kept pages", 150 * MB, 14 * MB},
      {"no room: all go back", 100 * MB, 32 * MB},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    GFigures = {1, size_t{1} << 40};
    void* kept = Blocks->Take(32 * MB);
    void* apart = Blocks->Take(MB);
    std::memset(kept, 1, 32 * MB);
    Blocks->Give(kept);
    const size_t keptBefore = Blocks->Figures().Kept;
    ASSERT_GE(keptBefore, 32 * MB);

    GFigures = {100 * MB, c.HighWater};
    void* fresh = Blocks->Take(64 * MB);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, kept);
    const size_t keptAfter = Blocks->Figures().Kept;
    EXPECT_LE(keptBefore - keptAfter, c.GivenBack + Page);
    EXPECT_GE(keptBefore - keptAfter, c.GivenBack);
    EXPECT_LE(ResidentBytes(kept, 32 * MB), keptAfter) << "the pages given back must really leave the process";
    Blocks->Give(fresh);
    Blocks->Give(apart);
    Blocks->Unmap();
  }
}

// A range's count of kept pages says how many, not where: a block cut where none of them lie is
// fresh, and one cut over them takes them out of the count.
TEST_F(ReleasedBlocks, ABlockCountsTheKeptPagesItReallyLiesOn) {
  void* half = Blocks->Take(64 * MB);
  std::memset(half, 1, 32 * MB);
  Blocks->Give(half);
  const TReleasedBlocks::TFigures start = Blocks->Figures();
  ASSERT_GE(start.Kept, 32 * MB);

  void* over = Blocks->Take(32 * MB);
  EXPECT_EQ(over, half);
  const TReleasedBlocks::TFigures afterOver = Blocks->Figures();
  EXPECT_GE(afterOver.ReusedBytes - start.ReusedBytes, 32 * MB);
  EXPECT_LE(afterOver.Kept, Page) << "the kept pages went into the block";

  void* past = Blocks->Take(32 * MB);
  const TReleasedBlocks::TFigures afterPast = Blocks->Figures();
  EXPECT_EQ(afterPast.ReusedBytes, afterOver.ReusedBytes) << "no kept page lies under it";
  EXPECT_GE(afterPast.FreshBytes - afterOver.FreshBytes, 32 * MB);
  Blocks->Give(past);
  Blocks->Give(over);
}

// A block advised to take huge pages and released leaves its advice on the addresses; the next
// block cut there must not fault in 2 MB pages it was never advised to take.
TEST_F(ReleasedBlocks, ABlockCutWhereAnAdvisedOneWasStartsUnadvised) {
  if (!HugePagesGoOnlyWhereAdvised()) GTEST_SKIP() << "huge pages do not follow the advice here";
  void* advised = Blocks->Take(16 * MB);
  AdviseHugePages(advised, 16 * MB);
  const char* middle = static_cast<const char*>(advised) + 8 * MB;
  ASSERT_NE(MappingFlags(middle).find(" hg "), std::string::npos);
  Blocks->Give(advised);
  void* next = Blocks->Take(16 * MB);
  ASSERT_EQ(next, advised);
  EXPECT_EQ(MappingFlags(middle).find(" hg "), std::string::npos) << MappingFlags(middle);
  Blocks->Give(next);
}

// A reserve sized for the most (texts of unknown length) is mostly never touched: it counts as
// about to be touched at the next look only, so that it does not make every later block give
// back kept pages.
TEST_F(ReleasedBlocks, UntouchedRoomTakenEarlierHoldsNoKeptPagesBack) {
  void* kept = Blocks->Take(32 * MB);
  void* apart = Blocks->Take(MB);
  std::memset(kept, 1, 32 * MB);
  Blocks->Give(kept);
  GFigures = {100 * MB, 430 * MB};
  void* room = Blocks->Take(256 * MB);
  void* first = Blocks->Take(64 * MB);
  EXPECT_EQ(Blocks->Figures().GivenBackBytes, 0u) << "the room and the block just fit under the mark";
  void* second = Blocks->Take(64 * MB);
  EXPECT_EQ(Blocks->Figures().GivenBackBytes, 0u) << "the room, untouched a look later, is not counted again";
  for (void* block : {second, first, room, apart}) Blocks->Give(block);
}

// A tool that measures each step's peak resets the kernel's mark (clear_refs) to the resident size,
// kept pages included; the mark the blocks hold to stays the most the process had, so the next
// fresh block does not make them give back the kept pages it would reuse later.
TEST_F(ReleasedBlocks, KeptPagesStayWhenTheKernelsMarkIsResetBelowWhatTheProcessHad) {
  void* kept = Blocks->Take(32 * MB);
  void* apart = Blocks->Take(MB);
  std::memset(kept, 1, 32 * MB);
  Blocks->Give(kept);
  GFigures = {100 * MB, 300 * MB};
  void* before = Blocks->Take(64 * MB);
  Blocks->Give(before);
  const size_t keptBefore = Blocks->Figures().Kept;
  ASSERT_GE(keptBefore, 32 * MB);

  GFigures = {100 * MB, 100 * MB};
  void* after = Blocks->Take(64 * MB);
  ASSERT_NE(after, nullptr);
  // The block itself lies on the one page the released block's size was written to.
  EXPECT_GE(Blocks->Figures().Kept + Page, keptBefore);
  EXPECT_EQ(Blocks->Figures().GivenBackBytes, 0u);
  Blocks->Give(after);
  Blocks->Give(apart);
}

// Released last, an untouched block and a touched one join the untouched rest of the space, the
// touched pages in the middle; a fresh block cut elsewhere then gives back only the part of them
// that the mark needs.
TEST_F(ReleasedBlocks, AKeptBlockJoinedToTheUntouchedRestGivesBackOnlyWhatIsNeeded) {
  void* partly = Blocks->Take(48 * MB);
  std::memset(partly, 1, 40 * MB);
  void* held = Blocks->Take(MB);
  void* untouched = Blocks->Take(32 * MB);
  void* last = Blocks->Take(32 * MB);
  std::memset(last, 1, 32 * MB);
  Blocks->Give(last);
  Blocks->Give(untouched);
  Blocks->Give(partly);

  // Cut where the 40 MB lie, 8 MB of it fresh, with the process at its mark.
  GFigures = {100 * MB, 100 * MB};
  void* again = Blocks->Take(48 * MB);
  EXPECT_EQ(again, partly);
  const size_t given = Blocks->Figures().GivenBackBytes;
  EXPECT_GE(given, 8 * MB);
  EXPECT_LE(given, 8 * MB + Page);
  EXPECT_GE(ResidentBytes(last, 32 * MB), 24 * MB - Page);
  Blocks->Give(again);
  Blocks->Give(held);
}

TEST_F(ReleasedBlocks, RequestsItCannotServeAreLeftToTheCaller) {
  EXPECT_EQ(Blocks->Take(MB - 1), nullptr) << "below the smallest";
  EXPECT_EQ(Blocks->Take(600 * MB), nullptr) << "beyond the reserved space";
  void* taken = Blocks->Take(MB);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(taken) % 64, 0u);
  EXPECT_TRUE(Blocks->Owns(taken));
  void* elsewhere = std::malloc(64);
  EXPECT_FALSE(Blocks->Owns(elsewhere));
  std::free(elsewhere);
  Blocks->Give(taken);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(ProcessBlocks, OperatorNewTakesOnlyLargeBlocksFromThem) {
  auto large = std::make_unique<char[]>(4 * MB);
  auto small = std::make_unique<char[]>(1000);
  EXPECT_TRUE(ProcessBlocks().Owns(large.get()));
  EXPECT_FALSE(ProcessBlocks().Owns(small.get()));
  std::vector<int> grown;
  for (int i = 0; i < 1'000'000; ++i) grown.push_back(i);
  EXPECT_TRUE(ProcessBlocks().Owns(grown.data()));
  EXPECT_EQ(grown[999'999], 999'999);
}
#endif

}  // namespace
