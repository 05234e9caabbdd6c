#pragma once

// Small items and tables for the table and table-set tests, and a fixture with an opened application.

#include "CapturedStderr.h"
#include "application/UApplication.h"
#include "controls/UTableItemControl.h"
#include "log/ULogging.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemDummy.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace table_test {

using namespace DudizezAzevoz;

inline void SetPartiallyInitialized(TTableItem& item, THash128 output) {
  item.FInitializationState.SetInputHash({1, 1});
  item.FInitializationState.SetSettingsHash({2, 2});
  item.FInitializationState.SetOutputHash(output);
  item.FInitializationState.SetHasData(true);
}

// An item with a name and, optionally, the UID of an item whose removal takes it along.
struct TTestItem : TTableItemDummy {
  TUID RemovedWith;

  explicit TTestItem(std::string name, TUID uid = TUID()) {
    FName = std::move(name);
    FDisplayName = FName;
    FUID = uid;
  }
  bool OnItemRemoved(const TUID& uid) override { return !RemovedWith.empty() && uid == RemovedWith; }
  // Test classes are not in the product's class registry.
  std::string TypeName() const override { return "TestItem"; }
  int32_t ValueIndexOfRecord(int32_t) const override { return 0; }

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(TDisplaySettings()); }
};

struct TTestControl : TTableItemControl {
  explicit TTestControl(std::string name, TUID uid = TUID()) {
    FName = std::move(name);
    FDisplayName = FName;
    FUID = uid;
  }
  int32_t UniqueValueCount() const override { return 0; }
  int32_t ValueIndexOfRecord(int32_t) const override { return 0; }
  void OverrideInitialized(int32_t) override { CheckOverrideInitialized(); }
  std::string TypeName() const override { return "TestControl"; }

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(TDisplaySettings()); }
};

// A table with a chosen record count whose filling the test supplies; a join table when it uses others.
struct TTestTable : TTable {
  int32_t Records = 0;
  std::function<void(TTestTable&, TReloadOption)> Fill;
  std::vector<TReloadOption> Options;
  std::vector<const TTable*> Uses;
  std::vector<TTableItem*> JoinRequests;

  explicit TTestTable(std::string name, TUID uid, int32_t records = 0) : Records(records) {
    FName = std::move(name);
    FUID = uid;
  }
  int32_t DataCount() const override { return Records; }
  std::string TypeName() const override { return "TestTable"; }
  void DoInitializeTable(TReloadOption option) override {
    TTable::DoInitializeTable(option);
    Options.push_back(option);
    if (Fill) Fill(*this, option);
  }
  bool UsesTable(const TTable* table) const override {
    for (const TTable* t : Uses)
      if (t == table) return true;
    return false;
  }
  int32_t AddJoinAttributesFor(TTableItem* item) override {
    JoinRequests.push_back(item);
    return 1;
  }
  // The attributes that stand in this (join) table for an attribute of a used table, by its UID.
  std::map<TUID, std::vector<TUID>> Carried;
  std::vector<TUID> RemoveJoinAttributesFor(const TTableItem* item) override {
    std::vector<TUID> ghosts;
    for (const TUID& uid : Carried[item->UID()]) {
      RemoveAttribute(FindAttributeByUID(uid, loSearchCurrentTableOnly), adLeaveGhost, catUnknown);
      ghosts.push_back(uid);
    }
    Carried.erase(item->UID());
    return ghosts;
  }
};

// The lines of the text that begin with the prefix, in order.
inline std::vector<std::string> LinesWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

// Table UIDs (T1..T3) and item UIDs (A..C) the table tests share.
namespace uids {
inline const TUID T1(0x10, 1), T2(0x20, 2), T3(0x30, 3);
inline const TUID A(0xA, 0xA), B(0xB, 0xB), C(0xC, 0xC);
}  // namespace uids

// An opened application with an empty table set and fixed UIDs.
class TableSetFixture : public testing::Test {
 protected:
  TApplication App{nullptr};
  TMultiDataSet& DataSet = App.MultiDataSet();

  void SetUp() override {
    SetUUIDSeed(FixedUUIDSeed());
    App.Opened = true;
    TakeCollectedLogMessages();
  }
  void TearDown() override { TakeCollectedLogMessages(); }

  TTestTable* AddTestTable(const std::string& name, TUID uid, int32_t records = 1) {
    return static_cast<TTestTable*>(
        DataSet.AddTableWithoutNode(std::make_unique<TTestTable>(name, uid, records), true));
  }
  TTableItem* AddItem(TTable* table, const std::string& name, TUID uid = TUID()) {
    return table->AddAttribute(std::make_unique<TTestItem>(name, uid), false, false);
  }

  // Runs f with attribute logging on and returns the "Attr: " lines it wrote; f must not throw.
  template <typename F>
  std::vector<std::string> AttrLines(F&& f) {
    SetAttrLogOption(true);
    const lu::on_leave logOff([] { SetAttrLogOption(false); });
    const std::string text = lu_test::CapturedStderr(f);
    return LinesWith(text, "Attr: ");
  }
};

}  // namespace table_test
