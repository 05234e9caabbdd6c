/*
 * Checks the values and messages that tree expressions give at single nodes, for the category
 * functions, selection, eval, attr, metric and levels of value pairs. A text is compiled,
 * evaluated at a node given as {depth, index}, and compared as one string of type, code and value,
 * so "integer@-3 Error" is an integer result with code -3. The first fixture adds expression texts
 * and metrics to an inherited tree; the second builds a small tree for pairs. Attributes and
 * metrics are added to the table before an expression names them. Nodes at depth 5 are records,
 * but not in record order: node 0 is record 6 and node 2 is record 0.
 */
#include "attributes/UAttributeBin.h"
#include "fixtures/kiv/TreeExpressionFixture.h"
#include "model/UDisplaySettings.h"
#include "service/UProgressIndicator.h"
#include "tableitems/UTableItemMetric.h"
#include "tableitems/UTableItemSwitch.h"
#include "tableitems/system/UAttributeCombinedValueIndexes.h"
#include "tables/UTable.h"
#include "ukiv/functions/UKivFuncEval.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::KivLevelValues;
using lu_test::RowsAtLevels;
using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::UnorderedElementsAreArray;

// The tree of the tree-expression checks with a text attribute whose values are expressions, and
// metrics over the table.
class KivTreeValues : public lu_test::TreeExpressionFixture {
 protected:
  void SetUp() override {
    TreeExpressionFixture::SetUp();
    // One text for each of the 14 records. Records 0 to 2 hold different valid expressions, record
    // 3 one that does not parse, and the rest share "Index", so that neighbouring nodes can meet
    // both equal and changing texts.
    Formula = Attribute("Formula", {"1+2", "Index * 10", "'t' + 'u'", "1+", "Index", "Index", "Index", "Index",
                                    "Index", "Index", "Index", "Index", "Index", "Index"});
  }

  // The table takes ownership of the metric and the returned pointer only borrows it. The UID is
  // assigned before the metric enters the UID cache, because a marker made by Reference names the
  // metric by that UID.
  TTableItemMetric* AddMetric(const std::string& name, const std::string& expression) {
    auto metric = std::make_unique<TTableItemMetric>(nullptr);
    metric->AssignNewUID();
    metric->SetName(name);
    metric->FDisplayName = name;
    metric->MutableTypedSettings().ExpressionString.SetText(expression);
    auto* added = static_cast<TTableItemMetric*>(Table->AddAttribute(std::move(metric), false, false));
    DataSet.AddToAttributeUIDCache(added);
    return added;
  }

  static std::string Reference(const TTableItem& item) {
    // The literals are split after \x1b because a hexadecimal escape takes in every hex digit that
    // follows; written together, the A would become part of the character code.
    return "\x1b" "A" + item.UID().ToString() + "\x1b" "A" + item.Name();
  }

  TAttributePlain* Formula = nullptr;
};

TEST_F(KivTreeValues, CategoryIndexAndNameFollowTheLevelAttribute) {
  // The values under a depth are listed node by node. Depth 3 repeats its five texts because the
  // same categories occur under both nodes of depth 2. The root has an empty name and the index
  // -2, unlike the records level below, which gives an error text and -1.
  RunRows(RowsAtLevels("categoryname", {{2, {"text a", "text b"}},
                                        {3, {"text q", "text x", "text y", "text yy", "text z", "text q", "text x",
                                             "text y", "text yy", "text z"}},
                                        {1, {"text "}}}));
  RunRows(RowsAtLevels("categoryindex", {{2, {"integer 0", "integer 1"}}, {1, {"integer -2"}}}));
  // The records level has no attribute of its own, and its nodes stand for no category.
  RunRows({{{5, 0}, "categoryname", "text@-3 Error"}, {{5, 13}, "categoryname", "text@-3 Error"},
           {{5, 0}, "categoryindex", "integer -1"}});
}

