#include "controls/UTableItemControl.h"
#include "fixtures/kiv/TreeExpressionFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// A control over one attribute that selects the value indexes it is given.
class TListControl : public TTableItemControl {
 public:
  using TTableItemControl::TTableItemControl;
  TTableItem* FilterAttribute = nullptr;

  void Select(std::set<TValueIndex> values) {
    FSelected = std::move(values);
    SelectionChanged();
  }
  std::string TypeName() const override { return "TListControl"; }
  bool HasAnySelectedValue(const TDependencyCallback&) const override { return !FSelected.empty(); }
  TTableItem* FindFilterAttribute() const override { return FilterAttribute; }
  bool IsValueIndexSelected(TValueIndex v) const override { return FSelected.count(v) != 0; }
  int32_t ValueIndexOfRecord(int32_t) const override { return 0; }
  int32_t UniqueValueCount() const override { return 0; }
  void OverrideInitialized(int32_t) override {}

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(TDisplaySettings()); }

 private:
  std::set<TValueIndex> FSelected;
};

class KivCaches : public lu_test::TreeExpressionFixture {
 protected:
  // The printed result of the compiled expression at every node of the level, joined by blanks.
  std::string AtEveryNode(TKiv& kiv, int32_t depth) {
    std::string text;
    for (int32_t i = 0; i < Level(depth).LevelNodesCount; ++i) text += (i > 0 ? " " : "") + Evaluate(kiv, {depth, i});
    return text;
  }
  std::string AtEveryNode(const std::string& expression, int32_t depth) { return AtEveryNode(*CompileAt(expression), depth); }
};

// The level-3 categories (x, y, yy, z, q) recur under both level-2 nodes: the cached value of a
// category is the one its first node computed, which equals what every node computes.
TEST_F(KivCaches, CategoryCacheGivesEveryNodeItsCategorysValue) {
  for (const std::string argument : {"sum(categoryscope.records.A)", "count(categoryscope)",
                                     "categoryscope.records.A", "categoryscope"}) {
    SCOPED_TRACE(argument);
    const std::string uncached = AtEveryNode(argument, 3);
    EXPECT_EQ(AtEveryNode("categorycache(" + argument + ")", 3), uncached);
    EXPECT_EQ(AtEveryNode("nooptimize(categorycache(" + argument + "))", 3), uncached);
  }
  EXPECT_EQ(AtEveryNode("categorycache(sum(categoryscope.records.A))", 3),
            "integer 5 integer 1 integer 10 integer 4 integer 2 integer 5 integer 1 integer 10 integer 4 integer 2");
}

// A node whose category lies outside the table (the Rest node of top-X binning, or a value index the
// table was not sized for) is answered without the table.
TEST_F(KivCaches, CategoryCacheAnswersCategoriesOutsideItsTableUncached) {
  auto kiv = CompileAt("categorycache(count(children))");
  const std::string before = AtEveryNode(*kiv, 3);
  TValueIndex* values = Level(3).NValueIndex.WritableData();
  values[0] = RestValueIndex;
  values[1] = 1000;
  values[2] = -9;
  EXPECT_EQ(AtEveryNode(*kiv, 3), before);
}

TEST_F(KivCaches, CategoryCacheNeedsTheCompleteTree) {
  const auto partial = TKivAvailableScopesSet::FromBits(lu_test::AllScopes().Bits() & ~(1u << ssTreeComplete));
  EXPECT_EQ(MessagesAt("categorycache(1)", {3, 0}, partial),
            std::vector<std::string>{"Use of \"categorycache\" scope not allowed here."});
}

