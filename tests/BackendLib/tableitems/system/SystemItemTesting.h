#pragma once

// The application's system items of end-user state, the items that read them and their byte layouts.

#include "controls/UTableItemControl.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/TableItemTesting.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

namespace lumora_test {

// A hash layout written out byte by byte, the way a reader of the format would check it.
class TByteLayout {
 public:
  TByteLayout& Word(uint64_t value) {
    for (int i = 0; i < 8; ++i) FBytes.push_back(static_cast<char>(value >> (8 * i)));
    return *this;
  }
  TByteLayout& Hash(const luhash_t& hash) { return Word(hash.FFirst).Word(hash.FSecond); }
  TByteLayout& UID(const TUID& uid) { return Word(uid.p1).Word(uid.p2); }
  size_t Size() const { return FBytes.size(); }
  luhash_t Digest() const { return HashBytes(FBytes.data(), static_cast<int32_t>(FBytes.size())); }

 private:
  std::string FBytes;
};

// A control that selects nothing: enough to be listed as a filter.
class TTestControl : public TTableItemControl {
 public:
  using TTableItemControl::TTableItemControl;
  std::string TypeName() const override { return "TTestControl"; }
  int32_t UniqueValueCount() const override { return 0; }
  int32_t ValueIndexOfRecord(int32_t) const override { return 0; }
  void OverrideInitialized(int32_t) override { CheckOverrideInitialized(); }

 protected:
  void InitializeImpl() override {}
};

// An opened application with the table "T" whose items read the system items of the global table.
struct TSystemItemWorld : TItemWorld {
  // An item of "T" that reads the item of that UID, wherever the global table holds it.
  TTestItem* AddReader(const std::string& name, const TUID& read) {
    auto settings = std::make_unique<TTestItem::TSettings>();
    settings->Inputs.push_back(read);
    settings->Scope = loSearchCurrentTableAndGlobals;
    auto item = std::make_unique<TTestItem>(nullptr, std::move(settings));
    item->SetUID(NameUID(name));
    item->SetName(name);
    item->FDisplayName = name;
    item->FComputeCount = &ComputeCounts[name];
    return static_cast<TTestItem*>(Table->AddAttribute(std::move(item), false, false));
  }

  TTestControl* AddControl(const std::string& name) {
    auto control = std::make_unique<TTestControl>(nullptr);
    control->SetUID(NameUID(name));
    control->SetName(name);
    return static_cast<TTestControl*>(Table->AddAttribute(std::move(control), false, false));
  }

  // What every item of the global table without dependencies starts its input hash from.
  luhash_t BaseInputHash() {
    TTable* global = DataSet.GetGlobalTable();
    global->Initialize();
    return HashList({global->FOutputHash, App.DisplaySettings.Hash()});
  }
};

// The output written as the data cache writes it, then read into a new output.
template <class TOutput>
std::unique_ptr<TOutput> CacheRoundTrip(TOutput& output) {
  TStringStream stream;
  output.tofromStream(TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), stream);
  stream.SetPosition(0);
  auto read = std::make_unique<TOutput>();
  read->tofromStream(TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), stream);
  return read;
}

}  // namespace lumora_test
