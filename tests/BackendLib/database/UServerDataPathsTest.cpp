#include "database/UServerDataPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace DudizezAzevoz {
namespace {

TEST(ServerDataPaths, OnlyHarmlessPathsBelowTheBaseAreValid) {
  const struct {
    const char* path;
    bool valid;
  } cases[] = {
      {"a/b.txt", true},
      {"./a/b", true},
      {".\\a", true},
      {"a/b/", true},
      {"a", true},
      {"a.b/.c", true},
      // The base folder itself.
      {".", false},
      {"./", false},
      {"./.", false},
      {".\\.", false},
      {"./a/..", false},
      // Leaving the base, or steps that cleaning would change.
      {"", false},
      {"../a", false},
      {"..a", false},
      {"a/../b", false},
      {"a/./b", false},
      {"a//b", false},
      {"a\\b", false},
      {"a/..", false},
      // Characters with a meaning to shells or to Windows, absolute and version-store paths.
      {"a:b", false},
      {"a?b", false},
      {"a*b", false},
      {"a|b", false},
      {"a<b", false},
      {"a>b", false},
      {"a\"b", false},
      {"C:/a", false},
      {"/a", false},
      {"\\a", false},
      {"lu-git://tag/x", false},
      // Line breaks are refused; other control characters, C0, DEL and C1 (as UTF-8), tab too, pass.
      {"a\nb", false},
      {"a\rb", false},
      {"a/b\n", false},
      {"a\tb", true},
      {"a\bb", true},
      {"a\x7F", true},
      {"a\xC2\x85", true},
      {"\xC2\x9B" "b", true},
      {"caf\xC3\xA9/\xC2\xA0", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidServerDataPath(c.path), c.valid) << c.path;
  // The file calls would end the path at a zero byte.
  EXPECT_FALSE(IsValidServerDataPath(std::string("a.json\0.txt", 11)));
  EXPECT_FALSE(IsValidServerDataPath(std::string("\0", 1)));
}

TEST(ServerDataPaths, RelativeToABaseFolder) {
  const struct {
    const char* path;
    const char* base;
    const char* expected;
  } cases[] = {
      {"/data/x/y.txt", "/data", "x/y.txt"},
      {"/data/x/y.txt", "/data/", "x/y.txt"},
      {"/data//x/./y.txt", "/data/z/..", "x/y.txt"},
      {"C:/Data/x/y.txt", "C:/Data", "x/y.txt"},
      // Linux names differ by case: another case is another folder.
      {"/Data/x/y.txt", "/data", "/Data/x/y.txt"},
      {"D:/other", "C:/data", "D:/other"},
      {"/database/x", "/data", "/database/x"},
      {"/data", "/data", "/data"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtractRelativePath(c.path, c.base), c.expected) << c.path << " in " << c.base;
}

TEST(ServerDataPaths, ResolveAddsNoSeparator) {
  EXPECT_EQ(ResolveRelativePath("x.txt", "/cfg/"), "/cfg/x.txt");
  EXPECT_EQ(ResolveRelativePath("x.txt", "/cfg"), "/cfgx.txt");
  EXPECT_EQ(ResolveRelativePath("/abs.txt", "/cfg/"), "/abs.txt");
  EXPECT_EQ(ResolveRelativePath("C:/abs.txt", "/cfg/"), "C:/abs.txt");
  EXPECT_EQ(ResolveRelativePath("lu-git://tag/x", "/cfg/"), "lu-git://tag/x");
}

}  // namespace
}  // namespace DudizezAzevoz