// Typed without a level, internalvalue is refused before anything is evaluated.
TEST_F(KivTreeValues, InternalValueNeedsALevelToBeTyped) {
  auto kiv = CompileAt("internalvalue");
  kiv->DetermineTypes(nullptr);
  EXPECT_TRUE(kiv->Errors.Contains("internalvalue is only defined in tree expressions."));
}

TEST_F(KivTreeValues, ValueIsTheLevelAttributesTypedValue) {
  RunRows(RowsAtLevels("value", {{2, {"text a", "text b"}}}));
  // The root and the records level have no attribute value to show, so value yields a special
  // value with code -2 there. internalvalue keeps the text type with the same code, which is why
  // the two expected strings differ at the root.
  RunRows({{{3, 3}, "value", "text yy"}, {{1, 0}, "value", "SpecialValue@-2 "}, {{5, 0}, "value", "SpecialValue@-2 "},
           {{2, 1}, "internal_bar_start_value", "text b"}, {{2, 0}, "internalvalue", "text a"},
           {{1, 0}, "internalvalue", "text@-2 "}});
}

TEST_F(KivTreeValues, UnsortedAndSortedIndexOnCategoryAndRecordLevels) {
  RunRows(RowsAtLevels("unsortedindex", {{2, {"integer 0", "integer 1"}}}));
  // Record 6 has A = 1, record 12 has A = 4, record 11 none.
  RunRows({{{5, 0}, "unsortedindex(A)", "integer " + std::to_string(A->ValueIndexOfRecord(6))},
           {{5, 9}, "unsortedindex(A)", "integer@-2 "},
           {{5, 8}, "sortedindex(A)", "integer 3"},
           {{5, 0}, "sortedindex(A)", "integer 0"}});
  // The two levels have opposite rules: a record node needs the attribute as argument, while a
  // category node takes its own level's attribute and refuses an argument.
  EXPECT_THAT(MessagesAt("unsortedindex", {5, 0}),
              ElementsAre("On non-tiles level, unsortedindex expects an attribute as parameter."));
  EXPECT_THAT(MessagesAt("unsortedindex(A)", {2, 0}), ElementsAre("unsortedindex only accepts an argument on tiles level."));
  EXPECT_THAT(MessagesAt("sortedindex(1)", {5, 0}),
              ElementsAre("sortedindex only accepts attributes or attribute names as parameter."));
}

TEST_F(KivTreeValues, IsSelectedIsReadAgainAfterTheSelectionChanges) {
  auto kiv = CompileAt("isselected");
  // One compiled expression is evaluated again after each change. A result kept from the first
  // evaluation would still say False after the selection, or True after it is cleared.
  EXPECT_EQ(Evaluate(*kiv, {2, 1}), "boolean False");
  // Three of the node's six records are enough: a partly selected node already counts as selected.
  // Its sibling, node 0, must stay unselected.
  Level(2).SetSelectedCount(1, 3);
  EXPECT_EQ(Evaluate(*kiv, {2, 1}), "boolean True");
  EXPECT_EQ(Evaluate(*kiv, {2, 0}), "boolean False");
  Level(2).SetSelectedCount(1, 0);
  EXPECT_EQ(Evaluate(*kiv, {2, 1}), "boolean False");
  Level(5).SetSelectedCount(4, 1);
  EXPECT_EQ(EvaluateAt("isselected", {5, 4}), "boolean True");
}

