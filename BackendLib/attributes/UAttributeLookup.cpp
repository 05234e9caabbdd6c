#include "attributes/UAttributeLookup.h"

#include "UAssert.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelSettings.h"
#include "service/UProfileTiming.h"
#include "service/UTaskTable.h"
#include "service/UTimings.h"
#include "storage/UGroupedList.h"
#include "storage/UInitializeError.h"
#include "storage/arrays/UArrayOfValueIndexPacked.h"
#include "storage/arrays/UHashedKeyList.h"
#include "storage/arrays/UHashedStringListN.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/UScopedTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewTaskItems.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <set>
#include <span>
#include <string_view>
#include <utility>

namespace DudizezAzevoz {

namespace {

constexpr uint64_t OtherViewHash = DerivedNameHash("Lookup view attribute");
constexpr uint64_t OwnViewHash = DerivedNameHash("Lookup self view attribute");

constexpr const char* TimingKind = "lookup attribute";

void Lap(const char* step) { Timings().Lap(TimingKind, "Lookup", step, ""); }

// The list texts of a record: one per match attribute, empty where a level has none.
std::vector<std::string> KeyOfRecord(const std::vector<TTableItem*>& attributes, int32_t record) {
  std::vector<std::string> key;
  key.reserve(attributes.size());
  for (const TTableItem* a : attributes) key.push_back(a ? a->ValueStringOfRecord(record) : std::string());
  return key;
}

// A list of texts as the key of a hashed map to an int32, probed with a step coprime to the slot count.
// Adding a key that is present gives the entry that holds it: the first value for a key wins.
class TTextKeyList {
 public:
  struct TEntry {
    std::vector<std::string> key;
    int32_t value = 0;
  };

  TTextKeyList() : FHashList(static_cast<size_t>(FHashN), -1), FStep(CoprimeStep(FHashN)) {}

  // The index of the key's entry, appended when absent.
  int32_t Add(std::vector<std::string> key, int32_t value) {
    if (2 * static_cast<int64_t>(Data.size()) >= FHashN) Grow();
    const auto mask = static_cast<uint32_t>(FHashMask);
    uint32_t h = Hash(key) & mask;
    while (FHashList[h] != -1) {
      const int32_t at = FHashList[h];
      if (Data[static_cast<size_t>(at)].key == key) return at;
      h = (h + static_cast<uint32_t>(FStep)) & mask;
    }
    const auto index = static_cast<int32_t>(Data.size());
    FHashList[h] = index;
    Data.push_back({std::move(key), value});
    return index;
  }
  // The index of the key's entry, or -1.
  int32_t Find(const std::vector<std::string>& key) const {
    const auto mask = static_cast<uint32_t>(FHashMask);
    for (uint32_t h = Hash(key) & mask;; h = (h + static_cast<uint32_t>(FStep)) & mask) {
      const int32_t at = FHashList[h];
      if (at == -1) return -1;
      if (Data[static_cast<size_t>(at)].key == key) return at;
    }
  }
  const TEntry& Entry(int32_t index) const { return Data[static_cast<size_t>(index)]; }

 private:
  static uint32_t Hash(const std::vector<std::string>& key) {
    uint32_t h = 0;
    for (const std::string& s : key) {
      uint32_t hs = 0;
      for (const char c : s) hs = hs * 65599 + static_cast<uint8_t>(c);
      h = h * 65599 + (hs & 0x7FFFFFFFu);
    }
    return h & 0x7FFFFFFFu;
  }
  void Grow() {
    FHashN *= 2;
    FHashMask = FHashN - 1;
    FHashList.assign(static_cast<size_t>(FHashN), -1);
    FStep = CoprimeStep(FHashN);
    const auto mask = static_cast<uint32_t>(FHashMask);
    for (size_t i = 0; i < Data.size(); ++i) {
      uint32_t h = Hash(Data[i].key) & mask;
      while (FHashList[h] != -1) h = (h + static_cast<uint32_t>(FStep)) & mask;
      FHashList[h] = static_cast<int32_t>(i);
    }
  }

