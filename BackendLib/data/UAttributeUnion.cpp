/*
 * Computes an attribute of a joined table whose value in a record comes from one of several
 * originals, listed as pairs of attribute and join path. Initialization brings up the join and the
 * originals, folds their data types into one, prints their unique values as text into one shared
 * hash and picks one text per joined record. That text column then goes through the base class
 * conversion, just like a raw data-source column, which is why the input settings are pinned to
 * fixed values. The entry list is the shared state: loading, merging, splitting and removal change
 * it, while palette, matching, display name and resolution follow it to the originals.
 */
#include "data/UAttributeUnion.h"

#include "UAssert.h"
#include "UEnumTables.h"
#include "data/UTableJoin.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "merge/UThreewayMerge.h"
#include "model/UDisplaySettings.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelSettings.h"
#include "service/UProfileTiming.h"
#include "service/UTimings.h"
#include "storage/UInitializeError.h"
#include "storage/arrays/UHashedArray.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UVisualizationDataSet.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

namespace DudizezAzevoz {

namespace {

bool IsNumeric(TAttributeDataType type) { return type == adtInteger || type == adtDouble; }
bool IsMoment(TAttributeDataType type) { return type == adtDateTime || type == adtDate; }

TMultiDataSet* DataSetOf(const TTable* table) { return table != nullptr ? table->MultiDataSet : nullptr; }

// Null both when the version has no item and when its item is of another kind, so callers need a
// single test.
const TAttributeUnion* UnionOf(const Pointers<TTableItem>& ptrs, TMergeResolveOption version) {
  const TTableItem* item = version == mroBase ? ptrs.Base : version == mroMine ? ptrs.Mine : ptrs.Thrs;
  return dynamic_cast<const TAttributeUnion*>(item);
}

// A difference names an entry by its path, the path's table and the original as an item reference.
std::string EntryLabel(const TAttributeUnion* item, const TUID& path) {
  const auto* join = item != nullptr ? dynamic_cast<const TTableJoin*>(item->Table()) : nullptr;
  // A path that the join does not know and a path that no entry uses end in the same exception.
  const TTableLookupPathEntry* lookup = join != nullptr ? join->GetPathInfo(path) : nullptr;
  if (lookup == nullptr) throw std::runtime_error("not found");
  for (const TOriginalAttribute& entry : item->FOriginalAttributes) {
    if (entry.Path.UID == path)
      return lookup->TablePath() + lookup->GetTableName() + "\x1b>: \x1b<" + entry.Attribute.UID.ToString() + "\x1b:";
  }
  throw std::runtime_error("not found");
}

// The entries of the versions that hold a union, base first, each new entry once.
std::vector<TOriginalAttribute> UnitedEntries(const Pointers<TTableItem>& ptrs) {
  // Base {a, b}, mine {a, c} and theirs {b, d} give a, b, c, d. The order matters, because
  // initialization gives earlier entries precedence.
  std::vector<TOriginalAttribute> entries;
  for (const TMergeResolveOption version : {mroBase, mroMine, mroTheirs}) {
    const TAttributeUnion* item = UnionOf(ptrs, version);
    if (item == nullptr) continue;
    for (const TOriginalAttribute& entry : item->FOriginalAttributes) {
      // An entry is identified by attribute and path together: the same original reached over two
      // paths counts as two entries.
      const bool present = std::any_of(entries.begin(), entries.end(), [&](const TOriginalAttribute& e) {
        return e.Attribute.UID == entry.Attribute.UID && e.Path.UID == entry.Path.UID;
      });
      if (!present) entries.push_back(entry);
    }
  }
  return entries;
}

}  // namespace

// One original that the computation reads: its item, the record map of its branch, its type and
// the union's text index of each of its values.
struct TAttributeUnion::TKeptOriginal {
  TTableItem* Item = nullptr;
  // Points into the join's path data, so the join must stay initialized while the kept originals
  // are in use.
  const TMemoryMappedFileArray<int32_t>* Map = nullptr;
  TAttributeDataType Type = adtString;
  // Indexed by the original's own unique value index. Originals number their values independently,
  // so an index means nothing to the union until it is translated here.
  std::vector<int32_t> TextIndex;
};

// The input settings are constants of a union rather than user choices; tofromXML sets the same
// ones again after loading.
TAttributeUnion::TAttributeUnion(TTable* table) : TAttributeDatasourceBase(table) {
  Typeid = attUnion;
  ApplyFixedFormatSettings(FFormatSettings);
  FInputDataType = idtString;
  FTrimInput = false;
}

TAttributeUnion::~TAttributeUnion() = default;

// The originals' values are printed and read back under these same settings. If the two sides
// differed, numbers and dates would not survive the trip through text.
void TAttributeUnion::ApplyFixedFormatSettings(TFormatSettingsManager& settings) { settings.ResetToStandard(); }

// Folds one more type into the running one; an empty running type takes the next as it is. Integer
// with double gives double, date with date-time gives date-time, and integer with date gives
// string. String is final: no later type leads away from it.
TAttributeDataType TAttributeUnion::CombineDataTypes(std::optional<TAttributeDataType> running,
                                                     TAttributeDataType next) {
  if (!running || *running == next) return next;
  if (IsNumeric(*running) && IsNumeric(next)) return adtDouble;
  if (IsMoment(*running) && IsMoment(next)) return adtDateTime;
  return adtString;
}

// Inverts DataTypeOfInputDataType by search. Several input types may yield the same data type, in
// which case the lowest ordinal wins; string is the fallback when none does.
TInputDataType TAttributeUnion::InputDataTypeFor(TAttributeDataType type) {
  for (int32_t i = 0; i < TInputDataType::Count; ++i) {
    const TInputDataType input = TInputDataType::FromInt(i);
    if (DataTypeOfInputDataType(input) == type) return input;
  }
  return idtString;
}

bool TAttributeUnion::HasBranch(const TUID& original, const TUID& path) const {
  return std::any_of(FOriginalAttributes.begin(), FOriginalAttributes.end(), [&](const TOriginalAttribute& entry) {
    return entry.Attribute.UID == original && entry.Path.UID == path;
  });
}

bool TAttributeUnion::HasBranchForPath(const TUID& path) const {
  return std::any_of(FOriginalAttributes.begin(), FOriginalAttributes.end(),
                     [&](const TOriginalAttribute& entry) { return entry.Path.UID == path; });
}

// Appends without looking for an equal entry; HasBranch answers that question beforehand.
void TAttributeUnion::AddBranch(const TUID& original, const TUID& path) {
  FOriginalAttributes.emplace_back(TTableItemRef{{original, ""}}, path);
}

// Originals that the data set does not hold are skipped, so the result can be shorter than the
// entry list and its positions need not match. Callers that need all of them compare the two
// sizes.
std::vector<TTableItem*> TAttributeUnion::OriginalAttributes() const {
  std::vector<TTableItem*> found;
  TMultiDataSet* dataSet = DataSetOf(Table());
  if (dataSet == nullptr) return found;
  for (const TOriginalAttribute& entry : FOriginalAttributes) {
    if (TTableItem* item = dataSet->GetAttributeByUIDNoCreate(entry.Attribute.UID)) found.push_back(item);
  }
  return found;
}

// The index counts entries of FOriginalAttributes and must be within its range; it is not a
// position in the result of OriginalAttributes().
TTableItem* TAttributeUnion::GetOriginalAttribute(int32_t index) const {
  TMultiDataSet* dataSet = DataSetOf(Table());
  if (dataSet == nullptr) return nullptr;
  return dataSet->GetAttributeByUID(FOriginalAttributes[static_cast<size_t>(index)].Attribute.UID);
}

// Moves the entries of one original, over whatever paths, into a new union of the same name in the
// same table. Returns null and changes nothing when no entry refers to the original. If it was the
// only original, this union keeps an empty list and can no longer initialize.
TAttributeUnion* TAttributeUnion::SplitOffAttribute(const TUID& original) {
  std::vector<TOriginalAttribute> moved;
  for (const TOriginalAttribute& entry : FOriginalAttributes) {
    if (entry.Attribute.UID == original) moved.push_back(entry);
  }
  if (moved.empty()) return nullptr;
  DeInitialize("SplitOffAttribute()");
  // Erases the entries here along with the dependency on the original, so they had to be copied
  // into the moved list first.
  OnItemRemoved(original);
  TTable* table = lu::assert_not_null(Table());
  auto split = std::make_unique<TAttributeUnion>(table);
  split->SetName(FName);
  split->FOriginalAttributes = std::move(moved);
  // The table takes ownership; the returned pointer is only a reference to the new item.
  return static_cast<TAttributeUnion*>(table->AddAttribute(std::move(split), true, true));
}

// Declines with false, before touching the nodes, unless both mine and theirs are unions. The base
// may be absent or of another kind.
bool TAttributeUnion::ThreewayMerge(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result,
                                    TMergeConflict& parent, TMergeIgnoredKeys& ignored) {
  if (dynamic_cast<const TAttributeUnion*>(ptrs.Mine) == nullptr ||
      dynamic_cast<const TAttributeUnion*>(ptrs.Thrs) == nullptr)
    return false;
  // The entry list is merged here by its own rules, so the general property merge at the end must
  // pass over it.
  ignored.insert("OriginalAttributes");
  if (nodes.HasChild("OriginalAttributes")) {
    Nodes originals = nodes.Child("OriginalAttributes");
    if (nodes.CompareType() == cpDiff || nodes.CompareType() == cpDiffInternal) {
      // When comparing, the entries are matched by path without regard to order, and the callback
      // supplies the label for a differing path.
      originals.MergeUIDArray([](Nodes&, const TUID&, MergeResult) {}, "Path", uidmrIgnoreOrder, parent,
                              TUIDVectorMergeOptions::FromBits(0x60), [&](TMergeResolveOption version, const TUID& path) {
                                return EntryLabel(UnionOf(ptrs, version), path);
                              });
    } else if (originals.MergeNode() != mrSucces) {
      LU_ASSERT_MSG(nodes.SaveXml != nullptr, "nodes.SaveXml");
      // Emptied first, so that nothing from the attempted merge remains beside the united entries.
      originals.Result->FChildNodes.clear();
      originals.Result->FType = lutArray;
      for (TOriginalAttribute& entry : UnitedEntries(ptrs))
        entry.tofromXML(*nodes.SaveXml, originals.Result->AddChild("", lutKeyValueList));
    }
  }
  TTableItem::ThreewayMergeProperties(ptrs, nodes, result, parent, ignored);
  return true;
}

// Brings both ways in which a join can fail, by exception and by recorded messages, to one
// InitializeError on the union.
TTableJoin& TAttributeUnion::InitializedUnionTable() {
  auto* table = lu::assert_cast<TTableJoin>(Table());
  try {
    if (!table->Initialized()) table->Initialize();
  } catch (const TableInitializationError&) {
    throw InitializeError("error in join expression");
  }
  // A developer session keeps a failed table initialized, with its errors in its messages.
  if (!table->Initialized() || !table->FInitMessages.empty() || table->FCircularReferenceDetected)
    throw InitializeError("error in join expression");
  return *table;
}

// Resolves the entries in list order, which later decides which branch wins a record, and returns
// their combined type through the second parameter. With nothing kept, that type is string.
std::vector<TAttributeUnion::TKeptOriginal> TAttributeUnion::SetupOriginals(TTableJoin& table,
                                                                            TAttributeDataType& common) {
  std::vector<TKeptOriginal> kept;
  std::optional<TAttributeDataType> running;
  for (const TOriginalAttribute& entry : FOriginalAttributes) {
    // An entry without an attribute leaves its branch without an original; it adds no type and no
    // values.
    if (entry.Attribute.UID.empty()) continue;
    const TJoinPathOriginal* branch = lu::assert_not_null(table.GetPathOriginal(entry.Path.UID));
    TMultiDataSet* dataSet = branch->Table != nullptr ? branch->Table->MultiDataSet : nullptr;
    TTableItem* original =
        dataSet != nullptr ? dataSet->GetAttributeByUID(entry.Attribute.UID) : nullptr;
    // Registered ahead of the checks below, so that the dependency is recorded even when they
    // throw.
    RegisterDependency(entry.Attribute.UID);
    // A reference that the repairs after loading left broken reads as the broken-reference attribute.
    if (original == nullptr || (original->Table() != branch->Table && original->UID() != TUID::BrokenReference()))
      throw InitializeError("Original attribute " + entry.Attribute.UID.ToString() + " not found in its table.");
    // An original that is already initializing is left alone, as starting it again from here would
    // recurse.
    if (!original->Initialized() && !original->Initializing()) original->Initialize();
    const TAttributeDataType type = original->DataType();
    running = CombineDataTypes(running, type);
    kept.push_back(TKeptOriginal{original, &branch->Map, type, {}});
  }
  common = running.value_or(adtString);
  return kept;
}

// The steps build on each other: the common type must be known before any value is printed, since
// it decides the date format, and all texts must be in the hash before records can refer to them.
void TAttributeUnion::InitializeImpl() {
  TProfileTiming profile("Initialize union attribute", "Setup", ptcDetailSpecificTableItemTypeCalculation, FUID);
  ApplyFixedFormatSettings(FFormatSettings);
  const TFormatSettings fixed = FFormatSettings.GetFormatSettings();
  // Reset before anything can throw, so that a failed run does not keep the counts of an earlier
  // one.
  FUnconvertedCount = 0;
  FUnconvertedSamples.clear();
  TTableJoin& table = InitializedUnionTable();
  if (FOriginalAttributes.empty()) throw InitializeError("No original attribute");

  profile.Next("Setup input attributes");
  TAttributeDataType common = adtString;
  std::vector<TKeptOriginal> kept = SetupOriginals(table, common);
  Timings().Lap("Union attribute", "Initialize", "After setup input attributes", "");
  if (kept.empty()) throw InitializeError("Original attribute not set.");
  CheckCancel();

  profile.Next("Calculate values");
  const int32_t records = table.DataCount();
  TDataSetColumn column;
  TAttributeValues& values = column.Values;
  values.ClearValues();
  values.BeginUniqueValues(kept.front().Item->UniqueValueCount());
  values.FValueIndexes = TArrayOfValueIndexPacked();
  values.SetWidthForUniqueCount(kept.front().Item->UniqueValueCount() + SpecialValueIndexCount);
  values.FValueIndexes.SetLength(records);
  for (TKeptOriginal& original : kept) {
    // A fresh copy for each original, because the midnight suffix must not reach the next one.
    // With a date and a date-time original only the date gets it; with dates alone the common type
    // is date and nothing is added.
    TFormatSettings settings = fixed;
    // Dates among date-times print as midnight, so that they read back as moments.
    if (common == adtDateTime && original.Type == adtDate) settings.DateFormat += " 00:00:00";
    const int32_t count = original.Item->UniqueValueCount();
    original.TextIndex.resize(static_cast<size_t>(count));
    // Equal texts share one index across originals. If texts are numbered in order of adding, a
    // first original with A, B and a second with B, C get the translations {0, 1} and {1, 2}.
    for (int32_t j = 0; j < count; ++j)
      original.TextIndex[static_cast<size_t>(j)] =
          values.UniqueValuesHashes->AddOrFind(original.Item->ValueToString(j, settings));
  }
  Timings().Lap("Union attribute", "Initialize", "After filling UniqueValue Hash", "");

  std::vector<std::vector<TValueIndex>> originalValues;
  originalValues.reserve(kept.size());
  // Fetched once per original, ahead of the record loop, rather than once per record.
  for (const TKeptOriginal& original : kept) originalValues.push_back(original.Item->UniqueValueOfDataRecords());
  for (int32_t r = 0; r < records; ++r) {
    int32_t value = EmptyValueIndex;
    size_t from = 0;
    // Takes the first branch with a real value; negative indexes are special values and let the
    // search go on. If branch 0 gives NULL (-2) and branch 1 gives index 3, the record gets text
    // TextIndex[3] of branch 1. If branch 0 gives an error (-3) and branch 1 has no matching
    // record, the -3 stays.
    for (size_t k = 0; k < kept.size() && value < 0; ++k) {
      const TMemoryMappedFileArray<int32_t>& map = *kept[k].Map;
      // A record past the end of the map is treated like one without a match in this branch.
      const int32_t b = static_cast<uint64_t>(r) < map.size() ? map[static_cast<uint64_t>(r)] : -1;
      if (b < 0) continue;
      const std::vector<TValueIndex>& branchValues = originalValues[k];
      value = static_cast<size_t>(b) < branchValues.size() ? branchValues[static_cast<size_t>(b)] : EmptyValueIndex;
      from = k;
    }
    // Translates with the table of the branch that supplied the value. Special values are not
    // texts and pass through unchanged.
    if (value >= 0) value = kept[from].TextIndex[static_cast<size_t>(value)];
    values.FValueIndexes.Set(r, value);
  }
  Timings().Lap("Union attribute", "Initialize", "After filling FRecordIDLIst", "");
  CheckCancel();

  profile.Next("Store values");
  // There is no input column to look up; with the flag set, the inherited error text does not
  // report a missing one.
  FInputColumnFound = true;
  values.EndUniqueValues();
  // The first width was based on the first original only; now the number of distinct texts over
  // all originals is known.
  values.SetWidthForUniqueCount(values.UniqueCount() + SpecialValueIndexCount);
  SetDataType(common);
  Timings().Lap("Union attribute", "Initialize", "Before GetValuesFromInputData", "");
  // Converts the collected texts to the common type and stores them in this attribute. The local
  // column is still needed afterwards to compare texts with results.
  GetValuesFromInputData(column, InputDataTypeFor(common));
  Timings().Lap("Union attribute", "Initialize", "After GetValuesFromInputData", "");
  CollectUnconverted(column);

  const IModelSettings* application = Table() != nullptr ? Table()->ModelSettings() : nullptr;
  LU_ASSERT_REPORT(Table() && application, "Table() && Table()->Application()", __LINE__, "");
  SetComputedDisplaySettings(OverrideDisplaySettings(application->ApplicationDisplaySettings(), FDisplaySettings));
}

// A text of an original that the common type does not read turns into an error value; such texts are
// counted for the callers that ask.
void TAttributeUnion::CollectUnconverted(const TDataSetColumn& column) {
  const TArrayOfValueIndexPacked& texts = column.Values.FValueIndexes;
  // Collects text indexes instead of records: a text that fails in 500 records counts once. The
  // set also puts the samples in index order.
  std::set<int32_t> lost;
  for (int32_t r = 0; r < texts.Length(); ++r) {
    const int32_t text = texts.Get(r);
    if (text >= 0 && StoredValueIndex(r) < 0) lost.insert(text);
  }
  FUnconvertedCount = static_cast<int32_t>(lost.size());
  for (const int32_t text : lost) {
    // Only the samples are capped; the count above covers all the lost texts.
    if (FUnconvertedSamples.size() == MaxUnconvertedSamples) break;
    FUnconvertedSamples.emplace_back(column.Values.UniqueValues().Get(static_cast<uint64_t>(text)));
  }
}

// Lends the palette of the attribute that all originals resolve to, so that equal values look the
// same in both places. A missing original or a differing resolution falls back to the union's own
// palette.
const TPaletteSettings* TAttributeUnion::Palette() const {
  const std::vector<TTableItem*> originals = OriginalAttributes();
  if (originals.empty() || originals.size() != FOriginalAttributes.size()) return &FPalette;
  TTableItem* common = originals.front()->ResolveForTable(boResolveUnionAttributes, nullptr);
  for (TTableItem* original : originals) {
    if (original->ResolveForTable(boResolveUnionAttributes, nullptr) != common) return &FPalette;
  }
  const auto* attribute = dynamic_cast<const TAttribute*>(common);
  // Without the comparison with this, a union that resolves to itself would call its own Palette()
  // without end.
  return attribute != nullptr && attribute != this ? attribute->Palette() : &FPalette;
}

// Before initialization the verdict rests on the originals alone; a fatal error from
// initialization overrides them, and a missing original makes the union invalid.
bool TAttributeUnion::IsValid() const {
  if (Initialized() && HasFatalErrorsInit()) return false;
  const std::vector<TTableItem*> originals = OriginalAttributes();
  if (originals.size() != FOriginalAttributes.size()) return false;
  return std::all_of(originals.begin(), originals.end(), [](const TTableItem* item) { return item->IsValid(); });
}

// Finds the counterpart of a foreign item by asking the first original for its match and then
// looking for this table's union that holds the match over the same path. That works only if all
// originals resolve to one attribute, hence the null when the union resolves to itself.
TTableItem* TAttributeUnion::MatchItemInTable(TTableItem* item, TBaseOptions options) {
  if (item != nullptr && item->Table() == Table()) return item;
  if (!Initialized() && !Initializing()) Initialize();
  if (ResolveForTable(boResolveUnionAttributes | boResolveSwitchAttributes, nullptr) == this) return nullptr;
  const std::vector<TTableItem*> originals = OriginalAttributes();
  if (originals.empty() || FOriginalAttributes.empty()) return nullptr;
  TTableItem* match = originals.front()->MatchItemInTable(item, options);
  const auto* join = dynamic_cast<const TTableJoin*>(Table());
  if (join == nullptr || match == nullptr) return nullptr;
  const int32_t index = join->GetExistingUnionAttribute(match->UID(), FOriginalAttributes.front().Path.UID);
  return index >= 0 ? join->AttributeAt(index) : nullptr;
}

void TAttributeUnion::Assign(const TTableItem& source, bool copyUID) {
  TAttributeDatasourceBase::Assign(source, copyUID);
  const auto* other = dynamic_cast<const TAttributeUnion*>(&source);
  LU_ASSERT_MSG(other != nullptr, "AM");
  FOriginalAttributes = other->FOriginalAttributes;
}

// The map lists an original once even if it is used over several paths, and sorts by UID, which
// keeps the output independent of the entry order.
void TAttributeUnion::WriteOriginalTypes(const TBXMLNodePtr& node) const {
  std::map<std::string, std::string> types;
  for (const TTableItem* original : OriginalAttributes())
    types.emplace(original->UID().ToString(), AttributeDataTypeTexts.Lookup(original->DataType()));
  TJSONObject object;
  for (const auto& [uid, type] : types) object.Add(uid, type);
  const TBXMLNodePtr child = node->AddChild("OriginalAttributesJSON");
  child->SetValue(object.GetJSON());
  child->FType = lutJSON;
}

void TAttributeUnion::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TAttributeDatasourceBase::tofromXML(ToFrom, node);
  const TLoadSaveContext* context = ToFrom.Context();
  if (context != nullptr && !context->IncludeVirtualAttributes) return;
  if (ToFrom.State() == rtListUsed) {
    // Each original belongs to its branch's table: reported as one of the union table, a rename or
    // a removal would miss it.
    TMultiDataSet* dataSet = DataSetOf(Table());
    for (TOriginalAttribute& entry : FOriginalAttributes) {
      const TTableItem* original = dataSet != nullptr ? dataSet->GetAttributeByUIDNoCreate(entry.Attribute.UID) : nullptr;
      if (original != nullptr && original->Table() != nullptr) ToFrom.SetContextTable(original->Table()->FUID);
      // The node is a throwaway: in this mode only the report of the reference counts.
      ToFrom.tofromAttributeRef(MakeBXMLNode("Attribute"), entry.Attribute, "OriginalAttributes");
    }
    // Puts the context back to the union's own table for whatever is processed next.
    if (Table() != nullptr) ToFrom.SetContextTable(Table()->FUID);
  } else {
    const TBXMLNodePtr array = MemberChild(ToFrom, node, "OriginalAttributes", lutArray);
    if (ToFrom.isSaving()) {
      for (TOriginalAttribute& entry : FOriginalAttributes) entry.tofromXML(ToFrom, array->AddChild("", lutKeyValueList));
    } else if (ToFrom.isLoading()) {
      // Loading replaces the entries; without this, loading into a filled union would append to
      // them.
      FOriginalAttributes.clear();
      for (const TBXMLNodePtr& child : ChildNodesOf(array)) FOriginalAttributes.emplace_back().tofromXML(ToFrom, child);
    } else {
      for (TOriginalAttribute& entry : FOriginalAttributes) {
        entry.tofromXML(ToFrom, MakeBXMLNode("Attribute"));
      }
    }
  }
  if (ToFrom.Mode() == lseSaveJson || ToFrom.Mode() == lseSaveFrontEndJson) WriteOriginalTypes(node);
  if (ToFrom.isLoading()) {
    // The base class has just read these settings from the node, so the fixed ones must be put
    // back after it.
    ApplyFixedFormatSettings(FFormatSettings);
    FInputDataType = idtString;
    FTrimInput = false;
    // For files from before that format version, a stored name equal to the first original's is
    // taken as inherited. Clearing it lets DisplayName() follow the original again, so a later
    // rename there shows up here.
    if (!ToFrom.includesMajor(MajorUnionOwnDisplayName) && !FOriginalAttributes.empty()) {
      const std::vector<TTableItem*> originals = OriginalAttributes();
      if (!originals.empty() && originals.front()->DisplayName() == FDisplayName) FDisplayName.clear();
    }
  }
}

