#include "ukiv/functions/UKivFuncMaps.h"

#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributeMap.h"
#include "attributes/clustering/UCluster.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/kiv/KivCaseRunner.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "fixtures/views/HiddenRecords.h"
#include "fixtures/views/TreeBuildTesting.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;

// A group of a map from its short form: "name:text|text" lists texts, "name:*" is the rest group.
std::unique_ptr<TCluster> Group(const std::string& name, const std::string& texts) {
  std::unique_ptr<TCluster> group;
  if (texts == "*") {
    group = std::make_unique<TOtherTypeCluster>();
  } else {
    auto values = std::make_unique<TStringsTypeCluster>();
    for (size_t from = 0; from <= texts.size();) {
      size_t bar = texts.find('|', from);
      if (bar == std::string::npos) bar = texts.size();
      values->FUniqueStringsInCluster.Add(texts.substr(from, bar - from));
      from = bar + 1;
    }
    group = std::move(values);
  }
  group->Name = name;
  group->GenerateName = false;
  return group;
}

// The table Orders (4 records) with its value maps and aggregates:
//   Status: open, closed, (empty), odd          Amount: 10, 20, 30, 40
//   Region: north, south, north, south          Note: an HTML text, "a & b", a quoted text, (empty)
//   StatusMap over Status: Active [open, pending], Done [closed], Missing [empty], Broken [error],
//     R&D [rd, x<y], Other (the rest)
//   PlainMap over Status: Active [open], no rest
//   Total: sum(records.Amount) over all records, usable in applyaggregate; TotalOff: the same without
class KivMaps : public lu_test::KivTableFixture {
 protected:
  TTable* Orders = nullptr;

  void SetUp() override {
    KivTableFixture::SetUp();
    Orders = AddKivTable("Orders", {{"Status", adtString, {"open", "closed", "", "odd"}},
                                    {"Amount", adtInteger, {"10", "20", "30", "40"}},
                                    {"Region", adtString, {"north", "south", "north", "south"}},
                                    {"Note", adtString, {"<img src=x onerror=alert(1)>", "a & b", "say \"hi\"", ""}}});
    for (TTableItem* item : Orders->GetAttributes()) DataSet.AddToAttributeUIDCache(item);
    Map("StatusMap", {{"Active", "open|pending"},
                      {"Done", "closed"},
                      {"Missing", NullClusterMarker},
                      {"Broken", ErrorClusterMarker},
                      {"R&D", "rd|x<y"},
                      {"Other", "*"}});
    Map("PlainMap", {{"Active", "open"}});
    Aggregate("Total", true);
    Aggregate("TotalOff", false);
  }
  void TearDown() override {
    TakeCollectedLogMessages();
    KivTableFixture::TearDown();
  }

  // The groups as {name, short form of Group}.
  TAttributeMap* Map(const std::string& name, const std::vector<std::pair<std::string, std::string>>& groups) {
    auto* map =
        static_cast<TAttributeMap*>(Orders->AddAttribute(std::make_unique<TAttributeMap>(nullptr), false, false));
    map->SetName(name);
    map->FDisplayName = name;
    map->ClusterEngine().SetInputAttribute(AttributeOf(Orders, "Status"));
    for (const auto& [group, texts] : groups) map->ClusterEngine().AddCluster(Group(group, texts));
    DataSet.AddToAttributeUIDCache(map);
    return map;
  }
  TAttributeAggregate* Aggregate(const std::string& name, bool usable) {
    auto* aggregate = static_cast<TAttributeAggregate*>(
        Orders->AddAttribute(std::make_unique<TAttributeAggregate>(nullptr), false, false));
    aggregate->SetName(name);
    aggregate->FDisplayName = name;
    aggregate->SetTreeExpression("sum(records.Amount)", 0);
    if (usable) aggregate->SetCanBeUsedInApplyAggregate();
    DataSet.AddToAttributeUIDCache(aggregate);
    return aggregate;
  }