  int32_t FHashN = 1024;
  int32_t FHashMask = 1023;
  std::vector<int32_t> FHashList;
  int32_t FStep = 1;
  std::vector<TEntry> Data;
};

// The keys of the own records as ids, equal ids for equal lists of texts (the key comparison is exact).
// Each match attribute gives a text id per record: an attribute's text is that of its value index, so it
// is taken once per value index; another item's text is taken per record. Several attributes combine
// their text ids into the id of the list, as the sub-join combines its key columns.
class TOwnKeys {
 public:
  explicit TOwnKeys(const std::vector<TTableItem*>& attributes) : FKeys(1024, true) {
    FColumns.reserve(attributes.size());
    for (const TTableItem* item : attributes) {
      TColumn& column = FColumns.emplace_back();
      column.Item = item;
      // An attribute's record text is the text of the record's value index; no class below changes that.
      column.ByValue = item != nullptr && dynamic_cast<const TAttribute*>(item) != nullptr;
      if (column.ByValue)
        column.IdOfValue.assign(static_cast<size_t>(std::max(item->UniqueValueCount(), 0)) + SpecialValueIndexCount,
                                -1);
      // A level without an attribute has the empty text on every record.
      if (item == nullptr) column.Texts.Add("");
    }
    FComposite.resize(FColumns.size());
  }

  // The key id of the record, from 0 up in the order the keys first come.
  int32_t IdOfRecord(int32_t record) {
    if (FColumns.empty()) return 0;
    if (FColumns.size() == 1) return TextIdOfRecord(FColumns.front(), record);
    for (size_t k = 0; k < FColumns.size(); ++k) FComposite[k] = TextIdOfRecord(FColumns[k], record);
    return FKeys.Add(FComposite, 0);
  }
  int32_t Count() const {
    if (FColumns.empty()) return 1;
    return FColumns.size() == 1 ? FColumns.front().Texts.Count() : FKeys.Count();
  }
  // The texts of a key id, one per match attribute.
  std::vector<std::string> Texts(int32_t id) const {
    std::vector<std::string> texts;
    texts.reserve(FColumns.size());
    if (FColumns.size() == 1) {
      texts.push_back(FColumns.front().Texts[id]);
    } else if (!FColumns.empty()) {
      const std::span<const int32_t> ids = FKeys.Key(id);
      for (size_t k = 0; k < FColumns.size(); ++k) texts.push_back(FColumns[k].Texts[ids[k]]);
    }
    return texts;
  }

 private:
  struct TColumn {
    const TTableItem* Item = nullptr;
    bool ByValue = false;
    // The distinct texts in the order they first come; a text's position is its id.
    THashedStringListN Texts{1024, true};
    // By value index plus SpecialValueIndexCount: the text id, -1 until a record has the value.
    std::vector<int32_t> IdOfValue;
  };

  static int32_t TextIdOfRecord(TColumn& column, int32_t record) {
    if (column.Item == nullptr) return 0;
    if (column.ByValue) {
      const int64_t at = int64_t{column.Item->ValueIndexOfRecord(record)} + SpecialValueIndexCount;
      if (at >= 0 && at < static_cast<int64_t>(column.IdOfValue.size())) {
        int32_t& id = column.IdOfValue[static_cast<size_t>(at)];
        if (id < 0) id = column.Texts.Add(column.Item->ValueStringOfRecord(record));
        return id;
      }
    }
    return column.Texts.Add(column.Item->ValueStringOfRecord(record));
  }