// A data value that is an expression stays a text; only eval compiles it, per distinct text.
TEST_F(KivTreeValues, EvalCompilesTextsFromData) {
  // The node picks the text and also the record that the text is evaluated for. Node 3 is record
  // 1, whose "Index * 10" gives 10; node 0 is record 6, whose "Index" gives 6.
  RunRows({{{5, 2}, "Formula", "text 1+2"},
           {{5, 2}, "eval(Formula)", "integer 3"},
           {{5, 3}, "eval(Formula)", "integer 10"},
           {{5, 0}, "eval(Formula)", "integer 6"},
           {{5, 4}, "text(eval(Formula))", "text tu"}});
  EXPECT_EQ(EvaluateAt("eval(Formula)", {5, 5}), "integer@-3 Error");
  EXPECT_THAT(MessagesAt("eval(Formula)", {5, 5}), ElementsAre("Eval cannot parse expression: 1+"));

  // One compiled text serves consecutive nodes with that text, and a new text replaces it.
  auto kiv = CompileAt("eval(Formula)");
  // Nodes 8 and 9 are records 12 and 11 and both hold "Index". The differing results 12 and 11
  // show that the compiled text is kept but its result is not.
  EXPECT_EQ(Evaluate(*kiv, {5, 8}), "integer 12");
  auto* eval = dynamic_cast<TKivFunc_Eval*>(kiv->FRoot.get());
  ASSERT_NE(eval, nullptr);
  const TKivExpression* compiled = eval->FCompiled.Root.get();
  EXPECT_EQ(Evaluate(*kiv, {5, 9}), "integer 11");
  EXPECT_EQ(eval->FCompiled.Root.get(), compiled);
  EXPECT_EQ(Evaluate(*kiv, {5, 3}), "integer 10");
  // The source text is compared here instead of the root pointer. Once the old root is replaced, a
  // new one could be allocated at the same address, so the pointer would prove nothing.
  EXPECT_EQ(eval->FSourceText, "Index * 10");
}

TEST_F(KivTreeValues, EvalOfDeepTextsStopsAtTheNestingLimit) {
  std::string deep = "1";
  // Each pass wraps the text in one more sum and pair of parentheses, so the nesting grows with
  // the loop and ends beyond the limit. The loop of ten passes below starts from 2 and stays
  // within it: 10 + 2 = 12.
  for (int32_t i = 0; i < KivMaxNestingDepth; ++i) deep = "1+(" + deep + ")";
  Attribute("Deep", std::vector<std::string>(14, deep));
  EXPECT_THAT(MessagesAt("eval(Deep)", {5, 0}), ElementsAre("Eval cannot parse expression: " + deep));
  EXPECT_EQ(EvaluateAt("eval(Deep)", {5, 0}), "integer@-3 Error");
  std::string shallow = "2";
  for (int32_t i = 0; i < 10; ++i) shallow = "1+(" + shallow + ")";
  EXPECT_EQ(EvaluateAt("eval('" + shallow + "')", {5, 0}), "integer 12");
  // One character over the length limit and without any nesting, so this case does not depend on
  // the depth limit tested above.
  Attribute("Long", std::vector<std::string>(14, std::string(KivMaxEvalTextLength + 1, '1')));
  EXPECT_EQ(EvaluateAt("eval(Long)", {5, 0}), "integer@-3 Error");
}

TEST_F(KivTreeValues, EvalIsCancelledInsideItsCompiledText) {
  std::string items = "1";
  // 12000 additions to the first item make 12001. The long list gives the evaluation enough work
  // to notice a cancellation while it is inside the compiled text. The uncancelled run comes first
  // and shows that the text itself is valid.
  for (int i = 0; i < 12000; ++i) items += ",1";
  Attribute("Many", std::vector<std::string>(14, "count(split('" + items + "', ','))"));
  EXPECT_EQ(EvaluateAt("eval(Many)", {5, 0}), "integer 12001");
  {
    auto lock = ProgressManager().Lock();
    ProgressManager().CancelFlag = true;
  }
  TickCounter.fetch_add(1);
  EXPECT_THAT(MessagesAt("eval(Many)", {5, 0}), Contains("User abort."));
  {
    // The flag outlives the expression, so leaving it set would cancel evaluations that come
    // later. The check above is an EXPECT and not an ASSERT, since an ASSERT that fails would
    // return before this reset.
    auto lock = ProgressManager().Lock();
    ProgressManager().CancelFlag = false;
  }
  TickCounter.fetch_add(1);
}