  // "@ref(Name)" becomes a text literal of the marked UID of the attribute of Orders.
  std::string WithRefs(std::string text) {
    for (size_t at = text.find("@ref("); at != std::string::npos; at = text.find("@ref(", at)) {
      const size_t close = text.find(')', at);
      const TTableItem* item = AttributeOf(Orders, text.substr(at + 5, close - at - 5));
      const std::string marker{'\x1b', 'A'};
      const std::string literal = "'" + marker + item->UID().ToString() + marker + "'";
      text.replace(at, close + 1 - at, literal);
      at += literal.size();
    }
    return text;
  }

  TKivEvaluation Evaluate(const std::string& text, TExpressionStringSettings settings = lu_test::AnyResult(),
                          int32_t record = 0) {
    lu_test::KivOptions options;
    options.Settings = settings;
    auto kiv = Compile(WithRefs(text), {Orders}, options);
    return EvaluateKiv(*kiv, record);
  }
};

// The cases of data/KivMaps.cases, evaluated at record 0 of Orders; "@ref(Name)" names an attribute
// of Orders by its marked UID.
TEST_F(KivMaps, Cases) {
  lu_test::RunKivCaseFile("KivMaps.cases", 30,
                          [this](const lu_test::KivCase&, const std::string& text) { return Evaluate(text); });
}

// Maps live in tables: an expression compiled without any has nothing to look in.
TEST(KivMapsWithoutTables, TheLookUpIsRefused) {
  const struct {
    const char* Text;
    const char* Message;
  } rows[] = {
      {"applymap('x', 'y')", "KIV: 'ApplyMap' is not defined when evaluating a non-constant expression"},
      {"listtojson(inversemap('x', 'y'))", "KIV: 'InvertMap' is not defined when evaluating a non-constant expression"},
  };
  for (const auto& row : rows) {
    const TKivEvaluation result = EvaluateKivText(row.Text);
    EXPECT_EQ(lu_test::PrintedEvaluation(result), "text@-3 Error") << row.Text;
    EXPECT_THAT(result.Messages, ElementsAre(row.Message)) << row.Text;
  }
}

// The elements of a list expression evaluated at record 0, each as "code:text".
std::vector<std::string> Elements(TKiv& kiv) {
  std::vector<std::string> elements;
  TKivEvalFWFlags flags{ffLoopReset};
  for (int guard = 0; guard < 100; ++guard) {
    kiv.EvaluateForRecord(0, false, &NoDependencyTracking, flags);
    flags = {};
    if (kiv.FResultContent == rcEmpty) break;
    elements.push_back(std::to_string(kiv.FEvalOut->Code) + ":" + kiv.FEvalOut->ToStandardText(StandardFormatSettings));
    if (kiv.FResultContent != rcElement) break;
  }
  return elements;
}

// The reserved keys of a group come back as the special values they stand for; the map found for a
// name serves until the name changes.
TEST_F(KivMaps, InverseMapGivesTheReservedKeysAsSpecialValues) {
  const struct {
    const char* Group;
    std::vector<std::string> Elements;
  } rows[] = {
      {"missing", {"-2:"}}, {"Broken", {"-3:Error"}}, {"ACTIVE", {"0:open", "0:pending"}}, {"Done", {"0:closed"}},
      {"None", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Group);
    auto kiv = Compile(WithRefs(std::string("inversemap(@ref(StatusMap), '") + row.Group + "')"), {Orders});
    ASSERT_TRUE(kiv->Errors.empty());
    EXPECT_EQ(Elements(*kiv), row.Elements);
    EXPECT_TRUE(kiv->Errors.empty());
  }
}

// Each element of a list of n gets a draw of its own from 0 to n - 1; n = 1 always gives 0.
// A join over the aggregate's table shows it through an item of its own, which applyaggregate takes.
TEST_F(KivMaps, ApplyAggregateTakesTheItemOfAJoinThatShowsTheAggregate) {
  TTableJoin* join = lu_test::AddCompiledJoin(DataSet, "Orders where true", "J1");
  join->DeInitialize(doAttributes, "test");
  lu_test::CapturedStderr([&] { join->Initialize(); });
  auto joined = std::make_unique<TTableItemJoin>(nullptr);
  joined->SetUID(TUID::CreateUnique());
  joined->SetName("Total");
  joined->OriginalAttribute = TOriginalAttribute(TTableItemRef{{AttributeOf(Orders, "Total")->UID(), "Total"}},
                                                 join->FPathOriginals.front()->PathId);
  joined->FPathMap = &join->FPathOriginals.front()->Map;
  DataSet.AddToAttributeUIDCache(join->AddAttribute(std::move(joined), false, false));
  auto kiv = Compile("applyaggregate(Total)", {join});
  EXPECT_EQ(EvaluateKiv(*kiv, 2).Value, "100");
}

