/*
 * Checks the sorting and order-based list functions (sort, listsort, the natural sorts, mode,
 * percentile and median) on function nodes built by hand. Literals are parsed into holders and
 * wrapped in yielding parameter nodes, and the function's types are determined once its parameters
 * are in place. A walk then calls the node with a loop reset first and without one afterwards, and
 * prints each holder it gives. Tables of cases compare these texts with the expected ones, while
 * single tests cover scopes, keys and refused types. The last test runs a case file through the
 * evaluation of expression text instead.
 */
#include "ukiv/functions/UKivFuncListSort.h"

#include "fixtures/kiv/KivCaseRunner.h"
#include "fixtures/kiv/KivHolderText.h"
#include "fixtures/kiv/KivTesting.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/values/UKivVar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

using Literals = std::vector<std::string>;

// The key of a scope: the holder at the scope's node index, as an attribute read in the scope gives it.
class TKeyByNode : public lu_test::TYieldingNode {
 public:
  using TYieldingNode::TYieldingNode;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override {
    // The index is used unchecked, so the key list needs an item for each node that is sorted. A
    // negative index would wrap to a huge one in the cast.
    Next = static_cast<size_t>(node.NodeIndex);
    // The reset flag is withheld from the base, so that Next, set just above, remains what picks
    // the item.
    TYieldingNode::Evaluate(node, flags.Exclude(ffLoopReset));
  }
};

// Function nodes over hand-built parameters given as holder literals (KivHolderText.h): one literal is
// a scalar, more are a list, none the empty list of the given type.
class ListSortTest : public testing::Test {
 protected:
  // One owner per node: an owner records an error of each kind once.
  std::vector<std::unique_ptr<TKiv>> Owners;
  // One level of four nodes. Scope literals and key lists refer to them by index, 0 to 3, not by
  // the numbers 10 to 13 given here. Sorted scopes hold a raw pointer to this level, so it has to
  // outlive their evaluation.
  std::unique_ptr<TTreeLevel> Records = TTreeLevel::OfRecords({10, 11, 12, 13});

  template <class F>
  std::unique_ptr<F> Node(const std::vector<Literals>& params, TKivVarType emptyType = varString) {
    // The node gets a bare pointer to its owner. The fixture holds the owner until the test ends,
    // so a node may be a local or a temporary of the test body.
    auto node = std::make_unique<F>(NewOwner());
    for (const Literals& literals : params) AddParam(*node, literals, emptyType);
    // Comes after the last parameter, since the types follow from the parameters. Some refusals
    // are recorded as early as this: the natural sort of integers has its message before any
    // evaluation.
    node->DetermineTypes(nullptr);
    return node;
  }

  // The pointer stays valid when the vector grows, because only the unique_ptr moves and not the
  // object it owns.
  TKiv* NewOwner() { return Owners.emplace_back(lu_test::TokenOwner()).get(); }

  static void AddParam(TKivFunction& node, const Literals& literals, TKivVarType emptyType) {
    std::vector<TKivVarPtr> items;
    for (const std::string& literal : literals) items.push_back(lu_test::ParseHolder(literal));
    // The first literal gives the type of the whole parameter, and the others are not compared
    // with it, so a row should keep to one kind. It is read before the items are moved away below.
    const TKivVarType type = items.empty() ? emptyType : items.front()->Type;
    auto param = std::make_unique<lu_test::TYieldingNode>(&node, type);
    // A list of exactly one element cannot be built this way, as a single literal becomes a
    // scalar. An empty parameter is marked as a list and relies on the type passed in.
    param->FResultContent = items.size() == 1 ? rcScalar : rcElement;
    param->Items = std::move(items);
    node.FParams.push_back(std::move(param));
  }

