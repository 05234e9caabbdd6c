// The plain functions of the expression namespace: the multi-byte twin of a text and the row tables.

#include "test/UTestExpressions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace DudizezAzevoz::UTestExpressions;

// The replacements for q, y and z in this order. The first takes three bytes in UTF-8 and the
// other two take four, so lengths in bytes and in characters differ for all of them.
const std::string Snowman = "\xE2\x98\x83";
const std::string Wine = "\xF0\x9F\x8D\xB7";
const std::string Rabbit = "\xF0\x9F\x90\xB0";

// One row: with Tripled set, letters are replaced only in runs of three, otherwise wherever they
// stand. Name only labels a failure.
struct TwinCase {
  const char* Name;
  std::string Text;
  bool Tripled;
  std::string Expected;
};

TEST(ExpressionTwins, LettersBecomeMultiByteCharacters) {
  // The untripled form also changes function names, as sqrt shows. The tripled form leaves the
  // single q of listequal alone, so the call keeps its name while its texts change. Runs are
  // counted from the left without overlap: of four letters the fourth stays, and six make two
  // runs.
  const TwinCase cases[] = {
      {"every letter, either case", "'qQyYzZ'", false, "'" + Snowman + Snowman + Wine + Wine + Rabbit + Rabbit + "'"},
      {"letters outside strings too", "sqrt('q')", false, "s" + Snowman + "rt('" + Snowman + "')"},
      {"other letters stay", "'abc x'", false, "'abc x'"},
      {"a run of three", "'qqq'", true, "'" + Snowman + Snowman + Snowman + "'"},
      {"four in a row leave the last", "'qqqq'", true, "'" + Snowman + Snowman + Snowman + "q'"},
      {"six in a row are two runs", "yyyyyy", true, Wine + Wine + Wine + Wine + Wine + Wine},
      {"mixed case is one run", "ZzZ", true, Rabbit + Rabbit + Rabbit},
      {"mixed letters are no run", "qqy zzq", true, "qqy zzq"},
      {"single letters stay when tripled", "listequal(left(['qqqyyyzzz', 'zzzx'], 3), ['qqq', 'zzz'])", true,
       "listequal(left(['" + Snowman + Snowman + Snowman + Wine + Wine + Wine + Rabbit + Rabbit + Rabbit + "', '" +
           Rabbit + Rabbit + Rabbit + "x'], 3), ['" + Snowman + Snowman + Snowman + "', '" + Rabbit + Rabbit + Rabbit +
           "'])"},
      {"a run cut by the end", "qq", true, "qq"},
  };
  for (const TwinCase& c : cases) EXPECT_EQ(MultiByteTwin(c.Text, c.Tripled), c.Expected) << c.Name;
}

TEST(ExpressionRows, EveryGroupHoldsTheCountOfItsHeader) {
  // The total over all groups notices what the comparison per group cannot: a group that vanishes
  // together with its header, or rows and declared count changed alike.
  size_t texts = 0;
  for (const std::string& caseName : CaseNames()) {
    const std::vector<TExpressionGroup> groups = CaseGroups(caseName);
    // Without groups the loop below would check nothing and pass.
    EXPECT_FALSE(groups.empty()) << caseName;
    for (const TExpressionGroup& group : groups) {
      // The cast keeps the comparison between signed numbers.
      EXPECT_EQ(static_cast<int32_t>(group.Texts.size()), group.DeclaredCount) << caseName << ": " << group.Name;
      texts += group.Texts.size();
    }
  }
  // The literal rows and the warning pair's expression.
  EXPECT_EQ(texts, 1836u);
}

TEST(ExpressionRows, CasesRunInTheirFixedOrder) {
  EXPECT_THAT(CaseNames(),
              testing::ElementsAre("DataTypesAndNulls", "Constants", "Operators", "Comments", "WhiteSpace", "Quotes",
                                   "TextFunctions", "Conditionals", "RegularExpressions", "ListFunctions",
                                   "NumericFunctions", "Conversions", "DateTime", "Statistics"));
  // An unknown case name gives an empty list and no exception.
  EXPECT_TRUE(CaseGroups("Unknown").empty());
}

}  // namespace