TEST_F(KivMaps, RandomDrawsWithinTheRange) {
  auto list = Compile("random(int(split('3,5,2', ',')))", {Orders});
  std::set<std::string> seen;
  for (int run = 0; run < 20; ++run) {
    const std::vector<std::string> elements = Elements(*list);
    ASSERT_EQ(elements.size(), 3u);
    const int limits[] = {3, 5, 2};
    for (size_t i = 0; i < 3; ++i) {
      const int value = std::stoi(elements[i].substr(2));
      EXPECT_EQ(elements[i].substr(0, 2), "0:");
      EXPECT_GE(value, 0);
      EXPECT_LT(value, limits[i]);
    }
    seen.insert(elements[1]);
  }
  EXPECT_GT(seen.size(), 1u) << "draws advance the node's generator";
  auto one = Compile("random(1)", {Orders});
  for (int run = 0; run < 20; ++run) EXPECT_EQ(EvaluateKiv(*one, 0).Value, "0");
  EXPECT_TRUE(one->FEvaluateEveryRecord);
}

// Attribute values reach an expression compiled for HTML already escaped; the table leaves every text
// as it comes, so a value is escaped once there and raw elsewhere, and the fixed tags stay.
TEST_F(KivMaps, NameValueTableTakesTheValuesAsTheyCome) {
  const TExpressionStringSettings html(eslBoth, ertAny, {}, genHTML);
  const auto cell = [](const std::string& value) {
    return "<table><tr><td style='vertical-align:top;'>v</td><td style='vertical-align:top;'><b>" + value +
           "</b></td></tr></table>";
  };
  const struct {
    int32_t Record;
    std::string Html;
    std::string Plain;
  } rows[] = {
      {0, "&lt;img src=x onerror=alert(1)&gt;", "<img src=x onerror=alert(1)>"},
      {1, "a &amp; b", "a & b"},
      {2, "say &quot;hi&quot;", "say \"hi\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Record);
    EXPECT_EQ(Evaluate("namevaluetable('v', Note)", html, row.Record).Value, cell(row.Html));
    EXPECT_EQ(Evaluate("namevaluetable('v', Note)", lu_test::AnyResult(), row.Record).Value, cell(row.Plain));
  }
}

// The texts that the maps give are escaped for an expression compiled for HTML, and only there.
TEST_F(KivMaps, MapTextsAreEscapedForHtml) {
  const TExpressionStringSettings html(eslBoth, ertAny, {}, genHTML);
  const struct {
    const char* Text;
    const char* Html;
    const char* Plain;
  } rows[] = {
      {"applymap(@ref(StatusMap), 'rd')", "R&amp;D", "R&D"},
      {"listtojson(inversemap(@ref(StatusMap), 'r&d'))", "[\"rd\",\"x&lt;y\"]", "[\"rd\",\"x<y\"]"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Text);
    EXPECT_EQ(Evaluate(row.Text, html).Value, row.Html);
    EXPECT_EQ(Evaluate(row.Text).Value, row.Plain);
  }
}

}  // namespace

namespace {

// A tree over six records grouped by Region, and the aggregate Total = sum(records.Amount) over the
// whole table, usable in applyaggregate.
class KivApplyAggregate : public lu_test::TreeBuildFixture {
 protected:
  const std::vector<std::string> Regions{"north", "south", "north", "east", "south", "north"};
  const std::vector<int64_t> Amounts{5, 7, 11, 13, 17, 19};
  TAttributeAggregate* Total = nullptr;