// Three outcomes, tested in this order: the union itself for its own table, whatever the first
// original resolves to, or the item on which all originals agree. Two entries that both resolve to
// X give X; X and Y give the union. Originals may be unions themselves, so the options are passed
// on. Under either option, each original looked up must exist.
TTableItem* TAttributeUnion::ResolveForTable(TBaseOptions options, const TTable* table) {
  if (table == Table()) return this;
  if ((options & boResolveUnionByFirstOriginal) != 0 && !FOriginalAttributes.empty()) {
    TMultiDataSet* dataSet = DataSetOf(Table());
    TTableItem* first = dataSet != nullptr ? dataSet->GetAttributeByUIDNoCreate(FOriginalAttributes.front().Attribute.UID)
                                           : nullptr;
    return lu::assert_not_null(first)->ResolveForTable(options, table);
  }
  if ((options & boResolveUnionAttributes) == 0 || FOriginalAttributes.empty()) return this;
  TMultiDataSet* dataSet = DataSetOf(Table());
  TTableItem* common = nullptr;
  for (const TOriginalAttribute& entry : FOriginalAttributes) {
    TTableItem* original = dataSet != nullptr ? dataSet->GetAttributeByUIDNoCreate(entry.Attribute.UID) : nullptr;
    TTableItem* resolved = lu::assert_not_null(original)->ResolveForTable(options, table);
    if (common != nullptr && resolved != common) return this;
    common = resolved;
  }
  return common;
}

