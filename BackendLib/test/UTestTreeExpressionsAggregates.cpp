// The tree case's checks of aggregates over nodes: empty nodes, category names and record aggregates,
// filtered, unique and category-scope aggregates, ancestors, descendants, level attributes and the
// correlation. Levels as in the node checks; A over the records of level 5 is 1, null, 1, 1, 2, 3,
// null, 2, 4, null, 1, null, 3, 4.
#include "test/UTestTreeExpressions.h"

#include <utility>

namespace DudizezAzevoz::UTestTreeExpressions {

namespace {

// The same values on levels 3 and 4, and those of level 5.
std::vector<TLevelValues> Lower(const std::vector<std::string>& level3, const std::vector<std::string>& level5) {
  return {{3, level3}, {4, level3}, {5, level5}};
}

std::vector<TLevelValues> Upper(std::vector<TLevelValues> upper, const std::vector<TLevelValues>& lower) {
  upper.insert(upper.end(), lower.begin(), lower.end());
  return upper;
}

// The list with its thirteenth text replaced: a leading blank changes nothing of the value.
std::vector<std::string> WithThirteenth(std::vector<std::string> texts, std::string text) {
  texts[12] = std::move(text);
  return texts;
}

}  // namespace

void CheckNodeFlagsAndRecordAggregates(TTester& tester, TTree& tree) {
  const std::string n = "null";
  const std::string largest = "2147483647";
  CheckTreeRows(
      tester, tree,
      {
          {"isemptynode",
           Upper({{0, Flags("F")}, {1, Flags("F")}, {2, Flags("FF")}},
                 Lower(Flags("FFFTF FFFFT"), Times(14, "false")))},
          // Empty nodes keep the category they stand for; the records have none.
          {"categoryname",
           Upper({{0, {"''"}}, {1, {"''"}}, {2, {"'a'", "'b'"}}},
                 {{3, Concat({{"'q'", "'x'", "'y'", "'yy'", "'z'"}, {"'q'", "'x'", "'y'", "'yy'", "'z'"}})},
                  {4, Times(10, "'1'")},
                  {5, Times(14, "error")}})},
          {"p.(categoryname + levelindex)",
           {{1, {"'0'"}},
            {2, {"'1'", "'1'"}},
            {3, Concat({Times(5, "'a2'"), Times(5, "'b2'")})},
            {4, Concat({{"'q3'", "'x3'", "'y3'", "'yy3'", "'z3'"}, {"'q3'", "'x3'", "'y3'", "'yy3'", "'z3'"}})},
            {5, Times(14, "'14'")}}},
          {"sum(records.A)",
           Upper({{0, {"22"}}, {1, {"22"}}, {2, {"10", "12"}}},
                 Lower({"1", "1", "6", "0", "2", "4", "0", "4", "4", "0"},
                       {"1", "0", "1", "1", "2", "3", "0", "2", "4", "0", "1", "0", "3", "4"}))},
          {"internal_minrownumber()",
           {{0, {"0"}}, {1, {"0"}}, {2, {"0", "8"}}, {3, {"6", "0", "1", largest, "4", "12", "11", "8", "13", largest}}}},
          // The first element in list order, nulls not skipped.
          {"any(records.A)",
           Upper({{0, {"1"}}, {1, {"1"}}, {2, {"1", "4"}}},
                 Lower({"1", "1", "1", n, n, "4", n, "1", "4", n},
                       {"1", n, "1", "1", "2", "3", n, "2", "4", n, "1", n, "3", "4"}))},
          {"any(records.A, 2)",
           Upper({{0, {"1"}}, {1, {"1"}}, {2, {"1", "1"}}},
                 Lower({n, n, "3", n, n, n, n, "3", n, n}, WithThirteenth(Times(14, n), " null")))},
      });
}

void CheckFilteredAndCategoryScopeAggregates(TTester& tester, TTree& tree) {
  const std::vector<TLevelValues> equalToOne =
      Upper({{0, {"4"}}, {1, {"4"}}, {2, {"3", "1"}}},
            Lower({"1", "1", "1", "0", "0", "0", "0", "1", "0", "0"},
                  {"1", "0", "1", "1", "0", "0", "0", "0", "0", "0", "1", "0", "0", "0"}));
  // A null A is unequal to 1.
  const std::vector<TLevelValues> lowerUnequalToOne =
      Lower({"1", "0", "2", "0", "2", "1", "1", "2", "1", "0"},
            {"0", "1", "0", "0", "1", "1", "1", "1", "1", "1", "0", "1", "1", "1"});
  const std::vector<TLevelValues> unequalToOne = Upper({{0, {"10"}}, {1, {"10"}}, {2, {"5", "5"}}}, lowerUnequalToOne);
  const std::vector<TLevelValues> categoryCounts = {
      {1, {"14"}}, {2, {"8", "6"}}, {3, {"3", "2", "6", "1", "2", "3", "2", "6", "1", "2"}}, {4, Times(10, "14")}};
  CheckTreeRows(
      tester, tree,
      {
          {"Count(filter(records, A = 1))", equalToOne},
          {"Count(unique(filter(records, A = 1).Index))", equalToOne},
          {"Count(unique(filter(records, A = 1).A))",
           Upper({{0, {"1"}}, {1, {"1"}}, {2, {"1", "1"}}},
                 {equalToOne.begin() + 3, equalToOne.end()})},
          {"Sum(filter(records, A = 1).A)", equalToOne},
          {"Count(filter(records, A <> 1))", unequalToOne},
          {"Count(unique(filter(records, A <> 1).Index, true))", unequalToOne},
          {"Count(unique(filter(records, A <> 1).A, true))",
           Upper({{0, {"4"}}, {1, {"4"}}, {2, {"3", "3"}}}, lowerUnequalToOne)},
          {"Sum(filter(records, A <> 1).A)",
           Upper({{0, {"18"}}, {1, {"18"}}, {2, {"7", "11"}}},
                 Lower({"0", "0", "5", "0", "2", "4", "0", "3", "4", "0"},
                       {"0", "0", "0", "0", "2", "3", "0", "2", "4", "0", "0", "0", "3", "4"}))},
          {"Count(categoryscope.records)", categoryCounts},
          {"Count(unique(categoryscope.records.Index, true))", categoryCounts},
          {"Sum(categoryscope.records.A)",
           {{1, {"22"}},
            {2, {"10", "12"}},
            {3, Concat({{"5", "1", "10", "4", "2"}, {"5", "1", "10", "4", "2"}})},
            {4, Times(10, "22")}}},
      });
}

void CheckAncestorsAndLevelAttributes(TTester& tester, TTree& tree) {
  CheckTreeRows(
      tester, tree,
      {
          {"ancestor(level2) = null", {{1, {"true"}}}},
          {"ancestor(level2).levelindex", {{2, {"2", "2"}}, {3, Times(10, "2")}, {4, Times(10, "2")}, {5, Times(14, "2")}}},
          {"count(descendants(level4)) = count(c.c.c)", {{1, {"true"}}}},
          {"count(descendants(level4)) = count(c.c)", {{2, {"true", "true"}}}},
          {"count(descendants(level4)) = count(c)", {{3, Times(10, "true")}}},
          {"count(descendants(level4)) = if(isemptynode, 0, 1)", {{4, Times(10, "true")}}},
          {"count(descendants(level4)) = 0", {{5, Times(14, "true")}}},
          // The size of each record's group of equal A values; the four nulls are one group.
          {"applyaggregate(ApplyA)", {{5, {"4", "4", "4", "4", "2", "2", "4", "2", "2", "4", "4", "4", "2", "2"}}}},
          // The level of a switch names the attribute the switch stands for.
          {"levelattributename",
           {{0, {"''"}},
            {1, {"''"}},
            {2, {"'level2'", "'level2'"}},
            {3, Times(10, "'l3base'")},
            {4, Times(10, "'level4'")},
            {5, WithThirteenth(Times(14, "''"), " ''")}}},
          {"levelattributeuid",
           {{0, {"emptyattributeuid"}},
            {1, {"emptyattributeuid"}},
            {2, {"uid(level2)", "uid(level2)"}},
            {3, Times(10, "uid(l3base)")},
            {4, Times(10, "uid(level4)")},
            {5, WithThirteenth(Times(14, "emptyattributeuid"), " emptyattributeuid")}}},
          // Only the records with both values take part.
          {"same(correlation(records, nr1, nr2), 0.9416, 0.0001)", {{0, {"true"}}}},
      });
}

}  // namespace DudizezAzevoz::UTestTreeExpressions