TEST_F(KivTreeValues, AttrReadsTheNamedAttributeOnTheRecordsLevel) {
  // A plain name is found whatever its case, and the marked reference reaches the same value.
  // Record 11, at node 9, has no A and gives an empty integer, not an error.
  RunRows({{{5, 0}, "attr('A')", "integer 1"}, {{5, 9}, "attr('A')", "integer@-2 "},
           {{5, 2}, "attr('l3base')", "text x"},
           {{5, 2}, "attr('" + Reference(*L3Base) + "')", "text x"}});
  EXPECT_THAT(MessagesAt("attr('A')", {5, 0}), ElementsAre("Found attribute by name instead of UID: 'A'"));
  // An unknown name does not stop the typing: the result falls back to a double, and the second
  // message asks for a cast. A known plain name only adds the hint checked above.
  EXPECT_THAT(MessagesAt("attr('NoSuchName')", {5, 0}),
              ElementsAre("Attribute unknown: NoSuchName.",
                          "Attribute might not exist: 'NoSuchName' fall back to double typed result. Please cast the "
                          "result of the 'attr' function to the correct type."));
  EXPECT_THAT(MessagesAt("attr('A')", {2, 0}), ElementsAre("Use 'Attr' is only allowed on record level."));
}

// A malformed attribute marker in a computed name is an error of the expression, when typed as when
// evaluated: never an internal exception, which would end an issue scan or a load as a software bug.
TEST_F(KivTreeValues, AMalformedAttributeMarkerIsAnErrorOfTheExpression) {
  // The first marker has 32 hex digits but the kind letter D where A is expected; the second has
  // the right letter but too few digits. They therefore fail in different checks and give
  // different messages.
  const std::string wrongKind = "\x1b" "D0123456789abcdef0123456789abcdef\x1b" "D";
  const std::string noUID = "\x1b" "A12\x1b" "A";
  const struct {
    const char* Name;
    std::string Text;
    std::string Error;
  } rows[] = {
      {"attr, a marker of another kind", "attr('" + wrongKind + "')",
       "Invalid UID: UID has the wrong type: '" + wrongKind + "'"},
      {"attr, a marker without a UID", "attr('" + noUID + "')", "Invalid UID: '" + noUID + "' is not a UID"},
      {"inversemap, a constant name", "inversemap('" + noUID + "', 'x')", "Invalid UID: '" + noUID + "' is not a UID"},
      {"unsortedindex, which looks up when evaluated", "unsortedindex('" + noUID + "')",
       "Invalid UID: '" + noUID + "' is not a UID"},
  };
  for (const auto& row : rows) {
    // If the call throws, this list stays empty. The Contains check then fails as well, whereas
    // the Each check alone would pass on an empty list.
    std::vector<std::string> messages;
    EXPECT_NO_THROW(messages = MessagesAt(row.Text, {5, 0})) << row.Name;
    EXPECT_THAT(messages, Contains(row.Error)) << row.Name;
    EXPECT_THAT(messages, Each(Not(HasSubstr("Internal")))) << row.Name;
  }
}

// A name that the optimizer folds is read after the fold.
TEST_F(KivTreeValues, AttrReadsTheNameAfterItIsFolded) {
  // The three parts fold to 'Index', and node 2 is record 0, hence the value 0. The message quotes
  // the whole name, which shows that the lookup did not see a part of it.
  EXPECT_EQ(EvaluateAt("attr('In' + 'de' + 'x')", {5, 2}), "integer 0");
  EXPECT_THAT(MessagesAt("attr('In' + 'de' + 'x')", {5, 2}),
              ElementsAre("Found attribute by name instead of UID: 'Index'"));
}

TEST_F(KivTreeValues, AttrWithoutDataIsAnErrorNotAnAssertion) {
  const TKivEvaluation result = EvaluateKivText("attr('A')");
  EXPECT_TRUE(result.Evaluated);
  EXPECT_EQ(result.Code, KivCodeError);
  EXPECT_THAT(result.Messages, Contains("KIV: 'Attr' is not defined when evaluating a non-constant expression"));
}