  // The scopes of the record level's nodes, in the given order.
  Literals Scopes(const std::vector<int32_t>& nodes) const {
    Literals out;
    for (const int32_t n : nodes) out.push_back("Scope:" + std::to_string(n));
    return out;
  }
  // keys: the key of every node of the record level, by node index.
  std::unique_ptr<TKivFunc_Sort> SortNode(const std::vector<int32_t>& nodes, const Literals& keys,
                                          const Literals& ascending = {}) {
    // Parameters go in by position: the scopes, the key, then the optional direction. Without a
    // direction the order is ascending.
    auto node = std::make_unique<TKivFunc_Sort>(NewOwner());
    AddParam(*node, Scopes(nodes), varScope);
    // The case level of the holder literals is not the record level: the scopes are moved onto it.
    for (TKivVarPtr& item : static_cast<lu_test::TYieldingNode&>(*node->FParams[0]).Items)
      static_cast<TKivVar_Scope&>(*item).Value.TreeLevel = Records.get();
    // The key is always typed as double, whatever its literals are. It holds one item per node
    // index and not per position in the list: with nodes {3, 0} the first scope reads item 3.
    auto key = std::make_unique<TKeyByNode>(node.get(), varDouble);
    for (const std::string& literal : keys) key->Items.push_back(lu_test::ParseHolder(literal));
    node->FParams.push_back(std::move(key));
    if (!ascending.empty()) AddParam(*node, ascending, varBool);
    node->DetermineTypes(nullptr);
    return node;
  }

  // Every element of one pass as PrintHolder writes it, up to the last or the first error.
  static Literals Elements(TKivFunction& node) {
    Literals out;
    // Only the first call carries the reset; the later ones ask for the next element of the same
    // pass. The loop has no bound of its own and ends when the node reports something other than
    // rcElement, or an error.
    for (TKivEvalFWFlags flags{ffLoopReset};; flags = {}) {
      node.EvaluateAt(NullNode, flags);
      // The value is taken before the end is tested, because rcLast, rcScalar and a failed
      // evaluation still come with a holder to print. Three elements arrive as rcElement,
      // rcElement, rcLast and give three texts; rcEmpty adds none.
      if (node.FResultContent != rcEmpty) out.push_back(lu_test::PrintHolder(*node.FEvalOut));
      if (node.FResultContent != rcElement || node.FEvalFlags.Contains(efError)) return out;
    }
  }
  static std::vector<std::string> Messages(const TKivExpression& node) {
    std::vector<std::string> out;
    for (const TKivMessage& m : node.FOwner->Errors) out.push_back(m.Text);
    return out;
  }
};

// One row of a sort table. Name becomes part of the test's name and must be unique within its
// table. Items is the list parameter, and Expected lists the printed elements of a full pass.
struct TOrderCase {
  const char* Name;
  Literals Items;
  Literals Ascending;  // empty: the parameter is left out
  Literals Expected;
};

// Booleans are grouped, not ranked: true, false, true gives both trues first because true appeared
// first. Special integers go last even when descending, and keep their code but not their number,
// so 1@-2 comes out as 0@-2.
const std::vector<TOrderCase> ListSortCases = {
    {"texts_caseless_then_lower_first",
     {"text:\"b\"", "text:\"B\"", "text:\"a\""},
     {},
     {"text:\"a\"", "text:\"b\"", "text:\"B\""}},
    {"texts_descending",
     {"text:\"b\"", "text:\"B\"", "text:\"a\"", "text:\"b\""},
     {"boolean:false"},
     {"text:\"B\"", "text:\"b\"", "text:\"b\"", "text:\"a\""}},
    // At the first letter that differs only in case the lower-case one comes first.
    {"texts_case_pairs",
     {"text:\"AA\"", "text:\"Ab\"", "text:\"aB\"", "text:\"Aa\"", "text:\"aa\"", "text:\"aA\""},
     {},
     {"text:\"aa\"", "text:\"aA\"", "text:\"Aa\"", "text:\"AA\"", "text:\"aB\"", "text:\"Ab\""}},
    {"booleans_keep_first_appearance",
     {"boolean:true", "boolean:false", "boolean:true"},
     {},
     {"boolean:true", "boolean:true", "boolean:false"}},
    {"integers_repeat_by_multiplicity",
     {"integer:3", "integer:1", "integer:3", "integer:-2"},
     {"boolean:true"},
     {"integer:-2", "integer:1", "integer:3", "integer:3"}},
    {"dates_descending",
     {"date:45001", "date:45000", "date:45002"},
     {"boolean:false"},
     {"date:45002", "date:45001", "date:45000"}},
    // A special text counts as the empty text, and is handed out as one.
    {"special_texts_are_empty_texts",
     {"text:\"b\"", "text:\"zz\"@-2", "text:\"\"", "text:\"a\"", "text:\"q\"@-3"},
     {},
     {"text:\"\"", "text:\"\"", "text:\"\"", "text:\"a\"", "text:\"b\""}},
    {"special_elements_keep_their_codes_last_descending",
     {"integer:1@-2", "integer:4", "integer:2@-3", "integer:3"},
     {"boolean:false"},
     {"integer:4", "integer:3", "integer:0@-2", "integer:0@-3"}},
    {"empty_list_yields_nothing", {}, {}, {}},
};