  std::vector<TColumn> FColumns;
  THashedKeyList FKeys;
  std::vector<int32_t> FComposite;
};

// The item a grouped-list node stands for: attribute nodes carry it as a UID, others as text.
TUID ItemIdOf(const TGroupedListItem& item) {
  if (!item.ItemUID.empty()) return item.ItemUID;
  TUID uid;
  return TUID::TryFromString(item.ItemId, uid) ? uid : TUID();
}

size_t CheckedIndex(int64_t nodeId, size_t size) {
  if (nodeId < 0 || static_cast<uint64_t>(nodeId) >= size)
    throw lu::exception("Item " + std::to_string(nodeId) + " is not in the list.");
  return static_cast<size_t>(nodeId);
}

std::vector<TTableItemRef>::iterator FindEntry(std::vector<TTableItemRef>& list, const TUID& uid) {
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->UID == uid) return it;
  return list.end();
}

TTableItemRef EntryOf(const TUID& uid) {
  TTableItemRef ref;
  ref.UID = uid;
  return ref;
}

// One key per node of the expression level: the texts of its first record; the first node wins.
TTextKeyList ValueOfNodeKeys(const TAttributeAggregate& inner, int32_t b, const std::vector<TTableItem*>& otherMatch) {
  TTextKeyList map;
  const TTree* tree = inner.KeptTree.get();
  if (tree != nullptr && b < tree->LevelCount()) {
    const TTreeLevel& level = *tree->TreeLevels[static_cast<size_t>(b)];
    const bool bottom = level.Down == nullptr;
    for (int32_t i = 0; i < level.LevelNodesCount; ++i) {
      int32_t r = -1;
      if (bottom) {
        r = level.NRecord[static_cast<uint64_t>(i)].Index;
      } else if (const auto records = level.NodeRecords(i); !records.empty()) {
        r = records.front();
      }
      if (r < 0) continue;
      map.Add(KeyOfRecord(otherMatch, r), inner.ValueIndexOfRecord(r));
    }
  }
  return map;
}

// Per own record the inner aggregate's value index renumbered over the used values, and those values.
struct TLookedUpValues {
  std::vector<int32_t> Records;
  std::vector<int32_t> UsedValues;
};

// Every own record takes the value of its key's node; only values some record takes stay.
TLookedUpValues LookUpOwnRecords(const TAttributeAggregate& inner, const TTextKeyList& map,
                                 const std::vector<TTableItem*>& ownMatch, int32_t records) {
  const int32_t innerCount = inner.UniqueValueCount();
  std::vector<uint8_t> used(static_cast<size_t>(innerCount) + SpecialValueIndexCount, 0);
  std::vector<int32_t> rv(static_cast<size_t>(records), EmptyValueIndex);
  // Each distinct key of the own records is looked up once: the key ids first, then their values.
  TOwnKeys keys(ownMatch);
  for (int32_t c = 0; c < records; ++c) rv[static_cast<size_t>(c)] = keys.IdOfRecord(c);
  std::vector<int32_t> valueOfKey(static_cast<size_t>(keys.Count()), EmptyValueIndex);
  for (int32_t k = 0; k < keys.Count(); ++k) {
    const int32_t at = map.Find(keys.Texts(k));
    if (at < 0) continue;
    const int32_t v = map.Entry(at).value;
    valueOfKey[static_cast<size_t>(k)] = v;
    if (v >= 0 && v < innerCount) used[static_cast<size_t>(v) + SpecialValueIndexCount] = 1;
  }
  for (int32_t& v : rv) v = valueOfKey[static_cast<size_t>(v)];
  std::vector<int32_t> usedValues;
  std::vector<int32_t> newIndex(static_cast<size_t>(innerCount), -1);
  for (int32_t i = 0; i < innerCount; ++i) {
    if (!used[static_cast<size_t>(i) + SpecialValueIndexCount]) continue;
    newIndex[static_cast<size_t>(i)] = static_cast<int32_t>(usedValues.size());
    usedValues.push_back(i);
  }
  for (int32_t& v : rv)
    if (v >= 0) v = newIndex[static_cast<size_t>(v)];
  return {std::move(rv), std::move(usedValues)};
}

}  // namespace

TAttributeLookup::TAttributeLookup(TTable* table) : TAttributeAggregate(table) {
  // The aggregate laid its view over the own table, before this class's context existed: the view
  // belongs to the other table, named by nobody yet.
  if (table == nullptr) return;
  ViewForTree->Settings.TableName.UID = OriginalTableName.UID;
  ViewForTree->Settings.TableName.Name = OriginalTableName.Name;
}

TAttributeLookup::~TAttributeLookup() = default;

std::pair<TUID, std::string> TAttributeLookup::ExpressionContext() const {
  return {OriginalTableName.UID, OriginalTableName.Name};
}

void TAttributeLookup::Assign(const TTableItem& source, bool copyUID) {
  TAttributeAggregate::Assign(source, copyUID);
  // Another aggregate is a valid source: only its aggregate part is taken.
  const auto* lookup = dynamic_cast<const TAttributeLookup*>(&source);
  if (lookup == nullptr) return;
  OriginalTableName = lookup->OriginalTableName;
  OriginalAttributeNames = lookup->OriginalAttributeNames;
}

