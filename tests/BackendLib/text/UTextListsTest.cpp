// The small text routines of the dashboard states: joining a path, replacing texts, comparing lists.

#include "text/UTextLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using Texts = std::vector<std::string>;

TEST(TextLists, JoinWithDashes) {
  // Empty parts keep their separators, so "Menu", "" and the last part give two dashes with
  // nothing between them. A part that holds " - " itself is not escaped, so a joined path cannot
  // be split back reliably.
  EXPECT_EQ(JoinWithDashes({}), "");
  EXPECT_EQ(JoinWithDashes({"Sales"}), "Sales");
  EXPECT_EQ(JoinWithDashes({"Menu", "", "Sales - 2024"}), "Menu -  - Sales - 2024");
}

TEST(TextLists, ReplaceAll) {
  // Searching goes on behind the inserted text: in "aaa" the match at 0 becomes "b" and the single
  // "a" left over is no match, which gives "ba". An empty search needs its own rule, since an
  // empty text is found at every position.
  const struct {
    const char* name;
    std::string text, from, to, expected;
  } rows[] = {
      {"every occurrence", "a\\/b\\/", "\\/", "\u25BC", "a\u25BCb\u25BC"},
      {"the other arrow", "/\\x", "/\\", "\u25B2", "\u25B2x"},
      {"a replacement holding the searched text is not searched again", "aa", "a", "aa", "aaaa"},
      {"overlapping occurrences left to right", "aaa", "aa", "b", "ba"},
      {"nothing found", "abc", "x", "y", "abc"},
      {"an empty search replaces nothing", "abc", "", "y", "abc"},
      {"removal", "a--b", "-", "", "ab"},
  };
  for (const auto& row : rows) EXPECT_EQ(ReplaceAll(row.text, row.from, row.to), row.expected) << row.name;
}

TEST(TextLists, StringListsDiffer) {
  const struct {
    const char* name;
    Texts a, b;
    bool differ;
  } rows[] = {
      {"both empty", {}, {}, false},
      {"equal", {"a", "b"}, {"a", "b"}, false},
      {"another order", {"a", "b"}, {"b", "a"}, true},
      {"a longer list with the same start", {"a"}, {"a", ""}, true},
      {"letter case counts", {"a"}, {"A"}, true},
  };
  for (const auto& row : rows) {
    // Both directions are compared, because a loop over the first list alone would find {"a"}
    // equal to {"a", ""}.
    EXPECT_EQ(StringListsDiffer(row.a, row.b), row.differ) << row.name;
    EXPECT_EQ(StringListsDiffer(row.b, row.a), row.differ) << row.name;
  }
}

}  // namespace