TEST_F(KivTreeValues, MetricEvaluatesItsTextOverTheScope) {
  TTableItemMetric* total = AddMetric("Total", "sum(records.Index)");
  TTableItemMetric* counted = AddMetric("Counted", "recordcount");
  // The indexes 0 to 13 add up to 91, split here as 28 and 63 over the two nodes. The marked
  // reference works both bare and inside quotes, and a second argument gives the scope explicitly.
  RunRows(RowsAtLevels("metric(" + Reference(*total) + ")", {{2, {"integer 28", "integer 63"}}}));
  RunRows({{{2, 0}, "metric('" + Reference(*total) + "')", "integer 28"},
           {{3, 2}, "metric(" + Reference(*counted) + ")", "integer 3"},
           {{2, 1}, "metric(" + Reference(*counted) + ", records)", "integer 6"}});
  EXPECT_THAT(MessagesAt("metric('')", {2, 0}),
              Contains("Attribute not found for metric: The attribute name was empty."));
  EXPECT_THAT(MessagesAt("metric(A)", {2, 0}), ElementsAre("No attribute found for metric."));
}

// A metric reached through a switch: the expression depends on the switch, the metric and what the
// metric depends on, also where its expanded text no longer names it (the inner metric).
TEST_F(KivTreeValues, MetricThroughASwitchDependsOnTheMetricsInputs) {
  TTableItemMetric* inner = AddMetric("Inner", "sum(records.A)");
  TTableItemMetric* total = AddMetric("Total", "metric(" + Reference(*inner) + ") + 0");
  auto made = std::make_unique<TTableItemSwitch>(nullptr);
  made->AssignNewUID();
  made->SetName("S");
  made->FDisplayName = "S";
  made->FExpressionString.SetText("'Total'");
  auto* sw = static_cast<TTableItemSwitch*>(Table->AddAttribute(std::move(made), false, false));
  DataSet.AddToAttributeUIDCache(sw);
  // The dependency checks below mean something only if the switch really resolves to this metric,
  // so the test stops here otherwise.
  ASSERT_EQ(sw->AsMetric(), total);
  // Named by its marked UID: the switch is the given item, the metric the item it stands for.
  auto kiv = CompileAt("metric('" + Reference(*sw) + "')");
  // Three steps lead to the value: the switch names Total, Total refers to Inner, and Inner sums A
  // over the node's records.
  EXPECT_EQ(Evaluate(*kiv, {2, 0}), "integer 10");
  EXPECT_TRUE(kiv->METAInfo.Dependencies.contains(sw->UID()));
  EXPECT_TRUE(kiv->METAInfo.Dependencies.contains(total->UID()));
  EXPECT_TRUE(kiv->METAInfo.Dependencies.contains(A->UID()));
  EXPECT_TRUE(kiv->METAInfo.Dependencies.contains(inner->UID()));
}

// A metric named by a text that folds is fixed while typing, unless the expression was made not to
// optimize then (the conversions of texts, whose tokens point into the tree).
TEST_F(KivTreeValues, MetricFoldsItsTextWhileTypingUnlessTheOptionSaysNot) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "with eoDoNotOptimizeInDetermineTypes" : "without");
    lu_test::KivOptions options;
    options.Settings = TExpressionStringSettings(eslBoth, ertAny, lu_test::AllScopes(), genNoHTML);
    options.DataSet = &DataSet;
    options.Tables = {Table};
    if (keep) options.Options = TExprOptions{eoDoNotOptimizeInDetermineTypes};
    auto kiv = lu_test::CompileKiv("metric(if(true, 'x', nooptimize('y')), allrecords)", options);
    // Only typing runs here, without a level and without an evaluation, so a change in the
    // exported text comes from this call.
    kiv->DetermineTypes(nullptr);
    const std::string exported = kiv->ExportText({});
    if (keep) {
      EXPECT_THAT(exported, HasSubstr("if(true, 'x', nooptimize('y'))"));
    } else {
      EXPECT_THAT(exported, HasSubstr("'x'"));
      EXPECT_THAT(exported, Not(HasSubstr("if(")));
    }
  }
}