void TAttributeLookup::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromAttributeRefList(node, &OriginalAttributeNames, "OriginalAttributeNames");
  ToFrom.tofromTableRefNode(node, OriginalTableName, "OriginalTableName");
  // Makes the other table the context, so that the view's references resolve there.
  TAttributeAggregate::tofromXML(ToFrom, node);
  if (ToFrom.Mode() == lseSaveJson || ToFrom.Mode() == lseSaveFrontEndJson) SaveAttributeNamesTree(ToFrom, node);
  if (const TLoadSaveContext* context = ToFrom.Context(); context && context->DataSet)
    ToFrom.SetContextTable(Table() ? Table()->UID() : TUID());
}

TTableItem* TAttributeLookup::UsableAttribute(const TUID& uid, const TTable* table) const {
  TMultiDataSet* dataSet = Table() ? Table()->MultiDataSet : nullptr;
  TTableItem* item = dataSet && !uid.empty() ? dataSet->GetAttributeByUID(uid) : nullptr;
  if (item == nullptr) return nullptr;
  if (uid == TUID::BrokenReference() || item->Table() == table || (item->Table() && item->Table()->IsGlobal()))
    return item;
  return nullptr;
}

void TAttributeLookup::SaveAttributeNamesTree(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  const TBXMLNodePtr tree = node->GetOrAddChild("OriginalAttributeNamesTree");
  tree->FType = lutArray;
  TGroupedListItem root;
  root.NodeId = -1;
  root.ParentId = -2;
  root.Type = "root";
  root.tofromXML(ToFrom, tree->AddChild(""));
  for (size_t i = 0; i < OriginalAttributeNames.size(); ++i) {
    TGroupedListItem item;
    item.NodeId = static_cast<int64_t>(i);
    item.ParentId = -1;
    item.Type = "attribute";
    item.ItemUID = OriginalAttributeNames[i].UID;
    item.Opened = false;
    item.Enabled = true;
    if (const TTableItem* a = UsableAttribute(item.ItemUID, Table())) item.Name = a->FullDisplayName();
    item.tofromXML(ToFrom, tree->AddChild(""));
  }
}

void TAttributeLookup::InitializeImpl() {
  TProfileTiming profile("Initialize lookup attribute", "Setup", ptcDetailSpecificTableItemTypeCalculation, UID());
  TTable* own = Table();
  const IModelSettings* context = own->ModelSettings();

  TTable* other = OtherTable();
  const std::unique_ptr<TView> otherView = MakeOtherView();
  const std::unique_ptr<TView> ownView = MakeOwnView();
  // Remembered before the view is prepared, which may insert levels above it.
  TUID expressionLevelUID;
  if (ExpressionLevel >= 0 && ExpressionLevel < otherView->LevelCount())
    expressionLevelUID = otherView->GetLevel(ExpressionLevel)->FUID;
  // Both copies divide by what their controls and switches select now.
  const TDependencyCallback deps([this](TUID uid) { RegisterDependency(uid); });
  otherView->ResolveForTable(other, nullptr, false, deps, {0, 0}, nullptr);
  ownView->ResolveForTable(own, nullptr, false, deps, {0, 0}, nullptr);
  const int32_t b = ExpressionLevelIndex(expressionLevelUID, *otherView, *ownView);
  const TMatchAttributes match = ResolveMatchAttributes(*otherView, *ownView, other, b);
  Lap("Set Settings");

  profile.Next("Calculate aggregate attribute");
  // What the aggregate read, this attribute reads: the guard reports it, so that a change there reaches
  // the lookup too.
  const ScopedTableItem scoped(*other, MakeInnerAggregate(other), deps);
  auto* inner = static_cast<TAttributeAggregate*>(scoped.get());
  TMultiDataSet* dataSet = Table()->MultiDataSet;
  if (dataSet->GetAttributeByUIDNoCreate(inner->UID()) == nullptr) dataSet->AddToAttributeUIDCache(inner);
  Lap("Set tree attribute");

  TakeInnerAggregateState(*inner);
  Lap("Initialize tree attribute");

  profile.Next("Map calculated values");
  const TTextKeyList map = ValueOfNodeKeys(*inner, b, match.Other);
  Lap("After creating lookup");

  SetDataType(inner->DataType());
  TLookedUpValues looked = LookUpOwnRecords(*inner, map, match.Own, own->DataCount());
  SetRecordValues(looked.Records, static_cast<int32_t>(looked.UsedValues.size()));
  Lap("After Setting datarecords");

  profile.Next("Finalize");
  TakeUsedValues(*inner, looked.UsedValues);
  Lap("After Setting arrays");

  // Display settings as the aggregate's.
  LU_ASSERT_REPORT(own && context, "Table() && Table()->Application()", __LINE__, "");
  SetComputedDisplaySettings(
      CombineDisplaySettings(context->ApplicationDisplaySettings(), FDisplaySettings, ResultDisplaySettings));
}