// Evaluate, change the selection, evaluate again: the cached values follow the selection.
TEST_F(KivCaches, CachesFollowASelectionChange) {
  // A selection filter of the end user, as a click on a chart makes one.
  auto* control = static_cast<TListControl*>(Table->AddAttribute(std::make_unique<TListControl>(), false, false));
  DataSet.AddToAttributeUIDCache(control);
  control->FilterAttribute = Level(2).DivisionAttribute;
  control->FUserFilterKind = ufSelection;
  App.AddUserFilter(*control);
  const TValueIndex a = Level(2).NValueIndex[0];
  const TValueIndex b = Level(2).NValueIndex[1];

  auto categories = CompileAt("categorycache(count(selectednodes(categoryscope)))");
  auto records = CompileAt("cacheexpr(l3base, count(selectednodes(wholelevel)))");
  control->Select({a});
  const std::string perCategoryA = AtEveryNode(*categories, 3);
  const std::string perRecordA = AtEveryNode(*records, 5);
  EXPECT_EQ(perCategoryA, AtEveryNode("count(selectednodes(categoryscope))", 3));
  EXPECT_EQ(perRecordA, AtEveryNode("count(selectednodes(wholelevel))", 5));
  control->Select({a, b});
  EXPECT_NE(AtEveryNode(*categories, 3), perCategoryA);
  EXPECT_EQ(AtEveryNode(*categories, 3), AtEveryNode("count(selectednodes(categoryscope))", 3));
  EXPECT_NE(AtEveryNode(*records, 5), perRecordA);
  EXPECT_EQ(AtEveryNode(*records, 5), AtEveryNode("count(selectednodes(wholelevel))", 5));
}

TEST_F(KivCaches, CacheExprKeepsOneValuePerAttributeValue) {
  // Records with the same level2 value share the value that the first of them computed.
  EXPECT_EQ(AtEveryNode("cacheexpr(level2, Index)", 5),
            "integer 6 integer 6 integer 6 integer 6 integer 6 integer 6 integer 6 integer 6 "
            "integer 12 integer 12 integer 12 integer 12 integer 12 integer 12");
  EXPECT_EQ(AtEveryNode("cacheexpr(Index, A * 2)", 5), AtEveryNode("A * 2", 5));
  // What it yields stands where its expression's result does.
  EXPECT_EQ(AtEveryNode("cacheexpr(Index, parent).levelindex", 5), AtEveryNode("parent.levelindex", 5));
  EXPECT_EQ(MessagesAt("cacheexpr(level2, 1)", {2, 0}),
            std::vector<std::string>{"'CacheExpr' function only works on lowest level."});
  EXPECT_EQ(MessagesAt("cacheexpr(1, 1)", {5, 0}),
            std::vector<std::string>{"'CacheExpr' function expects an attribute as first argument."});
}

// Cases 1 to 4 and one record without a case; the order decides where a case starts and ends.
class KivProcessFilter : public lu_test::KivTreeFixture {
 protected:
  void SetUp() override {
    KivTreeFixture::SetUp();
    Attribute("CaseId", {"1", "1", "2", "2", "3", "3", "4", ""});
    Activity = Attribute("Activity", {"A", "B", "B", "C", "B", "A", "C", "A"});
    Attribute("Order", {"1", "2", "1", "2", "3", "3", "1", "1"}, adtInteger);
    auto control = std::make_unique<TListControl>(nullptr);
    control->SetUID(TUID::CreateUnique());
    control->SetName("Ctl");
    control->FDisplayName = "Ctl";
    control->FilterAttribute = Activity;
    Control = static_cast<TListControl*>(Table->AddAttribute(std::move(control), false, false));
    DataSet.AddToAttributeUIDCache(Control);
    MakeView({});
    Build();
  }

  // The answer for each record, "r<record>:" and 1 or 0, in record order.
  std::string Answers(TKiv& kiv) {
    std::vector<std::string> byRecord(8);
    const TTreeLevel& records = Level(1);
    for (int32_t i = 0; i < records.LevelNodesCount; ++i) {
      const std::string value = Evaluate(kiv, {1, i});
      byRecord[static_cast<size_t>(records.NRecord[static_cast<uint64_t>(i)].Index)] =
          value == "boolean True" ? "1" : value == "boolean False" ? "0" : value;
    }
    std::string text;
    for (const std::string& answer : byRecord) text += answer;
    return text;
  }
  std::unique_ptr<TKiv> Filter(const std::string& kind) {
    return CompileAt("process_filter(CaseId, uid(Activity), uid(Order), uid(Ctl), \"" + kind + "\")");
  }
  TValueIndex ValueOf(const std::string& activity) {
    return Activity->StringToValueIndexExact(activity);
  }