// Every pass yields the case's elements in order.
class Ordered : public ListSortTest, public testing::WithParamInterface<TOrderCase> {
 protected:
  template <class F>
  void Check() {
    const TOrderCase& c = GetParam();
    std::vector<Literals> params{c.Items};
    if (!c.Ascending.empty()) params.push_back(c.Ascending);
    auto node = Node<F>(params);
    EXPECT_THAT(Elements(*node), ElementsAreArray(c.Expected));
    // The same node is walked again, so a position or buffer left over from the first pass would
    // show up here as missing or repeated elements.
    EXPECT_THAT(Elements(*node), ElementsAreArray(c.Expected)) << "a loop reset starts a new pass";
    // This is the state left by the final call. It fits rows that expect no element or at least
    // two; a single literal would be a scalar and end with rcScalar.
    EXPECT_EQ(node->FResultContent, c.Expected.size() > 1 ? rcLast : rcEmpty);
    EXPECT_FALSE(node->FEvalFlags.Contains(efError));
  }
};

// An instantiation feeds its table to every TEST_P of a suite, so each pairing of a function with
// a table needs a fixture class of its own, even an empty one.
class ListSortOrder : public Ordered {};
class NaturalOrder : public Ordered {};
class NaturalCaselessOrder : public Ordered {};

TEST_P(ListSortOrder, YieldsEveryElementInOrder) { Check<TKivFunc_ListSort>(); }
TEST_P(NaturalOrder, CaseSensitive) { Check<TKivFunc_ListSort_Natural>(); }
TEST_P(NaturalCaselessOrder, Caseless) { Check<TKivFunc_ListSort_NaturalI>(); }

INSTANTIATE_TEST_SUITE_P(Cases, ListSortOrder, testing::ValuesIn(ListSortCases),
                         [](const testing::TestParamInfo<TOrderCase>& row) { return row.param.Name; });

TEST_F(ListSortTest, ListSortOfAScalarIsTheScalarAndScopesCannotBeSorted) {
  auto scalar = Node<TKivFunc_ListSort>({{"integer:7"}});
  EXPECT_THAT(Elements(*scalar), ElementsAre("integer:7"));
  EXPECT_EQ(scalar->FResultContent, rcScalar);

  // Two literals are needed to make this a list. The walk's result is dropped, as the flag and the
  // single message are what count.
  auto scopes = Node<TKivFunc_ListSort>({{"Scope:0", "Scope:2"}});
  Elements(*scopes);
  EXPECT_TRUE(scopes->FEvalFlags.Contains(efIncompTypes));
  EXPECT_THAT(Messages(*scopes), ElementsAre("Sort not supported for lists of type \"Scope\"."));
}

// Digit runs count by value: a9 and a09x tie on 9, the longer text follows, and 10 comes after
// both. Letters compare with upper case first, so B1 precedes a2. A special text ties with the
// empty text and keeps its code here, unlike in the plain list sort above.
const std::vector<TOrderCase> NaturalCases = {
    {"digit_runs_compare_as_numbers", {"text:\"a10\"", "text:\"a9\"", "text:\"a09x\""}, {}, {"text:\"a9\"", "text:\"a09x\"", "text:\"a10\""}},
    {"prefix_first", {"text:\"file1\"", "text:\"file\""}, {}, {"text:\"file\"", "text:\"file1\""}},
    {"case_sensitive_upper_first", {"text:\"b1\"", "text:\"a2\"", "text:\"B1\""}, {}, {"text:\"B1\"", "text:\"a2\"", "text:\"b1\""}},
    {"descending", {"text:\"x2\"", "text:\"x10\"", "text:\"x1\""}, {"boolean:false"}, {"text:\"x10\"", "text:\"x2\"", "text:\"x1\""}},
    // Leading zeros make equal keys: they keep their order of appearance in both directions.
    {"equal_keys_keep_order", {"text:\"a01\"", "text:\"a1\"", "text:\"a001\""}, {}, {"text:\"a01\"", "text:\"a1\"", "text:\"a001\""}},
    {"equal_keys_keep_order_descending",
     {"text:\"a01\"", "text:\"b\"", "text:\"a1\"", "text:\"a001\""},
     {"boolean:false"},
     {"text:\"b\"", "text:\"a01\"", "text:\"a1\"", "text:\"a001\""}},
    {"special_sorts_as_the_empty_text_and_keeps_its_code",
     {"text:\"b\"", "text:\"q\"@-3", "text:\"\""},
     {},
     {"text:\"\"@-3", "text:\"\"", "text:\"b\""}},
};