TTable* TAttributeLookup::OtherTable() const {
  TMultiDataSet* dataSet = Table()->MultiDataSet;
  TTable* other = dataSet ? dataSet->GetTableByUID(OriginalTableName.UID) : nullptr;
  if (other == nullptr) throw InitializeError("Table not found");
  return other;
}

std::unique_ptr<TView> TAttributeLookup::MakeOtherView() const {
  auto otherView = TView::OfTable(Table());
  otherView->Assign(*ViewForTree, lamCopy);
  otherView->FUID = TUID::Combine(UID(), TUID(OtherViewHash, 0));
  return otherView;
}

std::unique_ptr<TView> TAttributeLookup::MakeOwnView() const {
  TTable* own = Table();
  auto ownView = TView::OfTable(own);
  ownView->Assign(*ViewForTree, lamCopy);
  ownView->FUID = TUID::Combine(UID(), TUID(OwnViewHash, 0));
  ownView->Settings.TableName.UID = own->UID();
  ownView->Settings.TableName.Name.clear();
  // The own view divides by the own attributes that match the levels, and by nothing else.
  const auto matchCount = static_cast<int32_t>(OriginalAttributeNames.size());
  if (ownView->LevelCount() < matchCount + 2) throw InitializeError("Match level count differs.");
  for (TViewLevel* level : ownView->GetLevels()) level->SetGUIAttribute(TTableItemRef());
  for (int32_t t = 1; t < ownView->LevelCount() && t - 1 < matchCount; ++t)
    ownView->GetLevel(t)->SetGUIAttribute(OriginalAttributeNames[static_cast<size_t>(t - 1)]);
  return ownView;
}

int32_t TAttributeLookup::ExpressionLevelIndex(const TUID& expressionLevelUID, const TView& otherView,
                                               const TView& ownView) const {
  // Found again by its level's UID; 0 when the level is gone.
  int32_t b = 0;
  for (int32_t i = 0; i < otherView.LevelCount(); ++i)
    if (!expressionLevelUID.empty() && otherView.GetLevel(i)->FUID == expressionLevelUID) b = i;
  if (b >= otherView.LevelCount() || b >= ownView.LevelCount()) throw InitializeError("Lookup levels do not match.");
  return b;
}

TAttributeLookup::TMatchAttributes TAttributeLookup::ResolveMatchAttributes(const TView& otherView,
                                                                            const TView& ownView, TTable* other,
                                                                            int32_t b) {
  TTable* own = Table();
  TTable* otherViewTable = own->MultiDataSet->GetTableByUID(otherView.Settings.TableName.UID);
  if (otherViewTable == nullptr) otherViewTable = other;
  TMatchAttributes match{std::vector<TTableItem*>(static_cast<size_t>(b), nullptr),
                         std::vector<TTableItem*>(static_cast<size_t>(b), nullptr)};
  const auto resolve = [this](const TView& view, int32_t v, const TTable* table, const char* failure) -> TTableItem* {
    const TUID uid = view.GetLevel(v)->GetAttributeRef().UID;
    if (uid.empty()) return nullptr;
    TTableItem* item = UsableAttribute(uid, table);
    if (item == nullptr) throw InitializeError(failure);
    RegisterDependency(uid);
    if (!item->Initialized() && !item->Initializing()) item->Initialize();
    return item;
  };
  for (int32_t v = 1; v <= b; ++v) {
    match.Other[static_cast<size_t>(v - 1)] =
        resolve(otherView, v, otherViewTable, "Lookup level invalid in other table.");
    match.Own[static_cast<size_t>(v - 1)] = resolve(ownView, v, own, "Lookup level invalid in own table.");
  }
  return match;
}

