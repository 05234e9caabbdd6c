/*
 * Shows an attribute of a source table as an item of a join table. Reads of record values
 * translate the join record into a source record through FPathMap and then ask the original
 * attribute. Names, validity and category are forwarded too; since the original can itself be a
 * join item, these calls nest, and a guard counts their depth. Initialization brings up the
 * original first, then registers the dependency and carries over its display settings. For use as
 * an action, metric or aggregate, GetActual builds a temporary copy in the join table whose
 * references point to join items.
 */
#include "data/UTableItemJoin.h"

#include "UAssert.h"
#include "attributes/UAttributeAggregate.h"
#include "data/UTableJoin.h"
#include "data/UTableLookupJoin.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelEditor.h"
#include "model/UModelReader.h"
#include "storage/arrays/UDataRecord.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItemMetric.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <map>

#include <utility>

namespace DudizezAzevoz {

namespace {

// Join items of nested joins forward to one another, one level per nested join. Joins defined through
// each other could close the chain into a cycle; it is cut at a depth that no real nesting reaches,
// instead of exhausting the stack.
constexpr int32_t MaxForwardingDepth = 256;
// One count per thread, shared by all join items: it measures how deep the current chain of
// forwarding calls is, whichever items take part in it.
thread_local int32_t ForwardingDepth = 0;

// Holds one level of the forwarding depth for the scope of a method. A method that forwards to the
// original and can be reached again through it needs one as its first statement.
class TForwardingGuard {
 public:
  explicit TForwardingGuard(const TTableItemJoin& item) {
    // Tested before the increment: with a depth of 255 the call enters and makes it 256, the next
    // one throws. As a throwing constructor runs no destructor, the refused level must not have
    // been counted yet.
    if (ForwardingDepth >= MaxForwardingDepth)
      throw JoinItemCycleError("The join attribute " + item.FName + " (" + item.FUID.ToString() +
                               ") reaches itself through the join tables it shows.");
    ++ForwardingDepth;
  }
  // A copy would decrement a second time for a single increment.
  TForwardingGuard(const TForwardingGuard&) = delete;
  TForwardingGuard& operator=(const TForwardingGuard&) = delete;
  ~TForwardingGuard() { --ForwardingDepth; }
};

}  // namespace

// Works on a copy of the original's computed settings, so the original keeps its own sort. The
// callback either returns the expression to use in the join or throws convert_action_error; other
// exceptions pass through to the caller.
TDisplaySettings CopyDisplaySettingsForJoin(TTableItem& original, const TUID& joinItemUID,
                                            const std::function<TExpressionString(const TExpressionString&,
                                                                                  TTableItem*)>& convert) {
  // An original that is in the middle of its own initialization is not started again; its settings
  // are then taken as they stand.
  if (!original.Initialized() && !original.Initializing()) original.Initialize();
  TDisplaySettings settings = original.ComputedDisplaySettings();
  try {
    settings.SortExpressionValue = convert(settings.SortExpressionValue, &original);
    settings.OwnerUID = joinItemUID;
  } catch (const convert_action_error&) {
    // A sort over attributes the join does not show cannot sort the join's records: sort by value.
    settings.OwnerUID = TUID();
    settings.SortExpressionValue.SetText("");
    settings.UseCustomSort = false;
  }
  return settings;
}

// MatchItemInTable filters the join's items by this type before it casts them.
TTableItemJoin::TTableItemJoin(TTable* table) : TTableItemVirtual(table) {
  Typeid = attJoin;
  LU_ASSERT(!Initialized());
}

// Null when the item has no table or its table is not a join; callers have to handle both.
const TTableJoin* TTableItemJoin::Join() const { return dynamic_cast<const TTableJoin*>(Table()); }

// Null either because the item is outside a join or because the join has no path with the stored
// UID. Name and ListName test Join() separately to tell the two apart.
const TTableLookupPathEntry* TTableItemJoin::PathEntry() const {
  const TTableJoin* join = Join();
  return join != nullptr ? join->GetPathInfo(OriginalAttribute.Path.UID) : nullptr;
}

// Lets const readers initialize on demand. During the item's own initialization it does nothing,
// so a read made from there does not recurse; it works with whatever record map is present by
// then.
void TTableItemJoin::InitializeForRead() const {
  if (!Initialized() && !Initializing()) const_cast<TTableItemJoin*>(this)->Initialize();
}

// Looks without creating: a removed original gives null here, where Original() would have the data
// set make a ghost. The result is not cached, so a later call sees a change in the data set.
TTableItem* TTableItemJoin::FoundOriginal() const {
  if (FCachedOriginal != nullptr) return FCachedOriginal;
  const TTable* table = Table();
  return table != nullptr && table->MultiDataSet != nullptr
             ? table->MultiDataSet->GetAttributeByUIDNoCreate(OriginalAttribute.Attribute.UID)
             : nullptr;
}

TTableItem* TTableItemJoin::TargetItem() const {
  InitializeForRead();
  // Looked up once and kept, as every use of the original is.
  return const_cast<TTableItemJoin*>(this)->GetOriginalAttribute();
}

const TPaletteSettings* TTableItemJoin::Palette() const {
  // No palette once the original is gone, rather than the missing original's assertion.
  const TTableItem* original = FoundOriginal();
  return original != nullptr ? original->Palette() : nullptr;
}

// The data set makes the ghost of a broken reference, or restores a cacheable temporary item, on
// demand; GetOriginalAttribute keeps what this finds.
TTableItem& TTableItemJoin::Original() const {
  if (FCachedOriginal != nullptr) return *FCachedOriginal;
  const TTable* table = Table();
  TTableItem* found = table != nullptr && table->MultiDataSet != nullptr
                          ? table->MultiDataSet->GetAttributeByUID(OriginalAttribute.Attribute.UID)
                          : nullptr;
  // An item without a table, or whose table has no data set, ends in this assertion. Callers that
  // can meet such an item use FoundOriginal instead.
  return *lu::assert_not_null(found);
}

TTableItem* TTableItemJoin::GetOriginalAttribute() {
  // The cached pointer is registered on being set, and GetCachedTableItemReferences exposes the
  // same field, so that it can be invalidated rather than left pointing at an item that is gone.
  if (FCachedOriginal == nullptr) FCachedOriginal.Set(&Original(), CachedReferenceRegistry());
  return FCachedOriginal;
}

void TTableItemJoin::InitializeImpl() {
  TTableItem* original = GetOriginalAttribute();
  // Must come before the display settings are copied, as those are computed by the original's
  // initialization.
  if (!original->Initialized() && !original->Initializing()) original->Initialize();
  RegisterDependency(original->UID());
  // Ends up true in two cases: the conversion changed the text, or it threw and the sort was
  // dropped. With an unchanged expression, or if the conversion is not reached, it is false and
  // HasDeterministicOutputHash leaves the decision to the base.
  FDisplayReadsJoinItems = false;
  SetComputedDisplaySettings(CopyDisplaySettingsForJoin(
      *original, UID(), [this](const TExpressionString& expression, TTableItem* source) {
        // Set until the conversion returns: a reference it finds no join item for throws.
        FDisplayReadsJoinItems = true;
        TExpressionString converted = MatchingExpression(expression, source);
        // Only a re-pointed reference names an item of the join.
        FDisplayReadsJoinItems = converted.Text() != expression.Text();
        return converted;
      }));
}

bool TTableItemJoin::HasDeterministicOutputHash() {
  if (!TTableItemVirtual::HasDeterministicOutputHash()) return false;
  // Which items the join shows decides the carried sort expression, and neither the settings nor the
  // hashes cover them: kept, the result would bring back the sort over an item the join no longer
  // shows, or lack one over an item it shows now.
  return !FDisplayReadsJoinItems;
}

// The item's output depends on its own settings, on the original's output and on which records the
// join produced, so a change in any of the three has to change the hash.
luhash_t TTableItemJoin::HashOutput(const luhash_t& settingsHash) {
  const luhash_t base = TTableItemVirtual::HashOutput(settingsHash);
  const luhash_t original = GetOriginalAttribute()->OutputHash();
  TTable* table = lu::assert_not_null(Table());
  // A table that is computing its records (and so this item) has no output hash yet; initializing it
  // again from here would take it for a recursive definition.
  if (!table->Initializing()) table->Initialize();
  return HashList({base, original, table->FOutputHash});
}

// Ignores the request, so the item's initialization state stays as it is.
void TTableItemJoin::OverrideInitialized(int32_t) {}

// Gives the source record behind a join record, or a negative number if the join found none.
// FPathMap must not be null; the callers test it first. With a map of {4, -1, 4}, record 0 gives
// 4, record 1 gives -1 and record 3 fails the assertion.
int32_t TTableItemJoin::MappedRecord(int32_t record) const {
  LU_ASSERT_MSG(record >= 0 && static_cast<uint64_t>(record) < FPathMap->size(),
                "Record " + std::to_string(record) + " is no record of the join table of " + Name() + ".");
  return (*FPathMap)[static_cast<uint64_t>(record)];
}

// Reads the original's whole column once and spreads it over the join's records. With a map of {2,
// -1, 0} and source values {7, 8, 9} the result is 9, EmptyValueIndex, 7.
std::vector<TValueIndex> TTableItemJoin::UniqueValueOfDataRecords() const {
  const TForwardingGuard guard(*this);
  InitializeForRead();
  const int32_t count = Table() != nullptr ? Table()->DataCount() : 0;
  std::vector<TValueIndex> result(static_cast<size_t>(count > 0 ? count : 0), EmptyValueIndex);
  if (FPathMap == nullptr || result.empty()) return result;
  const std::vector<TValueIndex> values = Original().UniqueValueOfDataRecords();
  // A map longer than the table passes and its tail is ignored; a shorter one fails the assertion
  // below, since the remaining records would otherwise look empty.
  const uint64_t mapped = std::min<uint64_t>(FPathMap->size(), result.size());
  LU_ASSERT_MSG(mapped == result.size(), "The record map of " + Name() + " is shorter than the join table.");
  const int32_t* map = FPathMap->data();
  for (uint64_t i = 0; i < mapped; ++i) {
    const int32_t source = map[i];
    // No source record: the entry keeps the EmptyValueIndex it was filled with.
    if (source < 0) continue;
    LU_ASSERT_MSG(static_cast<size_t>(source) < values.size(),
                  "The record map of " + Name() + " names a record its source table does not have.");
    result[i] = values[static_cast<size_t>(source)];
  }
  return result;
}

bool TTableItemJoin::IsUsableFor(int32_t useKind) const {
  const TForwardingGuard guard(*this);
  if (Availability() == aaHidden) return false;
  return Original().IsUsableFor(useKind);
}

bool TTableItemJoin::IsValid() const {
  const TForwardingGuard guard(*this);
  // Only an item that is already initialized is asked for its own errors; the question does not
  // start an initialization.
  if (Initialized() && HasFatalErrorsInit()) return false;
  return Original().IsValid();
}

int32_t TTableItemJoin::ValueIndexOfRecord(int32_t record) const {
  const TForwardingGuard guard(*this);
  InitializeForRead();
  if (FPathMap == nullptr) return EmptyValueIndex;
  // This marker is no record of the join, so it is answered before MappedRecord could take it for
  // a position in the map. Without a map even the marker gives EmptyValueIndex.
  if (record == CircularReferenceValueIndex) return UnknownValueIndex;
  const int32_t source = MappedRecord(record);
  return source >= 0 ? Original().ValueIndexOfRecord(source) : EmptyValueIndex;
}

std::vector<TValueIndex> TTableItemJoin::ValueIndexesOfRecords(const std::vector<TDataRecord>& records) const {
  const TForwardingGuard guard(*this);
  InitializeForRead();
  if (FPathMap == nullptr) return TTableItemVirtual::ValueIndexesOfRecords(records);
  std::vector<TDataRecord> mapped = records;
  for (TDataRecord& record : mapped) {
    // Negative indexes are passed on unchanged, and a join record without a source becomes
    // negative, so the original receives both kinds. With a map of {5, -1}, the indexes {1, -1, 0}
    // become {-1, -1, 5}. The order and number of records stay the same, which keeps the results
    // aligned with the caller's list.
    if (record.Index >= 0) record.Index = MappedRecord(record.Index);
  }
  return Original().ValueIndexesOfRecords(mapped);
}

std::string TTableItemJoin::ValueStringOfRecord(int32_t record) const {
  const TForwardingGuard guard(*this);
  InitializeForRead();
  if (FPathMap == nullptr) return {};
  const int32_t source = MappedRecord(record);
  return source >= 0 ? Original().ValueStringOfRecord(source) : std::string();
}

double TTableItemJoin::NumericValueOfRecord(int32_t record) const {
  const TForwardingGuard guard(*this);
  InitializeForRead();
  if (FPathMap == nullptr) return 0.0;
  const int32_t source = MappedRecord(record);
  // A join record without a source reads as 0.0, the same as a real zero.
  return source >= 0 ? Original().NumericValueOfRecord(source) : 0.0;
}

// Finds the item of this join that shows the counterpart of the given item. The original first
// matches it within its own table; then the join is searched for an item showing that match along
// the same path. The path has to agree because a join can reach one attribute by two paths: an
// item on the first must not be paired with one on the second. Null means the join does not show
// it.
TTableItem* TTableItemJoin::MatchItemInTable(TTableItem* item, TBaseOptions options) {
  const TForwardingGuard guard(*this);
  if (item != nullptr && item->Table() == Table()) return item;
  TTableItem* counterpart = GetOriginalAttribute()->MatchItemInTable(item, options);
  const TTableJoin* join = Join();
  if (join == nullptr || counterpart == nullptr) return nullptr;
  for (TTableItem* candidate : join->GetAttributes()) {
    if (candidate->Typeid != attJoin) continue;
    const auto* joinItem = dynamic_cast<const TTableItemJoin*>(candidate);
    if (joinItem != nullptr && joinItem->OriginalAttribute.Attribute.UID == counterpart->UID() &&
        joinItem->OriginalAttribute.Path.UID == OriginalAttribute.Path.UID)
      return candidate;
  }
  return nullptr;
}

// The caller's second argument is ignored and the base receives false. Both parts of the reference
// are taken together, since the attribute is only meaningful with the path that leads to it.
void TTableItemJoin::Assign(const TTableItem& source, bool) {
  TTableItemVirtual::Assign(source, false);
  const auto* other = dynamic_cast<const TTableItemJoin*>(&source);
  LU_ASSERT_MSG(other != nullptr, "Join");
  OriginalAttribute.Attribute = other->OriginalAttribute.Attribute;
  OriginalAttribute.Path = other->OriginalAttribute.Path;
}

void TTableItemJoin::DeInitialize(std::string_view reason) {
  TTableItemVirtual::DeInitialize(reason);
  LU_ASSERT(!Initialized());
}

std::vector<TCachedTableItemReferenceInvalidator> TTableItemJoin::GetCachedTableItemReferences() {
  std::vector<TCachedTableItemReferenceInvalidator> references = TTableItemVirtual::GetCachedTableItemReferences();
  // Any further cached item pointer added to this class has to be listed here as well, or it would
  // escape invalidation.
  references.emplace_back(&FCachedOriginal);
  return references;
}

void TTableItemJoin::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  const TLoadSaveContext* context = ToFrom.Context();
  // Leaves before the base part too, so an excluded item adds nothing at all to the node.
  if (context != nullptr && !context->IncludeVirtualAttributes) return;
  TTableItemVirtual::tofromXML(ToFrom, node);
  const auto original = [&] { OriginalAttribute.tofromXML(ToFrom, MemberChild(ToFrom, node, "OriginalPathId")); };
  if (ToFrom.State() == rtListUsed) {
    // The original attribute belongs to the source table: reported as one of the join table, a rename
    // or a removal would miss it.
    const TTableJoin* join = lu::assert_cast<const TTableJoin>(Table());
    const TTableLookupPathEntry* entry = join->GetPathInfo(OriginalAttribute.Path.UID);
    const TTable* source = entry != nullptr && join->MultiDataSet != nullptr
                               ? join->MultiDataSet->GetTableByUID(entry->TableName.UID)
                               : nullptr;
    // Without the path or its source table there is no table to report the original under, so the
    // reference is left out of the list.
    if (source == nullptr) return;
    ToFrom.SetContextTable(source->FUID);
    original();
    // Whatever is reported after this item belongs to the join table again.
    ToFrom.SetContextTable(join->FUID);
  } else {
    original();
    const TTableLookupPathEntry* entry = PathEntry();
    if (ToFrom.isSaving() && context != nullptr && context->SaveForMerge && entry != nullptr) {
      // The merge shows the designer the path, not its identifier.
      const TBXMLNodePtr path = node->GetOrAddChild("OriginalPathId")->GetOrAddChild("Path");
      TBXMLNodePtr name = path->FindChild("Name");
      if (!name) name = path->AddChild("Name");
      name->SetValue(entry->TablePath() + entry->GetTableName());
    }
  }
  // The map was made for the reference held before loading. Until a new one is set, the value
  // readers give empty results.
  if (ToFrom.isLoading()) FPathMap = nullptr;
}