  TAttributePlain* Activity = nullptr;
  TListControl* Control = nullptr;
};

TEST_F(KivProcessFilter, EachKindDecidesPerCase) {
  struct Row {
    const char* Kind;
    std::set<std::string> Selected;
    std::string Answers;
  };
  // Records: case 1 (A, B), case 2 (B, C), case 3 (B, A at the same order), case 4 (C), no case (A).
  const std::vector<Row> rows = {
      {"CasesWhichHaveActivityOR", {}, "00000000"},
      {"CasesWhichHaveActivityOR", {"A"}, "11001100"},
      {"CasesWhichDoNotHaveActivity", {}, "11111111"},
      // The record without a case keeps the default of the kind.
      {"CasesWhichDoNotHaveActivity", {"A"}, "00110011"},
      {"CasesWhichHaveActivityAND", {"A", "B"}, "11001100"},
      {"CasesWhichHaveActivityAND", {"B"}, "11111100"},
      {"CasesWhichHaveActivityAND", {}, "11111110"},
      // Case 3 starts and ends with its first record in table order among equal orders: B.
      {"CasesWhichStartAtActivity", {"B"}, "00111100"},
      {"CasesWhichEndAtActivity", {"B"}, "11001100"},
      {"CasesWhichEndAtActivity", {"C"}, "00110010"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.Kind) + " " + std::to_string(row.Selected.size()));
    std::set<TValueIndex> values;
    for (const std::string& text : row.Selected) values.insert(ValueOf(text));
    Control->Select(values);
    auto kiv = Filter(row.Kind);
    ASSERT_TRUE(kiv->Errors.empty());
    EXPECT_EQ(Answers(*kiv), row.Answers);
  }
}

TEST_F(KivProcessFilter, AnUnknownKindIsReportedAndPassesNothing) {
  Control->Select({ValueOf("A")});
  auto kiv = Filter("CasesWhichDanced");
  kiv->EvaluateAtNode(Level(1).Node(0), false, &NoDependencyTracking, TKivEvalFWFlags{ffLoopReset});
  ASSERT_EQ(kiv->Errors.size(), 1u);
  EXPECT_EQ(kiv->Errors[0].Text, "filter type not implemented.");
}

TEST_F(KivProcessFilter, ArgumentsMustNameItems) {
  EXPECT_EQ(MessagesAt("process_filter(CaseId, Activity, uid(Order), uid(Ctl), \"CasesWhichHaveActivityOR\")", {1, 0}),
            std::vector<std::string>{"'Processgraph' function expects an attribute UID as argument."});
  EXPECT_EQ(MessagesAt("process_filter(1, uid(Activity), uid(Order), uid(Ctl), \"CasesWhichHaveActivityOR\")", {1, 0}),
            std::vector<std::string>{"'Processgraph' function expects an attribute as argument."});
  EXPECT_EQ(MessagesAt("process_filter(CaseId, uid(Activity), uid(Order), uid(Ctl), \"CasesWhichHaveActivityOR\")", {0, 0}),
            std::vector<std::string>{"'Processgraph' function only works on lowest level."});
}

TEST_F(KivProcessFilter, UidNamesTheAttributeByItsMarkedUID) {
  const std::string marker = "\x1b" "A";
  EXPECT_EQ(EvaluateAt("uid(Activity)", {1, 0}), "text " + marker + Activity->UID().ToString() + marker);
  EXPECT_EQ(MessagesAt("uid(1)", {1, 0}), std::vector<std::string>{"Argument should be an attribute."});
}

// Evaluate, change the control's selection, evaluate again: the table is built anew.
TEST_F(KivProcessFilter, TheTableFollowsTheControlsSelection) {
  auto kiv = Filter("CasesWhichHaveActivityOR");
  Control->Select({ValueOf("A")});
  EXPECT_EQ(Answers(*kiv), "11001100");
  Control->Select({ValueOf("C")});
  EXPECT_EQ(Answers(*kiv), "00110010");
}

}  // namespace
