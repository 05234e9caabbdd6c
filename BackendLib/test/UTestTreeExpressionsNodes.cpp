// The tree case's checks of single nodes: indexes and value order, first and last flags, navigation,
// counts and quantifiers, scopes and extreme nodes. Level 3 lists q, x, y, yy, z below "a" and then
// below "b"; level 5 lists the records 6, 7, 0, 1, 2, 3, 4, 5, 12, 11, 8, 9, 10, 13.
#include "test/UTestTreeExpressions.h"

namespace DudizezAzevoz::UTestTreeExpressions {

namespace {

// Level 3's and level 4's position below "a" and "b".
const std::vector<std::string> SiblingIndexes = Concat({Counting(0, 5), Counting(0, 5)});

// The record counts of the level-3 nodes and of the level-4 nodes below them.
const std::vector<std::string> LevelThreeSizes = {"2", "1", "3", "0", "2", "1", "1", "3", "1", "0"};

}  // namespace

// Expected lists hold one text per node in level order: 1, 1, 2, 10, 10 and 14 entries for levels
// 0 to 5. A row may name fewer levels, as the rows for A do, which give values for the records
// alone.
void CheckNodeIndexes(TTester& tester, TTree& tree) {
  // Shared by unsortedindex and sortedindex without an argument, which agree on this tree. The
  // root and level 1 give null, level 2 gives 0 and 1, the five level-3 values repeat below both
  // parents, and level 4 has a single value, hence ten zeros.
  const std::vector<TLevelValues> unarySortedIndexes = {
      {0, {"null"}}, {1, {"null"}}, {2, {"0", "1"}}, {3, SiblingIndexes}, {4, Times(10, "0")}};
  // The nodeindex restarts under each parent while nodeindexinlevel runs on. With record counts of
  // 2, 1, 3 for the first level-3 nodes, the records start 0, 1, 0, 0, 1, 2 in the first row and 0
  // to 5 in the second. For A, the values 1 to 4 give 0 to 3 in both index functions, but a null
  // gives null in unsortedindex and 5 in sortedindex.
  CheckTreeRows(
      tester, tree,
      {
          {"levelindex", {{0, {"0"}}, {1, {"1"}}, {2, {"2", "2"}}, {3, Times(10, "3")}, {4, Times(10, "4")},
                          {5, Times(14, "5")}}},
          {"nodeindex",
           {{0, {"0"}},
            {1, {"0"}},
            {2, {"0", "1"}},
            {3, SiblingIndexes},
            {4, Times(10, "0")},
            {5, {"0", "1", "0", "0", "1", "2", "0", "1", "0", "0", "0", "1", "2", "0"}}}},
          {"nodeindexinlevel",
           {{0, {"0"}}, {1, {"0"}}, {2, {"0", "1"}}, {3, Counting(0, 10)}, {4, Counting(0, 10)},
            {5, Counting(0, 14)}}},
          {"unsortedindex", unarySortedIndexes},
          {"unsortedindex(A)",
           {{5, {"0", "null", "0", "0", "1", "2", "null", "1", "3", "null", "0", "null", "2", "3"}}}},
          {"sortedindex", unarySortedIndexes},
          // The null value sorts after the four values.
          {"sortedindex(A)", {{5, {"0", "5", "0", "0", "1", "2", "5", "1", "3", "5", "0", "5", "2", "3"}}}},
      });
}

// Patterns have one letter per node, and a space marks the border between the nodes below "a" and
// those below "b". The record patterns follow from LevelThreeSizes: groups of 2, 1, 3, 0, 2 end
// with FT, T, FFT, nothing, FT.
void CheckFirstAndLastFlags(TTester& tester, TTree& tree) {
  // Takes the two spellings as arguments because islastnode and islastnode(0) are expected to flag
  // the same nodes but are compared with differently capitalized texts.
  const auto lastNode = [](const std::string& t, const std::string& f) {
    return std::vector<TLevelValues>{{0, Flags("T", t, f)},
                                     {1, Flags("T", t, f)},
                                     {2, Flags("FT", t, f)},
                                     {3, Flags("FFFFT FFFFT", t, f)},
                                     {4, Flags("TTTTTTTTTT", t, f)},
                                     {5, Flags("FTTFFTFTTTFFTT", t, f)}};
  };
  // The argument says how many further ancestor levels must also be first or last, with 0 meaning
  // the node among its siblings. With islastnode(2) the eighth record is true, since its parents
  // up to below "a" are last as well. The fourteenth is false although it is the last record: it
  // sits below "yy", and the empty "z" follows. By contrast islastnodeinlevel looks at the
  // position in the level, so there the fourteenth is true.
  CheckTreeRows(tester, tree,
                {
                    {"islastnode", lastNode("true", "false")},
                    {"islastnode(0)", lastNode("True", "False")},
                    {"islastnode(2)", {{5, Flags("FFFFFFFTFFFFFF", "True", "False")}}},
                    {"isfirstnode",
                     {{0, Flags("T")},
                      {1, Flags("T")},
                      {2, Flags("TF")},
                      {3, Flags("TFFFF TFFFF")},
                      {4, Flags("TTTTTTTTTT")},
                      {5, Flags("TFTTFFTFTTTFFT")}}},
                    {"isfirstnode(0)", {{1, Flags("T")}}},
                    {"isfirstnode(1)", {{2, Flags("TF")}, {3, Flags("TFFFFFFFFF")}}},
                    {"isfirstnode(2)", {{4, Flags("TFFFFFFFFF")}, {5, Flags("TFFFFFFFTFFFFF")}}},
                    {"islastnodeinlevel",
                     {{0, Flags("T")},
                      {1, Flags("T")},
                      {2, Flags("FT")},
                      {3, Flags("FFFFFFFFFT")},
                      {4, Flags("FFFFFFFFFT")},
                      {5, Flags("FFFFFFFFFFFFFT")}}},
                    {"isfirstnodeinlevel",
                     {{0, Flags("T")},
                      {1, Flags("T")},
                      {2, Flags("TF")},
                      {3, Flags("TFFFFFFFFF")},
                      {4, Flags("TFFFFFFFFF")},
                      {5, Flags("TFFFFFFFFFFFFF")}}},
                });
}

// Rows come in matching pairs: first and last child, previous and next sibling, previous and next
// node in the level. Text values are expected in single quotes, numbers without.
void CheckNavigation(TTester& tester, TTree& tree) {
  // Stands for two different cases that read the same: no node was found, or the node found has a
  // null value. In firstchild.A the fourth entry is null because that node has no records, the
  // fifth because its first record has a null A.
  const std::string n = "null";
  // Sibling navigation stops at the parent, level navigation does not. For "q" below "b",
  // prev.value is null but previnlevel.value is 'z', the last node below "a". A child lookup
  // without a match, such as child('abc'), gives null.
  CheckTreeRows(
      tester, tree,
      {
          {"firstchild.value", {{0, {n}}, {1, {"'a'"}}, {2, {"'q'", "'q'"}}, {3, Times(10, "'1'")}}},
          {"firstchild.A", {{4, {"1", "1", "1", n, n, "4", n, "1", "4", n}}}},
          {"lastchild.value", {{0, {n}}, {1, {"'b'"}}, {2, {"'z'", "'z'"}}, {3, Times(10, "'1'")}}},
          {"lastchild.A", {{4, {n, "1", "3", n, "2", "4", n, "3", "4", n}}}},
          // The empty text finds the child whose value is null.
          {"child('').nodeindex", {{0, {"0"}}}},
          {"child('b').nodeindex", {{1, {"1"}}}},
          {"child('y').nodeindex", {{2, {"2", "2"}}}},
          {"child('abc').nodeindex", {{2, {n, n}}}},
          {"child('1').nodeindex", {{3, Times(10, "0")}}},
          {"prev.value",
           {{0, {n}},
            {1, {n}},
            {2, {n, "'a'"}},
            {3, {n, "'q'", "'x'", "'y'", "'yy'", n, "'q'", "'x'", "'y'", "'yy'"}},
            {4, Times(10, n)}}},
          {"prev.A", {{5, {n, "1", n, n, "1", "2", n, n, n, n, n, "1", n, n}}}},
          {"next.value",
           {{0, {n}},
            {1, {n}},
            {2, {"'b'", n}},
            {3, {"'x'", "'y'", "'yy'", "'z'", n, "'x'", "'y'", "'yy'", "'z'", n}},
            {4, Times(10, n)}}},
          {"next.A", {{5, {n, n, n, "2", "3", n, "2", n, n, n, n, "3", n, n}}}},
          {"previnlevel.value",
           {{0, {n}},
            {1, {n}},
            {2, {n, "'a'"}},
            {3, {n, "'q'", "'x'", "'y'", "'yy'", "'z'", "'q'", "'x'", "'y'", "'yy'"}},
            {4, Concat({{n}, Times(9, "'1'")})}}},
          {"previnlevel.A", {{5, {n, "1", n, "1", "1", "2", "3", n, "2", "4", n, "1", n, "3"}}}},
          {"nextinlevel.value",
           {{0, {n}},
            {1, {n}},
            {2, {"'b'", n}},
            {3, {"'x'", "'y'", "'yy'", "'z'", "'q'", "'x'", "'y'", "'yy'", "'z'", n}},
            {4, Concat({Times(9, "'1'"), {n}})}}},
          {"nextinlevel.A", {{5, {n, "1", "1", "2", "3", n, "2", "4", n, "1", n, "3", "4", n}}}},
      });
}

// Covers how empty nodes and null values enter counts, then what the quantifiers return over mixed
// and empty record sets.
void CheckCountsAndQuantifiers(TTester& tester, TTree& tree) {
  // Distinct values of A per level-3 node with nulls left out. The first node holds 1 and null,
  // giving 1; the seventh holds just a null, giving 0; the eighth holds 1, null and 3, giving 2.
  const std::vector<std::string> uniqueAWithoutNull = {"1", "1", "3", "0", "1", "1", "0", "2", "1", "0"};
  // One pattern serves levels 3 and 4 because each level-3 node has a single child holding the
  // same records.
  const auto perRecordNode = [](const std::string& level3, const std::string& level5) {
    return std::vector<TLevelValues>{{3, Flags(level3)}, {4, Flags(level3)}, {5, Flags(level5)}};
  };
  // Puts the levels 0 to 2 in front of the lower ones. The top list is taken by value since it is
  // extended, which leaves allFalse and allTrue unchanged for their second use.
  const auto withTop = [](std::vector<TLevelValues> top, std::vector<TLevelValues> rest) {
    top.insert(top.end(), rest.begin(), rest.end());
    return top;
  };
  // Both "a" and "b" contain records with A = 1 and records with a null A. So from level 2 upwards
  // no forall over one of these conditions can hold, and every exists does.
  const std::vector<TLevelValues> allFalse = {{0, Flags("F")}, {1, Flags("F")}, {2, Flags("FF")}};
  const std::vector<TLevelValues> allTrue = {{0, Flags("T")}, {1, Flags("T")}, {2, Flags("TT")}};
  // The second argument of unique says whether null counts as a value: the root's one child has a
  // null value, giving 0 with false and 1 with true. The rows with true can reuse LevelThreeSizes
  // because no level-3 node holds the same A twice; a duplicate in the data would break that.
  // Unlike count(children), unique(children.value) includes empty nodes, hence 5 rather than 4 on
  // level 2.
  CheckTreeRows(
      tester, tree,
      {
          {"count(records)",
           {{0, {"14"}}, {1, {"14"}}, {2, {"8", "6"}}, {3, LevelThreeSizes}, {4, LevelThreeSizes},
            {5, Times(14, "1")}}},
          // Children without records are not counted.
          {"count(children)",
           {{0, {"1"}},
            {1, {"2"}},
            {2, {"4", "4"}},
            {3, {"1", "1", "1", "0", "1", "1", "1", "1", "1", "0"}},
            {4, LevelThreeSizes},
            {5, Times(14, "0")}}},
          {"countempty(children)",
           {{0, {"0"}},
            {1, {"0"}},
            {2, {"1", "1"}},
            {3, {"0", "0", "0", "1", "0", "0", "0", "0", "0", "1"}},
            {4, Times(10, "0")},
            {5, Times(14, "0")}}},
          {"count(unique(children.value, false))", {{0, {"0"}}, {1, {"2"}}, {2, {"5", "5"}}, {3, Times(10, "1")}}},
          {"count(unique(children.A, false))", {{4, uniqueAWithoutNull}}},
          {"count(unique(records.A, false))",
           {{0, {"4"}},
            {1, {"4"}},
            {2, {"3", "3"}},
            {3, uniqueAWithoutNull},
            {4, uniqueAWithoutNull},
            {5, {"1", "0", "1", "1", "1", "1", "0", "1", "1", "0", "1", "0", "1", "1"}}}},
          {"count(unique(children.value, true))", {{0, {"1"}}, {1, {"2"}}, {2, {"5", "5"}}, {3, Times(10, "1")}}},
          {"count(unique(children.A, true))", {{4, LevelThreeSizes}}},
          {"count(unique(records.A, true))",
           {{0, {"5"}},
            {1, {"5"}},
            {2, {"4", "4"}},
            {3, {"2", "1", "3", "0", "2", "1", "1", "3", "1", "0"}},
            {4, {"2", "1", "3", "0", "2", "1", "1", "3", "1", "0"}},
            {5, Times(14, "1")}}},
          // A quantifier over no records: forall true, exists false.
          {"forall(records, A = 1)", withTop(allFalse, perRecordNode("FTFTF FFFFT", "TFTTFFFFFFTFFF"))},
          {"forall(records, A = null)", withTop(allFalse, perRecordNode("FFFTF FTFFT", "FTFFFFTFFTFTFF"))},
          {"exists(records, A = 1)", withTop(allTrue, perRecordNode("TTTFF FFTFF", "TFTTFFFFFFTFFF"))},
          {"exists(records, A = null)", withTop(allTrue, perRecordNode("TFFFT FTTFF", "FTFFFFTFFTFTFF"))},
      });
}

// Checks aggregates that reach beyond the current node, through categoryscope and wholelevel, and
// the choice of a child by an extreme value.
void CheckScopesAndExtremeNodes(TTester& tester, TTree& tree) {
  // Running sums of LevelThreeSizes: 2, 2 + 1 = 3, 3 + 3 = 6, then 6 again for the empty node.
  // Level 4 has the same record counts in the same order and shares the list.
  const std::vector<std::string> runningTotals = {"2", "3", "6", "6", "8", "9", "10", "13", "14", "14"};
  // On level 3 the category scope joins nodes of equal value across parents: "q" has 2 records
  // below "a" and 1 below "b", so both show 3. All level-4 nodes share one value and show 14.
  // Empty nodes take part in minnode: below "a" the counts 2, 1, 3, 0, 2 select index 3. For
  // maxnode below "b", several children have a sum of 4, and the first, index 0, is expected.
  CheckTreeRows(
      tester, tree,
      {
          {"sum(categoryscope.recordcount)",
           {{0, {"14"}},
            {1, {"14"}},
            {2, {"8", "6"}},
            {3, {"3", "2", "6", "1", "2", "3", "2", "6", "1", "2"}},
            {4, Times(10, "14")}}},
          {"sum(filter(wholelevel, nodeindexinlevel <= self.nodeindexinlevel).recordcount)",
           {{0, {"14"}}, {1, {"14"}}, {2, {"8", "14"}}, {3, runningTotals}, {4, runningTotals},
            {5, Counting(1, 14)}}},
          // Ties go to the first node; a node without children gives null.
          {"minnode(c, recordcount).nodeindex",
           {{0, {"0"}},
            {1, {"1"}},
            {2, {"3", "4"}},
            {3, Times(10, "0")},
            {4, {"0", "0", "0", "null", "0", "0", "0", "0", "0", "null"}}}},
          {"maxnode(c, sum(records.A)).nodeindex",
           {{0, {"0"}},
            {1, {"1"}},
            {2, {"2", "0"}},
            {3, Times(10, "0")},
            {4, {"0", "0", "2", "null", "1", "0", "0", "2", "0", "null"}}}},
      });
}

}  // namespace DudizezAzevoz::UTestTreeExpressions