// For its own table the item stands for itself; for another table the original is asked. GetActual
// and the As methods pass null to get through nested joins to the item behind them.
TTableItem* TTableItemJoin::ResolveForTable(TBaseOptions options, const TTable* table) {
  const TForwardingGuard guard(*this);
  if (table == Table()) return this;
  return GetOriginalAttribute()->ResolveForTable(options, table);
}

TTableItemAction* TTableItemJoin::AsAction() {
  TTableItem* resolved = GetOriginalAttribute()->ResolveForTable(boResolveSwitchAttributes, nullptr);
  // The resolved original is tested first, so that asking an item which is no action does not put
  // a temporary copy into the join table. AsMetric and AsAggregate follow the same order.
  if (resolved == nullptr || resolved->AsAction() == nullptr) return nullptr;
  return lu::assert_not_null(GetActual()->AsAction());
}

TTableItemMetric* TTableItemJoin::AsMetric() {
  TTableItem* resolved = GetOriginalAttribute()->ResolveForTable(boResolveSwitchAttributes, nullptr);
  if (dynamic_cast<TTableItemMetric*>(resolved) == nullptr) return nullptr;
  // The cast holds because the copy is created with the same type as the resolved item tested
  // above.
  return lu::assert_cast<TTableItemMetric>(GetActual());
}

