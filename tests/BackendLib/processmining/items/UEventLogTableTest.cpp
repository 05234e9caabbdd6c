/*
 * Checks how an event log is read from table attributes and passed on to mining. Settings name the
 * columns by UID; the table reader resolves them, reports the references through a callback, and
 * supplies columns, activity names and numbers. Tests then run the chain in its required order:
 * mine the log, build a graph with start and end nodes, mine the edges, then compute metrics.
 * Others cover missing columns, buffers kept between reads, and case sets taken from a numeric
 * attribute.
 */
#include "processmining/items/UEventLogTable.h"

#include "attributes/UAttributeExpression.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/processmining/EventLogTesting.h"
#include "ukiv/UKivTokensText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::HasSubstr;
using testing::Not;

class EventLogTableTest : public lu_test::AttributeFixture {
 protected:
  TAttributePlain* Case = nullptr;
  TAttributePlain* Activity = nullptr;
  TAttributePlain* Time = nullptr;
  TAttributePlain* Size = nullptr;
  TEventLogSettings Settings;
  std::set<TUID> Registered;

  // Case "x": Register, Check, Pay; case "y": Register, Pay (records out of order, one empty time).
  void SetUp() override {
    AttributeFixture::SetUp();
    MakeTable(6);
    Case = lu_test::AddPlainAttribute(Table, "Case", adtString, {"y", "x", "x", "y", "x", "y"});
    Activity = lu_test::AddPlainAttribute(Table, "Activity", adtString,
                                                 {"Pay", "Register", "Pay", "Register", "Check", "Check"});
    // The last record, a Check of case y, has no time and therefore no place in the mined order.
    Time = lu_test::AddPlainAttribute(Table, "Time", adtDouble, {"4", "1", "3.5", "2", "2", ""});
    // Only the two Pay records, 10 and 30, and y's Register, 5, have a size; the empty ones must
    // not disturb the sums.
    Size = lu_test::AddPlainAttribute(Table, "Size", adtDouble, {"10", "", "30", "5", "", ""});
    Settings.CaseId.UID = Case->UID();
    Settings.Activity.UID = Activity->UID();
    Settings.Timestamp.UID = Time->UID();
    Settings.Size.UID = Size->UID();
  }
  // Each call builds a new reader from the current Settings and adds the reported UIDs to
  // Registered, which is not cleared between calls.
  TEventLogTable Read() {
    return TEventLogTable(*Table, Settings, [&](const TUID& uid) { Registered.insert(uid); });
  }
};

