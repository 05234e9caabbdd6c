#include "ukiv/functions/UKivFuncMaps.h"

#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributeMap.h"
#include "attributes/clustering/UCluster.h"
#include "fixtures/kiv/KivCaseRunner.h"
#include "fixtures/kiv/KivTableTesting.h"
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
//     Other (the rest)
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
    auto* map = static_cast<TAttributeMap*>(Orders->AddAttribute(std::make_unique<TAttributeMap>(nullptr), false, false));
    map->SetName(name);
    map->FDisplayName = name;
    map->ClusterEngine().SetInputAttribute(AttributeOf(Orders, "Status"));
    for (const auto& [group, texts] : groups) map->ClusterEngine().AddCluster(Group(group, texts));
    DataSet.AddToAttributeUIDCache(map);
    return map;
  }
  TAttributeAggregate* Aggregate(const std::string& name, bool usable) {
    auto* aggregate =
        static_cast<TAttributeAggregate*>(Orders->AddAttribute(std::make_unique<TAttributeAggregate>(nullptr), false, false));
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
  lu_test::RunKivCaseFile("KivMaps.cases", 30, [this](const lu_test::KivCase&, const std::string& text) {
    return Evaluate(text);
  });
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

}  // namespace
