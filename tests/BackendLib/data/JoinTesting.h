#pragma once

// A join table over two test tables with join items whose record maps the tests fill by hand.

#include "attributes/AttributeTesting.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "tables/UMultiDataSet.h"
#include "ukiv/UKivJoin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace join_test {

using namespace DudizezAzevoz;

inline const TUID PathCases(0x1, 0x11), PathEvents(0x1, 0x22), PathMissing(0x1, 0x33);

// A join table of the text in the data set, its lookup tree laid down as the editor does: the compiled
// tree with a path identity per entry.
inline TTableJoin* AddCompiledJoin(TMultiDataSet& dataSet, const std::string& text, const std::string& name) {
  auto owned = std::make_unique<TTableJoin>();
  owned->FName = name;
  owned->FUID = TUID::CreateUnique();
  auto* join = static_cast<TTableJoin*>(dataSet.AddTableWithoutNode(std::move(owned), false));
  join->FJoinExpression.SetText(text);
  std::vector<TTable*> tables;
  for (const auto& table : dataSet.Tables) {
    if (dynamic_cast<TTableJoin*>(table.get()) == nullptr) tables.push_back(table.get());
  }
  TKivJoinConstructExpression compiled(join->FJoinExpression, &StandardFormatSettings, &dataSet, &tables, nullptr,
                                       TExprOptions());
  if (compiled.Errors.empty()) compiled.DetermineTypes(nullptr);
  EXPECT_TRUE(compiled.Errors.empty()) << (compiled.Errors.empty() ? "" : compiled.Errors.begin()->Text);
  join->Lookup().Assign(compiled.FLookupInfo);
  for (int32_t i = 0; i < join->Lookup().size(); ++i) join->Lookup().Entry(i).PathId = TUID(0x70, 1 + i);
  return join;
}

// "Cases" (3 records: Color, Amount) and "Events" (5 records: Activity) joined by "Joined".
class JoinFixture : public table_test::TableSetFixture {
 protected:
  table_test::TTestTable* Cases = nullptr;
  table_test::TTestTable* Events = nullptr;
  TAttributePlain* Color = nullptr;
  TAttributePlain* Amount = nullptr;
  TAttributePlain* Activity = nullptr;
  TTableJoin* Join = nullptr;

  void SetUp() override {
    TableSetFixture::SetUp();
    Cases = AddTestTable("Cases", TUID(0x10, 1), 3);
    Events = AddTestTable("Events", TUID(0x20, 2), 5);
    Color = attribute_test::AddPlainAttribute(Cases, "Color", adtString, {"red", "blue", "green"});
    Amount = attribute_test::AddPlainAttribute(Cases, "Amount", adtInteger, {"10", "20", "30"});
    Activity = attribute_test::AddPlainAttribute(Events, "Activity", adtString, {"a", "b", "c", "d", "e"});
    Join = AddJoin("Joined", TUID(0x60, 6), Cases->UID(), Events->UID());
  }

  TTableJoin* AddJoin(const std::string& name, const TUID& uid, const TUID& left, const TUID& right) {
    auto join = std::make_unique<TTableJoin>();
    join->FUID = uid;
    join->FName = name;
    auto* added = static_cast<TTableJoin*>(DataSet.AddTableWithoutNode(std::move(join), true));
    JoinLeaves(*added, left, right);
    return added;
  }
  // The root joins the two leaves, which follow it.
  static void JoinLeaves(TTableJoin& join, const TUID& left, const TUID& right) {
    TTableLookupInfo& lookup = join.Lookup();
    lookup.Clear();
    TTableLookupPathEntry& root = lookup.AddPathEntry();
    root.PathLabel = "?Root";
    root.LeftOffset = 1;
    root.RightOffset = 2;
    TTableLookupPathEntry& first = lookup.AddPathEntry();
    first.PathLabel = "?L";
    first.ParentOffset = -1;
    first.TableName.UID = left;
    first.PathId = PathCases;
    TTableLookupPathEntry& second = lookup.AddPathEntry();
    second.PathLabel = "?R";
    second.ParentOffset = -2;
    second.TableName.UID = right;
    second.PathId = PathEvents;
  }
  // A join item of the join for the original attribute along the path.
  static TTableItemJoin* AddJoinItem(TTableJoin& join, TTableItem& original, const TUID& path) {
    auto item = std::make_unique<TTableItemJoin>(nullptr);
    item->OriginalAttribute = TOriginalAttribute(TTableItemRef{{original.UID(), original.Name()}}, path);
    return static_cast<TTableItemJoin*>(join.AddAttribute(std::move(item), false, false));
  }
  // The record map of the path, as the join calculation leaves it; the join gets one record per element.
  static TJoinPathOriginal& SetMap(TTableJoin& join, const TUID& path, TTable* table, std::vector<int32_t> map) {
    join.FRecordCount = static_cast<int32_t>(map.size());
    auto original = std::make_unique<TJoinPathOriginal>();
    original->PathId = path;
    original->Table = table;
    original->Map = TMemoryMappedFileArray<int32_t>(std::move(map));
    TJoinPathOriginal& kept = *original;
    std::erase_if(join.FPathOriginals, [&](const auto& present) { return present->PathId == path; });
    join.FPathOriginals.push_back(std::move(original));
    for (TTableItem* item : join.GetAttributes()) {
      auto* joinItem = dynamic_cast<TTableItemJoin*>(item);
      if (joinItem != nullptr && joinItem->OriginalAttribute.Path.UID == path) joinItem->FPathMap = &kept.Map;
    }
    return kept;
  }
};

}  // namespace join_test
