#pragma once

// A small table item and the world it lives in, for the tests of the table-item framework.

#include "CapturedStderr.h"
#include "application/UApplication.h"
#include "lu/exception.h"
#include "log/ULogging.h"
#include "service/UProgressIndicator.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace lumora_test {

using namespace DudizezAzevoz;

// The UID of a test item: its name's first eight bytes read as one big-endian number, so that
// items notified in UID order are notified in name order.
inline TUID NameUID(const std::string& name) {
  uint64_t packed = 0;
  for (size_t i = 0; i < 8; ++i) packed = (packed << 8) | (i < name.size() ? static_cast<uint8_t>(name[i]) : 0u);
  return TUID(0x100, packed);
}

// The 16 bytes of a hash as the hashes of a list take them: first half, then second, each
// least significant byte first.
inline std::string HashListBytes(const luhash_t& hash) {
  std::string bytes(16, '\0');
  for (int i = 0; i < 8; ++i) {
    bytes[static_cast<size_t>(i)] = static_cast<char>(hash.FFirst >> (8 * i));
    bytes[static_cast<size_t>(8 + i)] = static_cast<char>(hash.FSecond >> (8 * i));
  }
  return bytes;
}

// Sums the values of the items it reads and its own offset. The members after the settings steer
// a test without being settings: what the item does is not part of what it is asked to compute.
class TTestItem : public TWithOutput<TTestItem, TWithSettings<TTestItem, TTableItemDummy>> {
 public:
  struct TSettings : TSettingsBase {
    std::vector<TUID> Inputs;
    int32_t Offset = 0;
    int32_t Scope = 0;

    void tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node) override {
      ls.tofromInt(node, Offset, "Offset", 0);
      ls.tofromInt(node, Scope, "Scope", 0);
      int32_t count = static_cast<int32_t>(Inputs.size());
      ls.tofromInt(node, count, "InputCount", 0);
      Inputs.resize(static_cast<size_t>(count));
      for (size_t i = 0; i < Inputs.size(); ++i) ls.tofromUID(node, Inputs[i], "Input" + std::to_string(i));
    }
  };

  struct TOutput : TOutputBase {
    int64_t Value = 0;
    void tofromStream(const TLoadSave& ls, TStream& stream) override { ls.tofromBinary64(stream, Value); }
  };

  using TWithOutput::TWithOutput;

  // Test classes are not in the product's class registry.
  std::string TypeName() const override { return "TTestItem"; }

  int32_t* FComputeCount = nullptr;
  std::string FThrow;
  bool FCheckCancel = false;
  int64_t FNoise = 0;
  // Runs in the middle of the computation, after the inputs were read.
  std::function<void(TTestItem&)> FDuringCompute;

  // The value as computed or overridden; the item must have data.
  int64_t RawValue() const { return static_cast<const TOutput*>(FOutput.get())->Value; }
  int64_t Value() { return static_cast<TOutput*>(InitializedOutput())->Value; }
  TDependencyCallback Callback() { return RegisterDependencyCallback(); }

  void OverrideInitialized(int32_t valueIndex) override {
    static_cast<TOutput*>(EditableOutput())->Value = valueIndex;
    CheckOverrideInitialized();
  }

 protected:
  void InitializeImpl() override {
    if (FComputeCount) ++*FComputeCount;
    int64_t sum = TypedSettings().Offset + FNoise;
    for (const TUID& uid : TypedSettings().Inputs) {
      if (auto* input = dynamic_cast<TTestItem*>(GetDependencyItem(uid, TLookupOption::FromInt(TypedSettings().Scope))))
        sum += input->Value();
    }
    if (FDuringCompute) FDuringCompute(*this);
    if (FCheckCancel) CheckCanceled();
    if (!FThrow.empty()) throw lu::exception(FThrow);
    static_cast<TOutput*>(EditableOutput())->Value = sum;
    SetComputedDisplaySettings(TDisplaySettings());
  }
};

