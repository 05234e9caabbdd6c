/*
 * Fixture for tests of the mine-process table item: it fills a small table with an event log,
 * points the settings at its columns, and offers helpers that create the item and turn its results
 * into comparable values. Setup must run first, since the helpers use the column pointers and UIDs
 * it stores. Tests then create an item and read its output, its errors or its edges as text.
 */
#pragma once

#include "attributes/AttributeTesting.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "processmining/items/UTableItemMineProcess.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace lumora_test {

using namespace DudizezAzevoz;

// An event log of three cases: x Register, Check, Pay; y Register, Pay; z Register, Check, Pay.
class MineProcessFixture : public attribute_test::AttributeFixture {
 protected:
  // The attribute pointers do not own anything; the table holds the attributes, so they are valid
  // only as long as it keeps them.
  TAttributePlain* Case = nullptr;
  TAttributePlain* Activity = nullptr;
  TAttributePlain* Time = nullptr;
  TTableItemPropagatedSelectedRecords* Records = nullptr;
  TProcessGraphSettings Settings;

  void SetUp() override {
    // The base setup comes first because Build works on what the base prepares. The rows are
    // deliberately out of order: y's Pay at 4 precedes its Register at 2, so a right result
    // depends on sorting by time.
    AttributeFixture::SetUp();
    Build({"y", "x", "x", "y", "x", "z", "z", "z"}, {"Pay", "Register", "Pay", "Register", "Check", "Register",
                                                     "Check", "Pay"},
          {"4", "1", "3.5", "2", "2", "1", "2", "3"});
  }
  // The table's size is taken from cases alone, before that vector is moved from, so the other two
  // need one entry for each of its entries. The new pointers and UIDs overwrite those stored
  // earlier.
  void Build(std::vector<std::string> cases, std::vector<std::string> activities, std::vector<std::string> times) {
    MakeTable(static_cast<int32_t>(cases.size()));
    Case = attribute_test::AddPlainAttribute(Table, "Case", adtString, std::move(cases));
    Activity = attribute_test::AddPlainAttribute(Table, "Activity", adtString, std::move(activities));
    Time = attribute_test::AddPlainAttribute(Table, "Time", adtDouble, std::move(times));
    // The cast is sound because AddAttribute gets an object of exactly this type; ownership passes
    // to the table.
    Records = static_cast<TTableItemPropagatedSelectedRecords*>(
        Table->AddAttribute(std::make_unique<TTableItemPropagatedSelectedRecords>(Table), false, false));
    Settings.EventLogSettings.CaseId.UID = Case->UID();
    Settings.EventLogSettings.Activity.UID = Activity->UID();
    Settings.EventLogSettings.Timestamp.UID = Time->UID();
  }
  // Settings go in as they stand at the call, so a test changes them beforehand.
  TTableItemMineProcess* Item(TPGraphSliderTypes slider = pgstDetail) {
    return GetMineProcessItem(*Table, "TableItemMineProcess", taMineProcess, aaPrivate, Records->UID(), TUID(),
                              Settings, slider);
  }
  // Returns a reference, not a copy, so it is usable only while the item's output lives.
  const TTableItemMineProcess::TOutput& Mined(TTableItemMineProcess* item) {
    return *item->TypedInitializedOutput();
  }
  std::string Errors(TTableItemMineProcess* item) {
    // Initialization must run before the errors are read. They are joined without a separator, and
    // an empty text means there were none.
    item->EnsureInitialized();
    std::string text;
    for (const std::string& e : item->FFatalErrors) text += e;
    return text;
  }
  // The activity's value index, which is also its node key in the mined graph.
  int32_t Key(const std::string& activity) const { return Activity->StringToValueIndexExact(activity); }
  // "from>to=weight" for every edge, names for the start and end nodes.
  static std::string EdgesText(const TMinedGraph& graph) {
    std::ostringstream out;
    // An edge of weight 2 and case frequency 2 reads "Register>Check=2/2 ", with a space after
    // each entry, also the last. An edge whose node is absent from the graph makes the lookup
    // throw.
    for (const auto& [key, edge] : graph.EdgeMetrics) {
      out << graph.GraphNodes.at(key.first).Name << ">" << graph.GraphNodes.at(key.second).Name << "="
          << edge.Metrics.Weight << "/" << edge.Metrics.CaseFreq << " ";
    }
    return out.str();
  }
};

}  // namespace lumora_test