std::unique_ptr<TAttributeAggregate> TAttributeLookup::MakeInnerAggregate(TTable* other) const {
  // Computed by a temporary aggregate in the other table, for this call only.
  auto made = std::make_unique<TAttributeAggregate>(other);
  made->Assign(*this, false);
  made->SetUID(TUID::CreateUnique());
  made->SetTable(other);
  made->TempAttributeFor = taLookupAttribute;
  made->KeepTree = true;
  made->DeInitialize("lookup attr base attribute");
  return made;
}

void TAttributeLookup::TakeInnerAggregateState(TAttributeAggregate& inner) {
  if (!inner.Initialized()) inner.Initialize();
  // The aggregate's failures are this attribute's, which still goes on with what the aggregate holds:
  // without a kept tree no record matches.
  for (const std::string& error : std::set<std::string>(inner.FFatalErrors)) AddFatalError(error);
  Errors = inner.Errors;
  Warnings = inner.Warnings;
  ResultDisplaySettings = inner.ResultDisplaySettings;
  ResultDisplaySettings.UseCustomSort = false;
  ResultDisplaySettings.OwnerUID = TUID();
  ResultDisplaySettings.SortExpressionValue.SetText("");
}

void TAttributeLookup::SetRecordValues(const std::vector<int32_t>& rv, int32_t usedCount) {
  const auto records = static_cast<int32_t>(rv.size());
  FUniqueValueCount = usedCount;
  UniqueValueOfDataRecord.SetLength(0);
  UniqueValueOfDataRecord.SetBitsFor(FUniqueValueCount);
  UniqueValueOfDataRecord.SetLength(records);
  UniqueValueOfDataRecord.SetRun(0, rv.data(), records);
}

void TAttributeLookup::TakeUsedValues(const TAttributeAggregate& inner, const std::vector<int32_t>& usedValues) {
  // In the inner aggregate's order, which is already sorted.
  PrepareUniqueValues(0);
  const auto pick = [&usedValues](const auto& store) {
    std::vector<std::decay_t<decltype(store[0])>> values;
    values.reserve(usedValues.size());
    for (const int32_t i : usedValues) values.push_back(store[static_cast<uint64_t>(i)]);
    return values;
  };
  switch (FDataType.ToInt()) {
    case adtString:
      for (const int32_t i : usedValues) UniqueValuesString.Add(inner.UniqueValuesString.Get(static_cast<uint64_t>(i)));
      break;
    case adtInteger:
      UniqueValuesInt64 = TMemoryMappedFileArray<int64_t>(pick(inner.UniqueValuesInt64));
      break;
    case adtDouble:
    case adtCurrency:
    case adtPercentage:
      UniqueValuesDouble = TMemoryMappedFileArray<double>(pick(inner.UniqueValuesDouble));
      break;
    case adtDateTime:
    case adtDate:
    case adtTime:
    case adtDuration:
      UniqueValuesDateTime = TMemoryMappedFileArray<TDateTime>(pick(inner.UniqueValuesDateTime));
      break;
    case adtBoolean:
      UniqueValuesBool = pick(inner.UniqueValuesBool);
      break;
    case adtSpecialValue:
      break;
    default:
      LU_ASSERT_REPORT(false, "false", __LINE__, "");
  }
}

void TAttributeLookup::ChangeTable() {
  // The default view of a new aggregate, bound to no application yet.
  TAttributeAggregate fresh(nullptr);
  std::unique_ptr<TView> view = std::move(fresh.ViewForTree);
  LU_ASSERT_MSG(!view->LevelList.empty(), "!LevelList.empty()");
  view->GetLevel(0)->SortMethod = soDoNotSort;
  view->GetLevel(view->LevelCount() - 1)->SortMethod = soDoNotSort;
  view->FUID = TUID::TempId();
  ViewForTree = std::move(view);
  ExpressionLevel = 0;
  SetTable(Table());
}