TAttributeAggregate* TTableItemJoin::AsAggregate() {
  TTableItem* resolved = GetOriginalAttribute()->ResolveForTable(boResolveSwitchAttributes, nullptr);
  if (dynamic_cast<TAttributeAggregate*>(resolved) == nullptr) return nullptr;
  return lu::assert_cast<TAttributeAggregate>(GetActual());
}

// Makes an item that computes on the join's own records: a copy of the resolved original in which
// references to source attributes are replaced by the join items showing them. If a referenced
// attribute has no join item on this path, convert_action_error is thrown.
TTableItem* TTableItemJoin::GetActual() {
  EnsureInitialized();
  TTable* join = lu::assert_not_null(Table());
  IModelReader& applicationReader = *lu::assert_not_null(join->ModelReader());
  IModelEditor& applicationEditor = *lu::assert_not_null(join->ModelEditor());
  TTableItem* resolved = lu::assert_not_null(ResolveForTable(boResolveSwitchAttributes, nullptr));
  TTable* sourceTable = lu::assert_not_null(resolved->Table());
  TMultiDataSet* dataSet = lu::assert_not_null(sourceTable->MultiDataSet);

  std::unique_ptr<TTableItem> copy = resolved->CreateNewOfSameType(true);
  // An aggregate's copy gets a new view UID, which its settings hash covers: every question would then
  // add one more copy to the join table. The copy's view UID follows from the original's instead.
  if (auto* aggregate = dynamic_cast<TAttributeAggregate*>(copy.get()))
    aggregate->DeriveViewUID(*lu::assert_cast<TAttributeAggregate>(resolved));
  copy->SetTable(nullptr);
  copy->SetUID(TUID::TempId());
  // The copy stays with the source table while its references are scanned, as they still name that
  // table's attributes. It moves to the join only after the scan has succeeded.
  copy->SetTable(sourceTable);
  copy->TempAttributeFor = taJoinActual;
  copy->SetName("__internal_ActualAttrFor_" + resolved->Name());

  // Every reference to an attribute of the source table must become one to the join item showing it;
  // global attributes are seen alike from both tables and stay.
  std::map<TUID, TUID> mapping;
  // Called for each use the scan reports. If the copy refers to A and the join shows A as J, the
  // entry A to J is added; a second use of A returns at the first test.
  const auto carry = [&](const TUID& uid, std::string&, TListUsedType kind, const std::string&, TLoadSaveContext*) {
    if (kind != ltAttribute || uid.empty() || mapping.contains(uid)) return;
    TTableItem* found = dataSet->GetAttributeByUID(uid);
    const bool global = found != nullptr && found->Table() != nullptr && found->Table()->IsGlobal();
    if (found == nullptr || !(found->Table() == sourceTable || uid == TUID::BrokenReference() || global)) {
      // Serves the message only, hence the lookup that creates nothing.
      const TTableItem* known = join->MultiDataSet != nullptr ? join->MultiDataSet->GetAttributeByUIDNoCreate(uid)
                                                              : nullptr;
      throw convert_action_error(ListName() + ": Original attribute " +
                                 (known != nullptr && known->Table() != nullptr
                                      ? known->Table()->Name() + "." + known->ListName()
                                      : std::string("<Unknown>")) +
                                 " not found!");
    }
    if (global) return;
    TTableItem* counterpart = MatchItemInTable(found, 0);
    if (counterpart == nullptr)
      throw convert_action_error(ListName() + ": No join table item found for '" + sourceTable->Name() + "." +
                                 found->ListName() + "' in join table '" + join->Name() + "'");
    mapping.emplace(uid, counterpart->UID());
  };
  applicationReader.ScanItemUses(*copy, TReplaceOptions(), carry);

  copy->SetTable(join);
  // Done after the scan with the complete mapping, so the references are not altered while they
  // are being walked.
  if (!mapping.empty()) applicationEditor.ReplaceItemUIDs(*copy, mapping);
  // Ownership passes to the join table. Use the returned pointer from here on, as the local one is
  // empty after the move.
  return join->AddCacheableTemporaryTableItem(std::move(copy));
}