// Case only breaks ties: a2 and A2 stay together before a10, with the lower case first. Descending
// turns this tie-break round too, giving X2 before x2. X01 and X1 tie completely, so they keep
// their order of appearance even when descending.
const std::vector<TOrderCase> NaturalCaselessCases = {
    {"case_pairs_stay_together_lower_first",
     {"text:\"a2\"", "text:\"b1\"", "text:\"A2\"", "text:\"a10\""},
     {},
     {"text:\"a2\"", "text:\"A2\"", "text:\"a10\"", "text:\"b1\""}},
    {"case_pairs_descending_are_the_exact_reverse",
     {"text:\"x2\"", "text:\"X2\"", "text:\"x10\"", "text:\"X10\""},
     {"boolean:false"},
     {"text:\"X10\"", "text:\"x10\"", "text:\"X2\"", "text:\"x2\""}},
    {"equal_keys_keep_order", {"text:\"X01\"", "text:\"X1\""}, {"boolean:false"}, {"text:\"X01\"", "text:\"X1\""}},
};

INSTANTIATE_TEST_SUITE_P(Cases, NaturalOrder, testing::ValuesIn(NaturalCases),
                         [](const testing::TestParamInfo<TOrderCase>& row) { return row.param.Name; });
INSTANTIATE_TEST_SUITE_P(Cases, NaturalCaselessOrder, testing::ValuesIn(NaturalCaselessCases),
                         [](const testing::TestParamInfo<TOrderCase>& row) { return row.param.Name; });

TEST_F(ListSortTest, NaturalSortRefusesOtherKinds) {
  auto numbers = Node<TKivFunc_ListSort_NaturalI>({{"integer:2", "integer:1"}});
  EXPECT_TRUE(numbers->FEvalFlags.Contains(efIncompTypes));
  EXPECT_THAT(Messages(*numbers), ElementsAre("Natural sort only allowed for strings."));
}

TEST_F(ListSortTest, SortOrdersScopesByKeyWithEmptyKeysLast) {
  const Literals keys{"double:2", "double:0@-2", "double:1"};
  // By index, node 0 has key 2, node 1 has none and node 2 has key 1. Ascending gives 2, 0 and
  // descending 0, 2, while node 1 is last both times.
  EXPECT_THAT(Elements(*SortNode({0, 1, 2}, keys)), ElementsAre("Scope:2", "Scope:0", "Scope:1"));
  EXPECT_THAT(Elements(*SortNode({0, 1, 2}, keys, {"boolean:false"})), ElementsAre("Scope:0", "Scope:2", "Scope:1"));
}

TEST_F(ListSortTest, SortKeepsScopesWithEqualKeysInOrder) {
  // Node 1 alone has key 5; nodes 3, 0 and 2 share key 1 and appear in that order. Descending
  // moves node 1 to the front but leaves 3, 0, 2 as they were, so it is not the ascending result
  // reversed.
  const Literals keys{"double:1", "double:5", "double:1", "double:1"};
  EXPECT_THAT(Elements(*SortNode({3, 0, 1, 2}, keys)), ElementsAre("Scope:3", "Scope:0", "Scope:2", "Scope:1"));
  EXPECT_THAT(Elements(*SortNode({3, 0, 1, 2}, keys, {"boolean:false"})),
              ElementsAre("Scope:1", "Scope:3", "Scope:0", "Scope:2"));
  const Literals noKeys{"double:0@-2", "double:nan", "double:0@-1"};
  EXPECT_THAT(Elements(*SortNode({2, 1, 0}, noKeys, {"boolean:false"})), ElementsAre("Scope:2", "Scope:1", "Scope:0"))
      << "keys without a number, NaN among them, are equal and last";
}