// A table whose record count a test sets.
class TTestTable : public TTable {
 public:
  int32_t FDataCount = 0;
  int32_t DataCount() const override { return FDataCount; }
  // Test classes are not in the product's table registry.
  std::string TypeName() const override { return "TestTable"; }
};

// A data set with the table "T" and named test items in it.
struct TItemWorld {
  // Tables initialize only in an opened application.
  TApplication App{nullptr};
  TMultiDataSet& DataSet = App.MultiDataSet();
  TTestTable* Table = nullptr;
  std::map<std::string, int32_t> ComputeCounts;
  // An item that belongs to the table without being in it.
  std::unique_ptr<TTableItem> Loose;

  TItemWorld() {
    // Compiling an item's expressions may add the global table, which takes a new UID.
    SetUUIDSeed(FixedUUIDSeed());
    App.Opened = true;
    Table = AddTable("T", TUID(0xAB, 0xCD));
  }

  TTestTable* AddTable(const std::string& name, const TUID& uid) {
    auto table = std::make_unique<TTestTable>();
    table->FUID = uid;
    table->FName = name;
    TTestTable* raw = table.get();
    DataSet.Tables.Add(std::move(table));
    raw->MultiDataSet = &DataSet;
    return raw;
  }

  TTestItem* Add(const std::string& name, const std::vector<std::string>& inputs, int32_t offset = 0,
                 TTmpAttributeUse use = taNone, TTable* table = nullptr) {
    auto settings = std::make_unique<TTestItem::TSettings>();
    for (const std::string& input : inputs) settings->Inputs.push_back(NameUID(input));
    settings->Offset = offset;
    auto item = std::make_unique<TTestItem>(nullptr, std::move(settings));
    item->SetUID(NameUID(name));
    item->SetName(name);
    item->FDisplayName = name;
    item->TempAttributeFor = use;
    item->FComputeCount = &ComputeCounts[name];
    return static_cast<TTestItem*>((table ? table : Table)->AddAttribute(std::move(item), false, false));
  }

  TTestItem* Item(const TUID& uid) const { return dynamic_cast<TTestItem*>(DataSet.GetAttributeByUIDNoCreate(uid)); }
  TTestItem* Item(const std::string& name) const { return Item(NameUID(name)); }

  // The fatal errors of the items at this moment, for scenarios that go on afterwards.
  std::map<std::string, std::set<std::string>> NotedErrors;
  void NoteErrors(const std::vector<std::string>& names) {
    for (const std::string& name : names) NotedErrors[name] = Item(name)->FFatalErrors;
  }
};

// The attribute-log lines that a call writes, without "Attr: ", those with the prefix only.
template <class F>
std::vector<std::string> AttrLogLines(const std::string& prefix, F&& call) {
  SetAttrLogOption(true);
  const lu::on_leave logOff([] { SetAttrLogOption(false); });
  const std::string text = lu_test::CapturedStderr(call);
  TakeCollectedLogMessages();
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Attr: " + prefix, 0) == 0) lines.push_back(line.substr(6));
  return lines;
}

// Runs a call whose log lines, errors among them, the test does not look at.
template <class F>
void Quietly(F&& call) {
  const lu::on_leave forget([] { TakeCollectedLogMessages(); });
  lu_test::CapturedStderr(call);
}

// Runs the call on a thread with a small stack: work that recurses once per item of a long chain
// overflows it.
inline void RunOnSmallStack(const std::function<void()>& call) {
  struct TCall {
    const std::function<void()>* Function;
    static void* Run(void* self) {
      (*static_cast<TCall*>(self)->Function)();
      return nullptr;
    }
  } run{&call};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 512 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, &TCall::Run, &run), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// Sets and clears the process's cancel flag; the next cancel check of any thread sees it.
inline void SetCancelFlag(bool value) {
  TProgressManager& manager = ProgressManager();
  {
    auto lock = manager.Lock();
    manager.CancelFlag = value;
  }
  TickCounter.fetch_add(1);
}

}  // namespace lumora_test