int32_t TTableItemJoin::TmpAttrType() const {
  const TForwardingGuard guard(*this);
  return Original().TempAttributeFor.ToInt();
}

AttributeCategory TTableItemJoin::Category() const {
  const TForwardingGuard guard(*this);
  return Original().Category();
}

bool TTableItemJoin::OnItemRemoved(const TUID& uid) { return uid == OriginalAttribute.Attribute.UID; }

std::string TTableItemJoin::Name() const {
  const TForwardingGuard guard(*this);
  if (Join() != nullptr) {
    const TTableLookupPathEntry* entry = PathEntry();
    if (entry == nullptr) {
      LU_ASSERT_REPORT(false, "false", __LINE__, "pathinfo not found: " + OriginalAttribute.Path.UID.ToString());
      return {};
    }
    // Prefixes add up over nested joins, because the original's Name() puts its own in front: with
    // the prefixes "A." and "B." and an attribute x, the outer item is named "A.B.x".
    return entry->PathPrefix() + Original().Name();
  }
  // In a virtual table that is not a join there is no path to take a prefix from, so a placeholder
  // marks the name.
  if (dynamic_cast<const TVirtualTableBase*>(Table()) != nullptr) return "???." + Original().Name();
  LU_ASSERT_REPORT(false, "false", __LINE__, "Table items should always have some name (for debugging purposes)");
  return {};
}