TEST_F(ListSortTest, SortedScopesStandForTheirNodes) {
  // Node 0 has the smaller key but stands second in the list, so getting it first shows that the
  // scopes were really reordered.
  auto node = SortNode({1, 0}, {"double:0", "double:1"});
  node->EvaluateAt(NullNode, TKivEvalFWFlags{ffLoopReset});
  const TTreeMapNodeConst first = node->FEvalOut->AsScope(nullptr);
  EXPECT_EQ(first.TreeLevel, Records.get());
  EXPECT_EQ(first.NodeIndex, 0);
  // One call with a reset gives only the first of two scopes, so the node reports that another
  // element follows.
  EXPECT_EQ(node->FResultContent, rcElement);
}

// One row of a summary table. Params holds one list of literals per parameter, in order, and
// Expected is a single text, since a summary gives one value.
struct TSummaryCase {
  const char* Name;
  std::vector<Literals> Params;
  std::string Expected;
};

// Equal counts go to the value that appeared first. Elements with a special code are left out of
// the count: of the three sevens only one counts, which ties with the single 5, and 5 came first.
// With nothing left to count the result has code -2, even if some elements had -3.
const std::vector<TSummaryCase> ModeCases = {
    {"first_of_equally_frequent", {{"integer:2", "integer:1", "integer:1", "integer:2"}}, "integer:2"},
    {"most_frequent", {{"text:\"q\"", "text:\"y\"", "text:\"y\"", "text:\"q\"", "text:\"y\""}}, "text:\"y\""},
    {"special_elements_do_not_count", {{"integer:5", "integer:7@-2", "integer:7@-2", "integer:7"}}, "integer:5"},
    {"all_special_is_empty", {{"integer:1@-2", "integer:1@-3"}}, "integer:0@-2"},
    {"empty_list_is_empty", {{}}, "double:0@-2"},
    {"scalar", {{"double:1.5"}}, "double:1.5"},
};

// The quantile is a position between the first and last sorted element: for 1, 2, 3, 4 at 0.5 it
// is 0.5 * 3 = 1.5, halfway from 2 to 3, so 2.5. Special elements drop out before counting. Texts
// cannot be interpolated and go to the nearer one: 0.8 * 2 = 1.6 gives the third, c, and an exact
// half goes down.
const std::vector<TSummaryCase> PercentileCases = {
    {"interpolates_between_ranks",
     {{"integer:4", "integer:1", "integer:3", "integer:2"}, {"double:0.5"}},
     "double:2.5"},
    {"integers_give_a_double", {{"integer:3", "integer:1"}, {"double:0.25"}}, "double:1.5"},
    {"zero_is_the_minimum", {{"double:3", "double:-1", "double:2"}, {"double:0"}}, "double:-1"},
    {"one_is_the_maximum", {{"double:3", "double:-1", "double:2"}, {"double:1"}}, "double:3"},
    {"special_elements_skipped", {{"double:10", "double:0@-2", "double:20"}, {"double:0.5"}}, "double:15"},
    {"keeps_the_kind", {{"date:45000", "date:45010"}, {"double:0.5"}}, "date:45005"},
    {"above_one_is_error", {{"double:1", "double:2"}, {"double:1.5"}}, "double:0@-3"},
    {"below_zero_is_error", {{"double:1", "double:2"}, {"double:-0.1"}}, "double:0@-3"},
    {"special_quantile_is_error", {{"double:1", "double:2"}, {"double:0@-2"}}, "double:0@-3"},
    {"empty_list_is_empty", {{}, {"double:0.5"}}, "double:0@-2"},
    {"text_half_goes_down", {{"text:\"b\"", "text:\"a\""}, {"double:0.5"}}, "text:\"a\""},
    {"text_above_half_goes_up", {{"text:\"c\"", "text:\"a\"", "text:\"b\""}, {"double:0.8"}}, "text:\"c\""},
    {"text_caseless_then_lower_first", {{"text:\"b\"", "text:\"B\"", "text:\"a\""}, {"double:0.5"}}, "text:\"b\""},
    {"text_lower_first_at_zero", {{"text:\"B\"", "text:\"b\""}, {"double:0"}}, "text:\"b\""},
    {"special_values_are_empty", {{"SpecialValue@-2", "SpecialValue@-2"}, {"double:0.5"}}, "SpecialValue@-2"},
};