TEST_F(EventLogTableTest, MinesTheAttributesOfATable) {
  const TEventLogTable log = Read();
  // Every reference, and nothing else: the attributes' value indexes are read from their own packed
  // stores, without an instantiated copy.
  const std::set<TUID> references{TUID(), Case->UID(), Activity->UID(), Time->UID(), Size->UID()};
  EXPECT_EQ(Registered, references);
  const TEventLogColumns columns = log.Columns();
  // Comparing the packed stores themselves shows that the columns refer to the attribute's own
  // data.
  EXPECT_EQ(columns.CaseId.Packed, Case->AttributeStores().ValueIndexes);
  EXPECT_EQ(columns.Size.Packed, Size->AttributeStores().ValueIndexes);
  const std::vector<int16_t> filtered(6, 0);
  const std::vector<uint8_t> selected(6, 1), none(6, 0);
  const TEventLogSelection selection{selected, none};
  const TMinedEventLog eventLog = MineEventLog(log.Columns(), {}, filtered, &selection, {});
  // Records are grouped by case and ordered by time: x gives 1, 4, 2 at times 1, 2, 3.5, and y
  // gives 3, 0 at times 2, 4. Record 5 is left out for its empty time.
  EXPECT_EQ(lu_test::RecordsText(eventLog), "1 4 2 3 0");
  EXPECT_TRUE(eventLog.HasValidSizeAttr);

  const TActivityNames names = log.ActivityNames();
  // Sizing the graph by the number of unique values lets an activity's value index serve as its
  // node key, with the start and end nodes beside them.
  TMinedGraph graph = TMinedGraph::WithStartAndEnd(names.UniqueValueCount);
  TMinerDirectlyFollows().Mine(graph, eventLog, names);
  std::vector<std::string> nodes;
  for (const auto& [key, node] : graph.GraphNodes)
    nodes.push_back(node.Name + "=" + std::to_string(node.Metrics.Weight));
  // Check counts once, not twice, because y's Check was dropped with its empty time. Start and end
  // weigh 2, one for each case.
  EXPECT_THAT(nodes, testing::UnorderedElementsAre("Check=1.000000", "Pay=2.000000", "Register=2.000000",
                                                   "NODE_START=2.000000", "NODE_END=2.000000"));

  // Metrics come after mining because they fill in nodes and edges that must already exist in the
  // graph.
  ComputeMinedGraphMetrics(eventLog, {.Values = log.NumericValues()}, graph, nullptr);
  const int32_t check = Activity->StringToValueIndexExact("Check");
  const int32_t pay = Activity->StringToValueIndexExact("Pay");
  const int32_t registered = Activity->StringToValueIndexExact("Register");
  // Case x waits 1 from Register to Check and 1.5 from Check to Pay; case y 2 from Register to Pay.
  EXPECT_EQ(graph.EdgeMetrics.at({registered, check}).Metrics.Throughput.Sum, 1);
  EXPECT_EQ(graph.EdgeMetrics.at({check, pay}).Metrics.Throughput.Sum, 1.5);
  EXPECT_EQ(graph.EdgeMetrics.at({registered, pay}).Metrics.Throughput.Sum, 2);
  // Sizes of the two records that lead into the end node, both Pay: 10 + 30 = 40.
  EXPECT_EQ(graph.EdgeMetrics.at({pay, graph.EndNodeInd}).Metrics.Custom.Sum, 40);
}

// A node is named in the activity attribute's own display settings, not in the application's that its
// computed settings take over: here the application's thousand separator stays out of the name.
TEST_F(EventLogTableTest, NodeNamesTakeTheActivityAttributesOwnDisplaySettings) {
  App.DisplaySettings.Format.ThousandSeparator = ".";
  const TAttributePlain* step =
      lu_test::AddPlainAttribute(Table, "Step", adtInteger, {"1000", "2000", "1000", "2000", "1000", "2000"});
  // An expression attribute computes its display settings from the application's.
  auto expression = std::make_unique<TAttributeExpression>(Table);
  // Name and expression are set before the move hands the attribute to the table; afterwards it is
  // reached through the returned pointer.
  expression->SetName("StepCopy");
  expression->SetDisplayName("StepCopy");
  expression->SetExpression(AttributeReferenceText(*step, true, 'A'));
  auto* activity = static_cast<TAttributeExpression*>(Table->AddAttribute(std::move(expression), false, false));
  // Must precede Read, which takes its column references from Settings.
  Settings.Activity.UID = activity->UID();
  const TEventLogTable log = Read();
  const std::vector<int16_t> filtered(6, 0);
  const std::vector<uint8_t> selected(6, 1), none(6, 0);
  const TEventLogSelection selection{selected, none};
  const TMinedEventLog eventLog = MineEventLog(log.Columns(), {}, filtered, &selection, {});
  const TActivityNames names = log.ActivityNames();
  TMinedGraph graph = TMinedGraph::WithStartAndEnd(names.UniqueValueCount);
  TMinerDirectlyFollows().Mine(graph, eventLog, names);
  const int32_t thousand = activity->StringToValueIndexExact("1000");
  const std::string own = activity->ValueToDisplayString(thousand, activity->DisplaySettings());
  // Guards the test's meaning: if both ways of formatting gave the same text, the next check would
  // pass whichever settings the miner used.
  ASSERT_NE(own, activity->FormatValueForDisplay(thousand));
  EXPECT_EQ(graph.GraphNodes.at(thousand).Name, own);
  EXPECT_THAT(own, Not(HasSubstr(".")));
}