// One request of the lookup attribute editor with its selection read.
class TAttributeLookupTasks {
 public:
  TAttributeLookupTasks(TAttributeLookup& lookup, const TRequestParameters& params)
      : Lookup(lookup),
        Names(lookup.OriginalAttributeNames),
        Params(params),
        Items(GroupedListItemsFromJson(RequestParameter(params, "items"))) {}

  std::string Run(const std::string& task);

 private:
  TAttributeLookup& Lookup;
  std::vector<TTableItemRef>& Names;
  const TRequestParameters& Params;
  const std::vector<TGroupedListItem> Items;

  std::string TableAttributes();
  std::string ChosenAttributes();
  std::string SetChosenAttributes();
  std::string ChangeTable() {
    Lookup.ChangeTable();
    return {};
  }
  std::string Delete();
  std::string Duplicate();
  std::string Drag();
};

std::string TAttributeLookupTasks::Run(const std::string& task) {
  struct TTask {
    const char* Name;
    std::string (TAttributeLookupTasks::*Member)();
  };
  static const TTask tasks[] = {
#define LOOKUP_ATTRIBUTE_TASK(name, member, parameters) {name, &TAttributeLookupTasks::member},
#include "attributes/UAttributeLookupTasks.def"
  };
  const TTask* found = FindTaskRow(tasks, task);
  // An unknown task would otherwise be answered with the unchanged state, as if it had been done.
  if (!found) throw lu::exception("Unknown lookup attribute task: " + task);
  return (this->*found->Member)();
}

std::string TAttributeLookupTasks::TableAttributes() {
  TJSONArray reply;
  if (Lookup.Table() != nullptr) {
    for (const TTableItem* a : Lookup.Table()->GetAttributes()) {
      if (!a->SaveInApplication() || a->Availability() == aaHidden || a->Category() == catAction) continue;
      reply.AddObject(TJSONObject().Add("id", a->UID()));
    }
  }
  return reply.GetJSON();
}

std::string TAttributeLookupTasks::ChosenAttributes() {
  TJSONArray reply;
  for (const TTableItemRef& entry : Names) reply.AddObject(TJSONObject().Add("id", entry.UID));
  return reply.GetJSON();
}

std::string TAttributeLookupTasks::SetChosenAttributes() {
  rapidjson::Document document;
  ParseJson(document, RequestParameter(Params, "data"), JsonExpectArray, false);
  std::vector<TTableItemRef> list;
  for (const rapidjson::Value& element : document.GetArray()) {
    // Read unchecked, a client's element without a text "id" would reach the JSON library's assertion.
    if (!element.IsObject() || !element.HasMember("id") || !element["id"].IsString())
      throw JsonError("Expected JSON object with a text \"id\".");
    list.push_back(EntryOf(TUID::FromString(element["id"].GetString())));
  }
  Names = std::move(list);
  return {};
}

std::string TAttributeLookupTasks::Delete() {
  for (const TGroupedListItem& item : Items) {
    const size_t at = CheckedIndex(item.NodeId, Names.size());
    Names.erase(Names.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return {};
}

std::string TAttributeLookupTasks::Duplicate() {
  for (const TGroupedListItem& item : Items) {
    const size_t at = CheckedIndex(item.NodeId, Names.size());
    Names.insert(Names.begin() + static_cast<std::ptrdiff_t>(at), EntryOf(ItemIdOf(item)));
  }
  return {};
}

std::string TAttributeLookupTasks::Drag() {
  const TUID source = ItemIdOf(ParseEditItem(RequestParameter(Params, "sourceObj")));
  const TUID target = ItemIdOf(ParseEditItem(RequestParameter(Params, "targetObj")));
  if (const auto from = FindEntry(Names, source); from != Names.end()) Names.erase(from);
  auto to = FindEntry(Names, target);
  if (to != Names.end() && RequestParameter(Params, "task") == "DragAfter") ++to;
  Names.insert(to, EntryOf(source));
  return {};
}

std::string TAttributeLookup::HandleLookupTask(const TRequestParameters& params) {
  return TAttributeLookupTasks(*this, params).Run(RequestParameter(params, "task"));
}

}  // namespace DudizezAzevoz