// These are the results of a percentile at 0.5. Integers become doubles, even when the input is a
// scalar.
const std::vector<TSummaryCase> MedianCases = {
    {"integers_give_a_double", {{"integer:1", "integer:3"}}, "double:2"},
    {"odd_count_is_the_middle", {{"double:9", "double:1", "double:5"}}, "double:5"},
    {"scalar", {{"integer:4"}}, "double:4"},
};

class Summary : public ListSortTest, public testing::WithParamInterface<TSummaryCase> {
 protected:
  template <class F>
  void Check() {
    const TSummaryCase& c = GetParam();
    // An empty list gets type double here instead of the default string, which is why the empty
    // rows expect a double with code -2.
    auto node = Node<F>(c.Params, varDouble);
    EXPECT_THAT(Elements(*node), ElementsAre(c.Expected));
    // Unlike a sort, a summary of an empty list still gives one value and reports a scalar.
    EXPECT_EQ(node->FResultContent, rcScalar);
    // This holds for the rows with an unusable quantile as well: they give code -3 as a value,
    // without a message.
    EXPECT_THAT(Messages(*node), ElementsAre());
  }
};

class ModeSummary : public Summary {};
class PercentileSummary : public Summary {};
class MedianSummary : public Summary {};

TEST_P(ModeSummary, Mode) { Check<TKivFunc_Mode>(); }
TEST_P(PercentileSummary, Percentile) { Check<TKivFunc_Percentile>(); }
TEST_P(MedianSummary, Median) { Check<TKivFunc_Median>(); }

std::string SummaryName(const testing::TestParamInfo<TSummaryCase>& row) { return row.param.Name; }

INSTANTIATE_TEST_SUITE_P(Cases, ModeSummary, testing::ValuesIn(ModeCases), SummaryName);
INSTANTIATE_TEST_SUITE_P(Cases, PercentileSummary, testing::ValuesIn(PercentileCases), SummaryName);
INSTANTIATE_TEST_SUITE_P(Cases, MedianSummary, testing::ValuesIn(MedianCases), SummaryName);

TEST_F(ListSortTest, ModeOfScopesGivesTheFirstScopeOfTheMostFrequent) {
  auto node = Node<TKivFunc_Mode>({{"Scope:3", "Scope:2", "Scope:2"}});
  EXPECT_THAT(Elements(*node), ElementsAre("Scope:2"));
}

TEST_F(ListSortTest, PercentileRefusesKindsWithoutAnOrderAndANonNumericQuantile) {
  auto booleans = Node<TKivFunc_Median>({{"boolean:true", "boolean:false"}});
  // The message is there before the first evaluation and names the function that was called.
  // Evaluating afterwards still gives a value, an untyped one with code -3.
  EXPECT_THAT(Messages(*booleans), ElementsAre("median of type 'boolean' is not defined."));
  EXPECT_THAT(Elements(*booleans), ElementsAre("SpecialValue@-3"));
  auto scopes = Node<TKivFunc_Percentile>({{"Scope:0", "Scope:2"}, {"double:0.5"}});
  EXPECT_THAT(Messages(*scopes), ElementsAre("percentile of type 'Scope' is not defined."));
  EXPECT_THAT(Elements(*scopes), ElementsAre("SpecialValue@-3"));
  // A quantile of the wrong type is refused with a message when types are determined, whereas a
  // number out of range only yields an error value.
  auto quantile = Node<TKivFunc_Percentile>({{"double:1", "double:2"}, {"text:\"half\""}});
  EXPECT_TRUE(quantile->FEvalFlags.Contains(efIncompTypes));
  EXPECT_THAT(Messages(*quantile), ElementsAre("Second argument should be a double/percentage"));
}

TEST(KivFunctionCases, ListSort) {
  // These cases start from expression text, so they also cover the way from text to function node,
  // which the hand-built nodes skip.
  lu_test::RunKivCaseFile("KivListSort.cases", 15,
                          [](const lu_test::KivCase&, const std::string& text) { return EvaluateKivText(text); });
}

}  // namespace