  void SetUp() override {
    TreeBuildFixture::SetUp();
    TTableItem* region = Attribute("Region", Regions);
    std::vector<std::string> amounts;
    for (const int64_t a : Amounts) amounts.push_back(std::to_string(a));
    Attribute("Amount", amounts, adtInteger);
    auto made = std::make_unique<TAttributeAggregate>(nullptr);
    made->SetName("Total");
    made->FDisplayName = "Total";
    Total = static_cast<TAttributeAggregate*>(Table->AddAttribute(std::move(made), false, false));
    Total->SetTreeExpression("sum(records.Amount)", 0);
    Total->SetCanBeUsedInApplyAggregate();
    DataSet.AddToAttributeUIDCache(Total);
    MakeView({region});
    Build();
  }

  int32_t CopiesInTable() const {
    int32_t copies = 0;
    for (const TTableItem* item : Table->GetAttributes()) copies += item->TempAttributeFor == taApplyAggregate ? 1 : 0;
    return copies;
  }
};

using lu_test::HiddenRecords;

// The value at every node of the Region level, evaluated twice over.
std::vector<std::string> ValuesByRegion(TTree& tree, TMultiDataSet& dataSet, TTable* table, const std::string& text) {
  const TTreeLevel& byRegion = *tree.TreeLevels[1];
  lu_test::KivOptions options;
  options.Settings = lu_test::AnyResultInTree();
  options.DataSet = &dataSet;
  options.Tables = {table};
  auto kiv = lu_test::CompileKiv(text, options);
  std::vector<std::string> values;
  for (int pass = 0; pass < 2; ++pass) {
    values.clear();
    for (int32_t node = 0; node < byRegion.LevelNodesCount; ++node) {
      kiv->EvaluateAtNode(byRegion.Node(node), false, &NoDependencyTracking);
      values.push_back(kiv->Errors.empty() ? kiv->FEvalOut->ToStandardText(StandardFormatSettings) : "error");
    }
  }
  return values;
}

// Over a tree of every record the aggregate is read as it is, without a copy.
TEST_F(KivApplyAggregate, ATreeOfEveryRecordReadsTheAggregate) {
  ASSERT_EQ(Tree->TreeLevels[1]->LevelNodesCount, 3);
  EXPECT_EQ(ValuesByRegion(*Tree, DataSet, Table, "applyaggregate(Total)"),
            (std::vector<std::string>{"72", "72", "72"}));
  EXPECT_EQ(CopiesInTable(), 0);
}

// A tree that hides records gets the aggregate over the records it shows, from one copy that every
// node and another expression over the same records share.
TEST_F(KivApplyAggregate, ATreeThatHidesRecordsGetsTheAggregateOverTheShownOnes) {
  HiddenRecords hidden(*Table->GetAttributes().front(), 6, {3, 5});
  Build(&hidden);
  ASSERT_EQ(Tree->TreeLevels[1]->LevelNodesCount, 2);
  EXPECT_EQ(ValuesByRegion(*Tree, DataSet, Table, "applyaggregate(Total)"), (std::vector<std::string>{"40", "40"}));
  EXPECT_EQ(CopiesInTable(), 1);
  EXPECT_EQ(ValuesByRegion(*Tree, DataSet, Table, "applyaggregate(Total) + 0"),
            (std::vector<std::string>{"40", "40"}));
  EXPECT_EQ(CopiesInTable(), 1) << "another expression finds the table's copy over the same records";
  EXPECT_EQ(Total->ValueToString(Total->ValueIndexOfRecord(0), StandardFormatSettings), "72")
      << "the aggregate itself keeps every record";
}

// A join shows the aggregate through an item of its own; a tree of the join that hides records gets
// the aggregate over the source records of the join records it shows.
TEST_F(KivApplyAggregate, AJoinThatHidesRecordsGetsTheAggregateOverTheirSourceRecords) {
  TTableJoin* join = lu_test::AddCompiledJoin(DataSet, Table->Name() + " where true", "J1");
  join->DeInitialize(doAttributes, "test");
  lu_test::CapturedStderr([&] { join->Initialize(); });
  auto joined = std::make_unique<TTableItemJoin>(nullptr);
  joined->SetUID(TUID::CreateUnique());
  joined->SetName("Total");
  joined->OriginalAttribute =
      TOriginalAttribute(TTableItemRef{{Total->UID(), "Total"}}, join->FPathOriginals.front()->PathId);
  joined->FPathMap = &join->FPathOriginals.front()->Map;
  TTableItem* shown = join->AddAttribute(std::move(joined), false, false);
  DataSet.AddToAttributeUIDCache(shown);
  MakeView({});
  Settings().TableName.UID = join->UID();
  HiddenRecords hidden(*shown, 6, {3, 5});
  TTree tree(View->GetLevel(0), &View->Settings, join, &hidden, false);
  TTreeMapNode root;
  tree.BuildTree(View.get(), root);
  ASSERT_EQ(tree.TreeLevels[1]->LevelNodesCount, 4);
  EXPECT_EQ(ValuesByRegion(tree, DataSet, join, "applyaggregate(Total)"), std::vector<std::string>(4, "40"));
}

// One compiled expression over trees that hide records: the records a tree shows are gathered once
// per build, however many nodes ask, and every rebuild (a new tree, or nodes dropped from the same
// one) is followed.
TEST_F(KivApplyAggregate, TheShownRecordsAreGatheredOncePerBuild) {
  TTableItem* amount = nullptr;
  for (TTableItem* item : Table->GetAttributes())
    if (item->Name() == "Amount") amount = item;
  ASSERT_NE(amount, nullptr);
  MakeView({amount});
  lu_test::KivOptions options;
  options.Settings = lu_test::AnyResultInTree();
  options.DataSet = &DataSet;
  options.Tables = {Table};
  auto kiv = lu_test::CompileKiv("applyaggregate(Total)", options);
  const auto* function = dynamic_cast<const TKivFunc_ApplyAggregate*>(kiv->FRoot.get());
  ASSERT_NE(function, nullptr);
  // Every node of the amount level, twice over; a new tree has its levels typed afresh.
  const auto valuesAtEveryNode = [&](bool newTree) {
    std::vector<std::string> values;
    for (int pass = 0; pass < 2; ++pass) {
      values.clear();
      for (int32_t node = 0; node < Level(1).LevelNodesCount; ++node) {
        kiv->EvaluateAtNode(Level(1).Node(node), newTree && pass == 0 && node == 0, &NoDependencyTracking);
        values.push_back(kiv->Errors.empty() ? kiv->FEvalOut->ToStandardText(StandardFormatSettings) : "error");
      }
    }
    return values;
  };

  HiddenRecords oneHidden(*Table->GetAttributes().front(), 6, {3});
  Build(&oneHidden);
  ASSERT_EQ(Level(1).LevelNodesCount, 5);
  EXPECT_EQ(valuesAtEveryNode(true), std::vector<std::string>(5, "59"));
  EXPECT_EQ(function->FShownRecordsGathered, 1);

  HiddenRecords twoHidden(*Table->GetAttributes().front(), 6, {3, 5});
  Build(&twoHidden);
  ASSERT_EQ(Level(1).LevelNodesCount, 4);
  EXPECT_EQ(valuesAtEveryNode(true), std::vector<std::string>(4, "40"));
  EXPECT_EQ(function->FShownRecordsGathered, 2);

  // Drops the node of record 1 (amount 7) from the same tree.
  for (int32_t d = 1; d < Tree->LevelCount(); ++d)
    Level(d).NKeep =
        TMemoryMappedFileArray<bool_t>(std::vector<bool_t>(static_cast<size_t>(Level(d).LevelNodesCount), bool_t{1}));
  for (int32_t node = 0; node < Level(1).LevelNodesCount; ++node)
    if (Level(1).NodeRecords(node).front() == 1) Level(1).NKeep.WritableData()[node] = 0;
  Regroup(true, false);
  ASSERT_EQ(Level(1).LevelNodesCount, 3);
  EXPECT_EQ(valuesAtEveryNode(false), std::vector<std::string>(3, "33"));
  EXPECT_EQ(function->FShownRecordsGathered, 3);
}

}  // namespace