// Returns the first original's use even when others differ; a difference is only logged. Without
// originals the result is 0.
int32_t TAttributeUnion::TmpAttrType() const {
  const std::vector<TTableItem*> originals = OriginalAttributes();
  if (originals.empty()) return 0;
  const TTmpAttributeUse first = originals.front()->TempAttributeFor;
  for (size_t i = 1; i < originals.size(); ++i) {
    if (originals[i]->TempAttributeFor != first) Log("Error: Tmp attr types mismatch for attribute " + LogName() + ".");
  }
  return first.ToInt();
}

// Removes the original over all its paths and drops the dependency only if an entry really went.
// True means that no entries are left.
bool TAttributeUnion::OnItemRemoved(const TUID& uid) {
  const size_t before = FOriginalAttributes.size();
  std::erase_if(FOriginalAttributes, [&](const TOriginalAttribute& entry) { return entry.Attribute.UID == uid; });
  if (FOriginalAttributes.size() != before) FInitializationState.Dependencies().erase(uid);
  return FOriginalAttributes.empty();
}

std::string TAttributeUnion::Name() const { return NamePrefix + FName; }

// For "Orders.Customer.City" this is "City"; a name without a dot is returned whole. The view
// points into FName and is valid only until that changes.
std::string_view TAttributeUnion::ShortName() const {
  const std::string_view name = FName;
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// The other half of ShortName(), with the dot kept: "Orders.Customer." in the same example, so
// that the two joined give FName again.
std::string TAttributeUnion::JoinPathDescription() const {
  const size_t dot = FName.rfind('.');
  return dot == std::string::npos ? std::string() : FName.substr(0, dot + 1);
}

std::string TAttributeUnion::PathPrefix() const { return NamePrefix + JoinPathDescription(); }

// An own display name goes first. Otherwise the first original that is still found supplies it,
// and FName stands in when none is found.
std::string TAttributeUnion::DisplayName() const {
  if (!FDisplayName.empty()) return FDisplayName;
  LU_ASSERT_REPORT(OriginalCount() > 0, "OriginalCount() > 0", __LINE__, "");
  const std::vector<TTableItem*> originals = OriginalAttributes();
  // A first original that the data set no longer holds leaves the union its own name.
  return !originals.empty() ? originals.front()->DisplayName() : FName;
}

std::string TAttributeUnion::ListName() const {
  if (Availability() == aaHidden) return "HIDDEN:" + Name();
  // For the other temporary uses the prefixed name is returned without a lookup.
  if (TempAttributeFor != taNone && TempAttributeFor != taExpressionEditorOldStyle &&
      TempAttributeFor != taForJoinEdit && TempAttributeFor != taExpressionEditor)
    return Name();
  const std::string full = Name();
  LU_ASSERT_REPORT(full.substr(0, 3) == "?U.", "FullName.substr(0, 3) == \"?U.\"", __LINE__, "");
  const TTable* table = Table();
  if (table == nullptr) return full;
  // The prefix is dropped only if the bare name leads back to this very union. When another
  // attribute answers to it, the full name stays, which keeps the two apart.
  const int32_t index = table->IndexOfAttributeName(afUser, FName);
  const TTableItem* found = index >= 0 ? table->AttributeAt(index) : nullptr;
  if (found == this) return FName;
  // While its table computes, the name lookup answers nothing; that says nothing about the union.
  if (index == -1 && !table->Initializing())
    Log("Error: Union attribute not found by its own name. " + lu::BugReportHint() +
        " When reporting, please undo your last action and report your bug in this state.");
  return full;
}

}  // namespace DudizezAzevoz