// Size is optional, so a UID from another table merely makes that column not exist. Timestamp is
// required along with case and activity, so the same foreign UID there ends in the assertion.
TEST_F(EventLogTableTest, AttributesOfOtherTablesAreNotFound) {
  lu_test::tables::TTestTable* other = AddTestTable("Other", TUID::CreateUnique(), 6);
  Settings.Size.UID =
      lu_test::AddPlainAttribute(other, "Size", adtDouble, {"1", "2", "3", "4", "5", "6"})->UID();
  EXPECT_FALSE(Read().Columns().Size.Exists);
  Settings.Timestamp.UID = Settings.Size.UID;
  EXPECT_THAT(lu_test::AssertionLine([&] { Read(); }), HasSubstr("Assertion failed: CaseID && Activity && Timestamp"));
}

TEST_F(EventLogTableTest, KeptNumbersAreReadAgainOnlyWhenTheAttributeOutputChanged) {
  // The time and size numbers by value index as texts (NaN compares unequal to itself).
  const auto text = [](const TEventLogTable& log) {
    std::string all;
    const TEventLogNumericValues values = log.NumericValues();
    // Both pointers are dereferenced without a check, so Timestamp and Size have to resolve in
    // each row of this test.
    for (const auto* column : {values.Timestamp, values.Size}) {
      for (const double x : *column) all += std::to_string(x) + " ";
      all += "| ";
    }
    return all;
  };
  // As a table without kept buffers reads them.
  const auto fresh = [&] { return text(Read()); };
  // Buffers and origins belong to the caller and outlive the reader, so a second call can reuse
  // what the first one filled in. The callback is empty because references are not under test
  // here.
  const auto kept = [&](TEventLogBuffers& buffers, TEventLogNumbersOrigins& origins) {
    return text(TEventLogTable(*Table, Settings, [](const TUID&) {}, &buffers, &origins));
  };
  struct Row {
    const char* Name;
    std::function<void()> Change;
  };
  // The changes accumulate, as all rows work on the same table and settings. Each one targets a
  // different sign of staleness: equal counts with other numbers, a drop from four distinct sizes
  // to two counting the empty one, or a different attribute UID.
  const std::vector<Row> rows = {
      {"nothing changed", [] {}},
      // As many values as before: only the numbers tell.
      {"other times", [&] { Time->SetValues(adtDouble, {"5", "1", "3.5", "2", "2", ""}); }},
      {"other sizes", [&] { Size->SetValues(adtDouble, {"10", "", "30", "6", "", ""}); }},
      {"fewer size values", [&] { Size->SetValues(adtDouble, {"10", "10", "", "", "", ""}); }},
      {"another time attribute", [&] {
         Settings.Timestamp.UID =
             lu_test::AddPlainAttribute(Table, "Time2", adtDouble, {"6", "5", "4", "3", "2", "1"})->UID();
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TEventLogBuffers buffers;
    TEventLogNumbersOrigins origins;
    // The first read fills the new buffers and must already agree with an unbuffered read;
    // otherwise a mismatch after the change would prove nothing.
    ASSERT_EQ(kept(buffers, origins), fresh());
    row.Change();
    // Has to be taken after the change, so that numbers left over in the buffers show up as a
    // difference.
    const auto expected = fresh();
    EXPECT_EQ(kept(buffers, origins), expected);
  }
}

TEST_F(EventLogTableTest, CaseSetValuesAreTheRecordsNumbers) {
  TAttributePlain* flag = lu_test::AddPlainAttribute(Table, "Flag", adtDouble, {"0", "1", "NaN", "0", "3", "2"});
  // Only the second source is given, the one that decides membership in process A. The null first
  // and third sources leave the highlight reference empty.
  const TCaseSetValues values(nullptr, flag, nullptr, 6);
  const TCaseSetAttributes sets = values.Attributes();
  EXPECT_TRUE(sets.HighlightReferenceAttr.empty());
  std::vector<bool> inA;
  for (int32_t r = 0; r < 6; ++r) inA.push_back(sets.IsProcessA(r));
  // Any number other than 0 puts a record in the set, NaN included, as it compares unequal to 0.
  // There are six answers for five distinct values, with both 0 records false, so the lookup goes
  // by record and not by value index.
  EXPECT_EQ(inA, (std::vector<bool>{false, true, true, false, true, true}));
}

}  // namespace
}  // namespace DudizezAzevoz