std::string_view TTableItemJoin::ShortName() const {
  const TForwardingGuard guard(*this);
  return Original().ShortName();
}

std::string TTableItemJoin::DisplayName() const {
  const TForwardingGuard guard(*this);
  return Original().DisplayName();
}

std::string TTableItemJoin::PathPrefix() const {
  // The result is dropped on purpose: the cast is there to fail for an item outside a join. Unlike
  // Name, this method has no fallback for a missing path either.
  lu::assert_cast<const TTableJoin>(Table());
  return lu::assert_not_null(PathEntry())->PathPrefix();
}

std::string TTableItemJoin::JoinPathDescription() const {
  const TForwardingGuard guard(*this);
  if (Join() == nullptr) {
    LU_ASSERT_REPORT(false, "false", __LINE__, "");
    return {};
  }
  const TTableLookupPathEntry* entry = PathEntry();
  if (entry == nullptr) {
    LU_ASSERT_REPORT(false, "false", __LINE__, "pathinfo not found: " + OriginalAttribute.Path.UID.ToString());
    return {};
  }
  // As with Name, a nested join item contributes its own table path, so the description runs from
  // the outer join inwards.
  return entry->TablePath() + Original().JoinPathDescription();
}

std::string TTableItemJoin::ListName() const {
  const TForwardingGuard guard(*this);
  if (Availability() == aaHidden) return "HIDDEN:" + Name();
  const TTableJoin* join = Join();
  // Decided before the path is looked up: an item of a union is listed under its own stored name
  // and needs no path entry.
  if (join != nullptr && join->isUnion()) return FName;
  if (join != nullptr) {
    const TTableLookupPathEntry* entry = PathEntry();
    if (entry == nullptr) {
      LU_ASSERT_REPORT(false, "false", __LINE__, "pathinfo not found: " + OriginalAttribute.Path.UID.ToString());
      return {};
    }
    return GetLookupName(join->SourceTables(), join->Lookup(), nullptr, *entry, Original(), join);
  }
  LU_ASSERT_REPORT(false, "false", __LINE__, "");
  return {};
}

}  // namespace DudizezAzevoz