TEST_F(KivTreeValues, MetricWithABrokenTextIsAnErrorNotAnAssertion) {
  TTableItemMetric* broken = AddMetric("Broken", "1+");
  // The message is prefixed with the table and the metric, so a reader can tell the metric's own
  // text from the text that refers to it. The expression is then not evaluated at all.
  EXPECT_THAT(MessagesAt("metric(" + Reference(*broken) + ")", {2, 0}), ElementsAre("T.Broken => Expression expected."));
  EXPECT_EQ(EvaluateAt("metric(" + Reference(*broken) + ")", {2, 0}), "<not evaluated>");
}

// A chart level of value pairs shows the values of the attribute that it stands for: that attribute's
// format, and the label of a bin.
class KivPairLevelValues : public lu_test::KivTreeFixture {
 protected:
  // The format is set on the source attributes and never on the pairs, so a formatted pair must
  // have taken it from its source. The scores 3, 12, 25 and 14 fall, with a width of 10, into the
  // bins from 0, 10, 20 and again 10.
  void SetUp() override {
    KivTreeFixture::SetUp();
    Region = Attribute("Region", {"n", "n", "s", "s"});
    Amount = Attribute("Amount", {"2.5", "1", "4", "1"}, adtCurrency);
    TDisplaySettings euro;
    euro.UseCurrencyString = true;
    euro.Format.CurrencyString = "EUR";
    euro.UseCurrencyFormat = true;
    euro.Format.CurrencyFormat = cfMinusValSpaceString;
    Amount->SetDisplaySettings(euro);
    TAttributePlain* score = Attribute("Score", {"3", "12", "25", "14"}, adtDouble);
    // Without the plus sign that the item defaults put before the bounds.
    score->SetDisplaySettings(TDisplaySettings());
    auto bin = std::make_unique<TAttributeBin>(nullptr);
    bin->SetName("ScoreBin");
    bin->SetDisplayName("ScoreBin");
    Bin = static_cast<TAttributeBin*>(Table->AddAttribute(std::move(bin), false, false));
    DataSet.AddToAttributeUIDCache(Bin);
    Bin->SetInputAttribute({score->UID(), score->Name()});
    Bin->SetBinning(dbInterval, 10);
  }

  // The values of the expression at the nodes of the level of pairs of the region and the source.
  std::vector<std::string> AtPairs(TTableItem* source, const std::string& expression) {
    // Each distinct pair of region and source value becomes a node at depth 2. The amounts give
    // (n, 2.5), (n, 1), (s, 4) and (s, 1), so the amount 1 appears twice, once for each region.
    TAttributeCombinedValueIndexes* pairs = TAttributeCombinedValueIndexes::Create(
        *Table, "AttributeMappingAttribute", taAttributeMappingAttribute, aaPrivate, {Region->UID(), ""},
        {source->UID(), ""});
    pairs->EnsureInitialized();
    MakeView({Region, pairs});
    Build();
    std::vector<std::string> values;
    for (int32_t i = 0; i < Level(2).LevelNodesCount; ++i) values.push_back(EvaluateAt(expression, {2, i}));
    return values;
  }

  TAttributePlain* Region = nullptr;
  TAttributePlain* Amount = nullptr;
  TAttributeBin* Bin = nullptr;
};

TEST_F(KivPairLevelValues, ShowsTheSourcesFormatAndBinLabels) {
  const struct {
    const char* Name;
    bool Binned;
    std::string Expression;
    std::vector<std::string> Expected;
  } rows[] = {
      {"CurrencyInItsFormat", false, "displaytext(value)",
       {"text 2.50 EUR", "text 1.00 EUR", "text 4.00 EUR", "text 1.00 EUR"}},
      {"BinLabel", true, "value", {"text 0 ... 10", "text 10 ... 20", "text 20 ... 30", "text 10 ... 20"}},
      {"BinTypedValue", true, "internal_bar_start_value", {"double 0", "double 10", "double 20", "double 10"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // The cast gives both branches of the conditional the common type TTableItem*. The order of
    // the pair nodes is left open, so the comparison ignores it but still counts duplicates.
    EXPECT_THAT(AtPairs(row.Binned ? static_cast<TTableItem*>(Bin) : Amount, row.Expression),
                UnorderedElementsAreArray(row.Expected));
  }
}

}  // namespace
