/*
 * Keeps a table's items through their life: adding, naming, replacing, renumbering and removing
 * them, and computing the table or taking an earlier result again. The table owns its items in
 * FAttributeArray, while FNameIndex, the attribute tree, the expiry list and the data set's UID
 * cache and dependency tracker refer to them by pointer or UID, so each operation updates these in
 * a fixed order while the item is alive. Initialize compares hashes of settings and inputs with
 * the stored ones, loads through DoInitializeTable and registers the table with the items it read.
 * DeInitialize travels the other way, from a table to its items and to the tables computed from
 * it.
 */
#include "tables/UTable.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UTextHelpers.h"
#include "json/UParseJson.h"
#include "log/ULogging.h"
#include "lu/assert_not_null.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelEditor.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "service/UProfileTiming.h"
#include "service/UProgressIndicator.h"
#include "service/UTimings.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItemGhost.h"
#include "tableitems/UTableItemMetric.h"
#include "tables/UMultiDataSet.h"
#include "text/UStringRoutines.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <exception>
#include <numeric>
#include <string_view>

namespace DudizezAzevoz {

namespace {

// A union attribute's name carries "?U." in front; names made unique leave it out.
std::string UniqueNameBase(const TTableItem& item) {
  std::string base = item.Name();
  // "?U.Sales" gives "Sales". A union name shorter than the prefix is left whole.
  if (item.Typeid == attUnion && base.size() >= 3) base.erase(0, 3);
  return base;
}

// The name with ASCII letters folded: equal keys are names that SameText finds equal.
std::string NameKey(std::string_view name) {
  std::string key(name);
  // Bytes outside a to z stay as they are, so letters beyond ASCII count as different when only
  // their case differs.
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

// Idle expiry passes after which a cacheable temporary item drops its output, and after which it goes.
constexpr uint32_t DeInitializeAfterIdlePasses = 6;
// The count is raised before it is compared, so an item marked at 0 drops its output on the 7th
// pass after its last use and is removed on the 11th.
constexpr uint32_t RemoveAfterIdlePasses = 10;

// The system items of an application stay in their table when they expire; they only drop their output.
bool KeptWhenExpired(TTmpAttributeUse use) {
  switch (use) {
    case taEndUserState:
    case taLocale:
    case taDateTime:
    case taSelectionFilters:
    case taActiveDashboardItem:
    case taEndUserStateChartSorting:
      return true;
    default:
      return false;
  }
}

// The item's position now, looked for from where it was: removing other items only moves it towards the
// front, so the search ends where it starts unless items before it went. -1 when it is not there.
int32_t PositionFrom(const TAttributeArray& items, const TTableItem* item, int32_t was) {
  // With was = 5 and two earlier items gone, the search looks at 5, 4 and 3 and stops there. The
  // start is capped at the last position because the array may have shrunk; for an empty array it
  // is -1 and nothing is read.
  for (int32_t i = std::min(was, static_cast<int32_t>(items.size()) - 1); i >= 0; --i)
    if (items[static_cast<size_t>(i)].get() == item) return i;
  // Covers the positions behind the old one, so that no position is compared twice. The lower
  // bound of 0 serves a negative old position.
  for (size_t i = static_cast<size_t>(std::max(was + 1, 0)); i < items.size(); ++i)
    if (items[i].get() == item) return static_cast<int32_t>(i);
  return -1;
}

// Stands for a settings hash while none is computed.
constexpr THash128 PlaceholderSettingsHash{4294967196ULL, 1};

// Clears a flag however the scope is left.
class TFlagScope {
 public:
  // The destructor writes false and does not restore an earlier value. A flag must therefore be
  // tested before a scope is opened on it, as both users here do; a nested scope would clear it
  // while the outer one still runs.
  explicit TFlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
  // A copy would clear the flag at its own end, while the first scope is still open.
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;
  ~TFlagScope() { FFlag = false; }

 private:
  bool& FFlag;
};

}  // namespace

void TAttributeNameIndex::Add(const TTableItem* item) {
  // A join attribute's name comes from its path and original, which a loading table may not have yet;
  // join attributes never block a name, so their stored name files them.
  std::string key = NameKey(item->Typeid == attJoin ? item->FName : item->Name());
  // The item is filed twice, by key and by pointer. Remove depends on both entries existing
  // together.
  FItemsByKey[key].push_back(item);
  // The key is remembered because the item's name may have changed by the time it is removed, and
  // the current name would then lead to the wrong list.
  FKeys[item] = std::move(key);
}

void TAttributeNameIndex::Remove(const TTableItem* item) {
  const auto filed = FKeys.find(item);
  if (filed == FKeys.end()) return;
  // Used without a check, since Add writes both maps and Remove clears both.
  const auto holders = FItemsByKey.find(filed->second);
  std::erase(holders->second, item);
  // Empty lists are dropped, so a key that is present has at least one holder.
  if (holders->second.empty()) FItemsByKey.erase(holders);
  FKeys.erase(filed);
  // The name may be the free one now for any base.
  FFreeNumbers.clear();
}

// May be called after the name has changed, because Remove goes by the remembered key. An item
// that was not filed stays out of the index.
void TAttributeNameIndex::Rename(const TTableItem* item) {
  if (!FKeys.contains(item)) return;
  Remove(item);
  Add(item);
}

void TAttributeNameIndex::Clear() {
  FItemsByKey.clear();
  FKeys.clear();
  FFreeNumbers.clear();
}

// The kind is read here, not when the item was filed: join attributes never block a name.
bool TAttributeNameIndex::Clashes(const TTableItem* item) const {
  // Looks up the item's present name, so the question also works for an item that is not filed
  // yet.
  const auto holders = FItemsByKey.find(NameKey(item->Name()));
  if (holders == FItemsByKey.end()) return false;
  for (const TTableItem* holder : holders->second)
    if (holder != item && holder->Typeid != attJoin) return true;
  return false;
}

int64_t TAttributeNameIndex::FirstNumberToTry(const std::string& name, const std::string& base) const {
  const auto noted = FFreeNumbers.find(name);
  // A note counts only when the same requested name also led to the same sanitised name, as
  // another class of item may sanitise it differently. Otherwise numbering starts at 2, the plain
  // name standing for the first.
  return noted != FFreeNumbers.end() && noted->second.Base == base ? noted->second.Number : 2;
}

void TAttributeNameIndex::NoteFreeNumber(const std::string& name, std::string base, int64_t number) {
  // The number noted is the one just taken. The next item asking for the same name starts there,
  // finds it held and goes one further, without walking through all the lower numbers again.
  FFreeNumbers[name] = {std::move(base), number};
}

TTable::TTable() = default;

TTable::~TTable() {
  // Reported without throwing, since an exception leaving a destructor would end the program.
  if (MultiDataSet)
    lu::ReportAssertionFailureNoThrow("!MultiDataSet", "Must have been removed from multi-data set first");
}

TUID TTable::UID() const {
  LU_ASSERT(!FUID.empty());
  return FUID;
}

// Returns a snapshot of plain pointers; the table keeps ownership. Callers may change the array
// while they walk the result, but a pointer is good only as long as its item lives.
std::vector<TTableItem*> TTable::GetAttributes() const {
  std::vector<TTableItem*> result;
  result.reserve(FAttributeArray.size());
  for (const auto& a : FAttributeArray) result.push_back(a.get());
  return result;
}

TTableItem* TTable::AttributeAt(int32_t index) const {
  LU_ASSERT_REPORT(index >= 0 && index < AttributeCount(), "isValidIndex", __LINE__, "");
  return FAttributeArray[static_cast<size_t>(index)].get();
}

void TTable::SetCreationStamp(TDateTime Value) {
  // The stamp must have a text form in the standard format, which is checked before it is stored.
  LU_ASSERT(!DateTimeToStr(Value, StandardFormatSettings).empty());
  FCreationStamp = Value;
}

// Like the accessors after it, this gives null while the table belongs to no multi-data set, so
// callers must expect null.
TApplication* TTable::GetApplication() const { return MultiDataSet ? MultiDataSet->Application() : nullptr; }

IModelReader* TTable::ModelReader() const { return MultiDataSet ? MultiDataSet->ModelReader() : nullptr; }

IModelEditor* TTable::ModelEditor() const { return MultiDataSet ? MultiDataSet->ModelEditor() : nullptr; }

IModelSession* TTable::ModelSession() const { return MultiDataSet ? MultiDataSet->ModelSession() : nullptr; }

IModelSettings* TTable::ModelSettings() const { return MultiDataSet ? MultiDataSet->ModelSettings() : nullptr; }

bool TTableGlobal::IsGlobal() const {
  // FMayBeGlobal must agree with the class, because initialization uses that flag to demand
  // exactly one record. A mismatch is reported, and the caller still gets its answer.
  if (!FMayBeGlobal) lu::ReportAssertionFailureNoThrow("FIsGlobal", "IsGlobal could be non-virtual");
  return true;
}

// True only when the data set knows this very object under its UID. Another table object with the
// same UID is not registered and must leave the UID cache entries of the registered one alone.
bool TTable::IsRegistered() const { return MultiDataSet && MultiDataSet->GetTableByUID(UID()) == this; }

bool TTable::IsDeveloperSession() const {
  const IModelSession* contextSession = ModelSession();
  return contextSession && contextSession->DeveloperSessionActive();
}

// Every path that removes, replaces or renumbers an item comes here while the item is still alive,
// so no cached pointer outlives the item it designates.
void TTable::NotifyUIDChanged(const TUID& uid) const {
  if (MultiDataSet) MultiDataSet->InvalidateCachedReferences(uid);
  if (IModelReader* context = ModelReader()) context->UIDChanged(uid);
}

void TTable::NotifyUIDsChanged(const std::set<TUID>& uids) const {
  if (MultiDataSet) MultiDataSet->InvalidateCachedReferences(uids);
  if (IModelReader* context = ModelReader()) context->UIDsChanged(uids);
}

// The base version loads nothing and just binds the items. The option is for overriding classes:
// roForce means that the settings or the inputs no longer match the stored hashes.
void TTable::DoInitializeTable(TReloadOption) {
  for (const auto& a : FAttributeArray) a->SetTable(this);
}

void TTable::AnnounceAttributes() {
  LU_ASSERT(MultiDataSet);
  for (const auto& a : FAttributeArray) {
    // Bound before the announcement, so that whatever waits for the UID meets an item that knows
    // its table.
    a->SetTable(this);
    MultiDataSet->DependencyTracker.DependencyBecameAvailable(a->UID());
  }
}

// A blank name is "Table" before it is sanitised: sanitising would turn it into a made-up identifier.
std::string TTable::MakeUniqueTableName(const std::string& name) const {
  std::string result = Trim(name).empty() ? "Table" : MakeValidIdentifier(name, false, false, false);
  // A name equal to the table's own, apart from case, is not made unique, since the table would
  // otherwise clash with itself and gain a number each time it is renamed to the same name.
  if (!SameText(result, FName) && MultiDataSet) result = MultiDataSet->UniqueTableName(result);
  return result;
}

void TTable::SetName(const std::string& name) {
  std::string result = MakeUniqueTableName(name);
  if (MultiDataSet) {
    // MakeUniqueTableName lets the table's own name pass unchecked. Another table may hold that
    // name too, for instance while this one was outside the data set, so the holder is looked up
    // here.
    const TTable* owner = MultiDataSet->GetTableByName(result);
    if (owner && owner != this) result = MultiDataSet->UniqueTableName(result);
  }
  FName = result;
}

void TTable::RebuildNameIndex() {
  FNameIndex.Clear();
  for (const auto& a : FAttributeArray) FNameIndex.Add(a.get());
}

// Each candidate is set through SetName, so that it is sanitised as the item's class does it; an item
// of the index is filed under every candidate and so never clashes with itself. The noted number only
// skips candidates that others hold, so it is not used for an item of the index, whose own name may
// be among them.
void TTable::MakeUniqueAttributeName(TTableItem* item, const std::string& name) {
  // FAttributeArray is public: an edit that bypasses the table's operations shows in the count.
  if (FNameIndex.size() != FAttributeArray.size()) RebuildNameIndex();
  // The plain name is tried first, and the item keeps it when no other item holds it.
  item->SetName(name);
  if (!FNameIndex.Clashes(item)) return;
  // The sanitised plain name, read before a number is appended. It is stored with the free number
  // so that the note is used only where sanitising gives the same result.
  std::string base = item->Name();
  // With "Sales" and "Sales2" filed and names that SetName leaves unchanged, a new "Sales"
  // clashes, becomes "Sales2", clashes again and ends as "Sales3"; 3 is noted for "Sales". The
  // number is added to the requested name and not to the last candidate, so digits do not pile up.
  int64_t counter = FNameIndex.Holds(item) ? 2 : FNameIndex.FirstNumberToTry(name, base);
  item->SetName(name + std::to_string(counter));
  while (FNameIndex.Clashes(item)) item->SetName(name + std::to_string(++counter));
  FNameIndex.NoteFreeNumber(name, std::move(base), counter);
}

int32_t TTable::IndexOfAttribute(const TTableItem* item) const {
  // Items are compared by address, not by UID or name. Null and items of other tables give -1.
  if (!item) return -1;
  for (size_t i = 0; i < FAttributeArray.size(); ++i)
    if (FAttributeArray[i].get() == item) return static_cast<int32_t>(i);
  return -1;
}

// afFull names start with the table's name and "."; hidden attributes are never found, temporary ones
// only when an expression editor made them. Join and union attributes live in join tables only, which
// override this.
int32_t TTable::IndexOfAttributeName(TAttributeFind find, const std::string& name) const {
  if (name.empty()) return -1;
  std::string_view rest = name;
  if (find == afFull) {
    const std::string prefix = FName + ".";
    // For table "Orders", "orders.Price" passes whatever its case and leaves "Price". A name
    // shorter than the prefix gives a shorter piece, which fails the comparison.
    if (!SameText(rest.substr(0, prefix.size()), prefix)) return -1;
    rest.remove_prefix(prefix.size());
  } else {
    // The other two search methods compare the whole text with the item names, without a table
    // prefix.
    LU_ASSERT_REPORT(find == afPath || find == afUser, "searchMethod & (afPath | afUser)", __LINE__, "");
  }
  for (size_t i = 0; i < FAttributeArray.size(); ++i) {
    const TTableItem& a = *FAttributeArray[i];
    LU_ASSERT_REPORT(a.Typeid != attJoin && a.Typeid != attUnion,
                     "FAttributeArray[i]->Typeid != attJoin && FAttributeArray[i]->Typeid != attUnion", __LINE__,
                     "There should not be a virtual attribute here");
    if (a.Availability() == aaHidden) continue;
    if (a.TempAttributeFor != taNone && a.TempAttributeFor != taExpressionEditorOldStyle &&
        a.TempAttributeFor != taForJoinEdit && a.TempAttributeFor != taExpressionEditor) {
      continue;
    }
    if (SameText(a.Name(), rest)) return static_cast<int32_t>(i);
  }
  return -1;
}

TTableItem* TTable::FindAttribute(TAttributeFind find, const std::string& name, TLookupOption option) const {
  if (name.empty()) return nullptr;
  const int32_t index = IndexOfAttributeName(find, name);
  if (index >= 0) {
    TTableItem* a = AttributeAt(index);
    // Checked again because join tables bring their own name search. A hidden match ends the
    // search with null and does not go on to the global tables.
    return a->Availability() == aaHidden ? nullptr : a;
  }
  if (option == loSearchCurrentTableAndGlobals && MultiDataSet) return MultiDataSet->FindAttribute(find, name);
  return nullptr;
}

TTableItem* TTable::FindAttributeByUID(const TUID& uid, TLookupOption option) const {
  // The lookup goes through the data set's UID cache, so a table outside a data set finds nothing,
  // even among its own items.
  if (!MultiDataSet) return nullptr;
  TTableItem* a = MultiDataSet->GetAttributeByUID(uid);
  if (!a) return nullptr;
  // The item of the broken reference stands for no particular table and is accepted wherever it
  // is.
  if (a->Table() == this || uid == TUID::BrokenReference()) return a;
  if (option == loSearchCurrentTableAndGlobals && a->Table() && a->Table()->IsGlobal()) return a;
  return nullptr;
}

TTableItem* TTable::AddAttribute(std::unique_ptr<TTableItem> item, bool addJoinAttributes, bool makeUniqueName) {
  TTableItem* a = item.get();
  // The field is tested directly because an item may arrive without a UID. It needs one before it
  // is logged, cached or announced.
  if (a->FUID.empty()) a->SetUID(TUID::CreateUnique());
  const TUID uid = a->FUID;
  const auto announce = [&] {
    if (MultiDataSet) MultiDataSet->DependencyTracker.DependencyBecameAvailable(uid);
  };
  try {
    // A UID the data set already knows is accepted for the broken reference, or while this table
    // is not the registered one, as when a second table object carries the same UIDs.
    LU_ASSERT_REPORT(uid == TUID::BrokenReference() || !MultiDataSet || !MultiDataSet->GetAttributeByUIDNoCreate(uid) ||
                         MultiDataSet->GetTableByUID(UID()) != this,
                     "a->UID() == TUID::BrokenReference() || !MultiDataSet || "
                     "!MultiDataSet->GetAttributeByUIDNoCreate(a->UID()) || MultiDataSet->GetTableByUID(UID()) != this",
                     __LINE__, "");
    a->SetTable(this);
    if (a->Typeid == attJoin) {
      LogAttr("ADDATTR " + FName + ".JoinAttr (" + uid.ToString() + ")");
    } else {
      // An item without a name becomes "A_0", with the same display name. The step at the end of
      // naming then numbers it if "A_0" is held.
      if (a->ShortName().empty()) {
        a->SetName("A_0");
        a->SetDisplayName(a->Name());
      }
      LogAttr("ADDATTR " + FName + "." + std::string(a->ShortName()) + " (" + uid.ToString() + ")");
    }
    a->FTable = this;
    // Runs before the item enters the array and the index. If one of them had it already, their
    // sizes would differ and the whole index would be rebuilt.
    if (makeUniqueName) MakeUniqueAttributeName(a, UniqueNameBase(*a));
    // From here the table owns the item and the unique pointer is empty, so the remaining steps
    // work through the plain pointer.
    FAttributeArray.push_back(std::move(item));
    FNameIndex.Add(a);
    // An unregistered table stays out of the cache, where its items could displace those of the
    // registered table with the same UID.
    if (IsRegistered()) MultiDataSet->AddToAttributeUIDCache(a);
    if (addJoinAttributes && a->Availability() == aaPublic) {
      LU_ASSERT(MultiDataSet);
      // Tables built on this one are offered the new item. Only public items are passed on.
      for (TTable* table : MultiDataSet->GetTables())
        if (table->UsesTable(this)) table->PropagateNewAttribute(a);
    }
  } catch (const std::exception&) {
    // The announcement runs however adding ends; a failure of its own goes to the log, and the first
    // failure is the one raised.
    try {
      announce();
    } catch (const std::exception& e) {
      Log(std::string("Error: ") + e.what());
    }
    throw;
  }
  announce();
  return a;
}

// Gives an item a UID made from its settings, so that asking twice for the same settings yields
// one item. The item must arrive with the temporary UID; the pointer returned is either the new
// item or an existing equal one.
TTableItem* TTable::AddCacheableTemporaryTableItem(std::unique_ptr<TTableItem> item) {
  LU_ASSERT_REPORT(item->UID() == TUID::TempId(), "basedOn->UID() == TUID::TempId()", __LINE__, "");
  LU_ASSERT_REPORT(!item->SaveInApplication(), "!basedOn->SaveInApplication()", __LINE__,
                   "Trying to AddCacheableTemporaryTableItem() a non-temporary table item.");
  LU_ASSERT_REPORT(item->IsCacheableTemporary(), "basedOn->IsCacheableTemporary()", __LINE__,
                   "AddCacheableTemporaryTableItem() only supports new-style temporary table items.");
  // The item needs its table before its settings are hashed, since the table's UID is part of the
  // hash.
  item->SetTable(this);
  // Taken before the UID is appended to the name, so the display name stays readable.
  if (item->DisplayName().empty()) item->FDisplayName = item->Name();
  // The settings hash covers this table's UID, so equal settings in two tables give two items.
  const THash128 hash = item->CalcSettingsHash();
  const TUID uid(hash.FFirst, hash.FSecond);
  if (TTableItem* existing = MultiDataSet ? MultiDataSet->GetAttributeByUIDNoCreate(uid) : nullptr;
      existing && (existing->Table() == this || uid == TUID::BrokenReference())) {
    // The equal item is used again and its idle count starts afresh; the item passed in is
    // destroyed on return.
    MarkCacheableTemporaryTableItemAsUsed(existing);
    return existing;
  }
  const std::string suffix = "_" + uid.ToString();
  // The test keeps the suffix from being added twice. Union names are left as they are.
  if (item->Typeid != attUnion && !EndsWith(item->Name(), suffix)) item->SetName(item->Name() + suffix);
  item->SetUID(uid);
  return AddAttribute(std::move(item), true, true);
}

void TTable::MarkCacheableTemporaryTableItemAsUsed(TTableItem* item) {
  TTable* table = this;
  TTableItem* resolved = item;
  // Follows the item to the one that finally stands for it, ending at null or at an item that
  // resolves to itself. If A resolves to B of another table and B to itself, B is marked, in B's
  // table.
  for (TTableItem* next = resolved->ResolvedItem(); next && next != resolved; next = next->ResolvedItem()) {
    resolved = next;
    if (resolved->Table()) table = resolved->Table();
  }
  TTableItem* ti = table->FindAttributeByUID(resolved->UID(), loSearchCurrentTableOnly);
  if (!ti) {
    Log("Error: BUG: Trying to add table item to expiration list that can't be found.");
    return;
  }
  LU_ASSERT_REPORT(!ti->SaveInApplication(), "!ti->SaveInApplication()", __LINE__,
                   "Trying to MarkCacheableTemporaryTableItemAsUsed() a non-temporary table item.");
  LU_ASSERT_REPORT(ti->IsCacheableTemporary(), "ti->IsCacheableTemporary()", __LINE__,
                   "MarkCacheableTemporaryTableItemAsUsed() only supports new-style temporary table items.");
  // The entry goes into the list of the table that holds the resolved item, which may not be this
  // one. Writing 0 adds a new entry or restarts the count of an old one.
  table->FTemporaryItemExpiry[ti->UID()] = 0;
}

void TTable::ExpireCacheableTemporaryTableItems() {
  std::vector<TUID> expired;
  for (auto& [uid, idle] : FTemporaryItemExpiry) {
    ++idle;
    TTableItem* item = FindAttributeByUID(uid, loSearchCurrentTableOnly);
    if (!item) {
      Log("Error: BUG: Table item in expiration list can not be found anymore.");
    } else if (idle > RemoveAfterIdlePasses) {
      // Collected first and removed after the loop, because RemoveAttribute erases from the list
      // that is being walked.
      expired.push_back(uid);
    } else if (idle > DeInitializeAfterIdlePasses) {
      item->DeInitialize("Expired");
    }
  }
  for (const TUID& uid : expired) {
    // Looked up again, since removing an earlier expired item may have taken this one along.
    if (TTableItem* ti = FindAttributeByUID(uid, loSearchCurrentTableOnly)) {
      if (!KeptWhenExpired(ti->TempAttributeFor)) {
        // The removal hands the item back; it goes here.
        RemoveAttribute(ti, adRemoveUnusedAttributeAndDescendents, catUnknown);
      } else {
        // Such an item had its output dropped in the passes before this one, so it must not be
        // initialized now.
        LU_ASSERT(!ti->Initialized());
      }
    }
    // Needed for the items that are kept: they leave the list until they are marked as used again.
    // For removed items the entry is gone already and this does nothing.
    FTemporaryItemExpiry.erase(uid);
  }
}

namespace {

// Who read a removed attribute or what goes with it, taken before the de-initialization that makes
// the tracker forget it: the readers, directly or not, and the tables computed from any of them.
struct TReaders {
  std::set<TUID> Items;
  std::set<TUID> Tables;
};

// Walks the readers with a stack. If B reads the removed A and C reads B, Items ends as B and C,
// and Tables holds the tables computed from A, B or C.
TReaders ReadersOf(const TMultiDataSet& dataSet, TTableItem& removed) {
  TReaders readers;
  std::vector<TTableItem*> pending{&removed};
  while (!pending.empty()) {
    TTableItem* item = pending.back();
    pending.pop_back();
    for (const auto& [table, text] : item->FDependentTables) readers.Tables.insert(table);
    for (const TUID& reader : dataSet.DependencyTracker.RegisteredDependants(item->UID())) {
      // The result set also serves as the list of visited items, so items that read each other do
      // not keep the walk going forever.
      if (!readers.Items.insert(reader).second) continue;
      // A reader without a live item is still recorded, but its own readers cannot be followed
      // from here.
      if (TTableItem* found = dataSet.GetAttributeByUIDNoCreate(reader)) pending.push_back(found);
    }
  }
  return readers;
}

// Once the attribute and what went with it have left their tables (the pass would otherwise rewrite the
// removed attribute's own UID), every reference of the whole application to them becomes the broken
// reference. That pass writes only the items saved in the application, so the temporary readers are
// rewritten one by one.
void BreakReferencesOfReaders(TMultiDataSet& dataSet, const TUID& uid, const TReaders& readers) {
  IModelEditor* editor = dataSet.ModelEditor();
  if (editor == nullptr) return;
  std::map<TUID, TUID> broken{{uid, TUID::BrokenReference()}};
  // A recorded reader that the data set no longer finds went away with the attribute. If A was
  // removed together with B while C stayed, A and B are both mapped to the broken reference and
  // C's mentions of them are rewritten.
  for (const TUID& reader : readers.Items)
    if (dataSet.GetAttributeByUIDNoCreate(reader) == nullptr) broken.emplace(reader, TUID::BrokenReference());
  TReplaceOptions options;
  options.Include(roSkipMappingHistoryLogging);
  editor->ReplaceApplicationUIDs(broken, options);
  // Comes after the replacement, which may just have turned further columns into broken
  // references.
  if (IModelReader* context = dataSet.ModelReader()) context->DropBrokenNodeInfoColumns();
  for (const TUID& reader : readers.Items) {
    // A cacheable temporary item is known by its settings, which must not change under it.
    TTableItem* item = dataSet.GetAttributeByUIDNoCreate(reader);
    if (item != nullptr && !item->SaveInApplication() && !item->IsCacheableTemporary())
      editor->ReplaceItemUIDs(*item, broken);
  }
  for (const TUID& tableUID : readers.Tables) {
    // Tables that were themselves removed in the meantime are no longer found and are skipped.
    if (TTable* table = dataSet.GetTableByUID(tableUID)) editor->ReplaceTableUIDs(*table, broken);
  }
}

}  // namespace

// Takes an item out of the table and hands it to the caller. One path removes it with what depends
// on it; the other puts a ghost with the same UID in its position, so that references keep a
// target. Dropping the returned pointer destroys the item.
std::unique_ptr<TTableItem> TTable::RemoveAttribute(TTableItem* a, TAttributeDelete mode,
                                                    AttributeCategory ghostCategory) {
  LU_ASSERT(MultiDataSet);
  LU_ASSERT(!a->Initializing());
  // Copied, since the UID is needed through all the steps that follow.
  const TUID uid = a->UID();
  LogAttr("DELATTR " + FName + "." + std::string(a->ShortName()) + " (" + uid.ToString() + ")");
  const int32_t Index = IndexOfAttribute(a);
  LU_ASSERT_MSG(Index >= 0, "We want to delete an attribute which is not in the Table....");
  // An item that is not saved with the application leaves no ghost; the request turns into a
  // removal with its descendants.
  if (!a->SaveInApplication() && mode == adLeaveGhost) mode = adRemoveAndDescendents;
  const TReaders readers = mode == adRemoveAndDescendents ? ReadersOf(*MultiDataSet, *a) : TReaders();
  a->DeInitialize("Remove attribute");
  FTemporaryItemExpiry.erase(uid);
  if (mode != adLeaveGhost) {
    AttributeTree.RemoveNode(uid);
    // Dependants go while the item is still in its table and in the UID cache, so it can still be
    // looked up during their removal.
    MultiDataSet->RemoveItemsDependingOn(a, mode);
    if (mode == adRemoveAndDescendents) BreakReferencesTo(uid);
    MultiDataSet->DependencyTracker.DependencyRemoved(uid);
    MultiDataSet->DependencyTracker.RemoveDependant(uid);
    // Sent before the item leaves the cache and the array, while pointers held elsewhere are still
    // good to compare or clear.
    NotifyUIDChanged(uid);
    MultiDataSet->RemoveFromAttributeUIDCache(a);
    // The removal of dependent items may have moved this attribute.
    const int32_t now = PositionFrom(FAttributeArray, a, Index);
    LU_ASSERT_MSG(now >= 0, "The attribute left its table while its dependants were removed.");
    std::unique_ptr<TTableItem> removed = FAttributeArray.Extract(static_cast<size_t>(now));
    // The item is still alive here, held by the pointer about to be returned, and the index drops
    // it by address.
    FNameIndex.Remove(a);
    if (mode == adRemoveAndDescendents) BreakReferencesOfReaders(*MultiDataSet, uid, readers);
    return removed;
  }
  // The ghost needs a place in the attribute tree. Where the item had no node, one is added under
  // the root.
  if (!AttributeTree.FindNode(uid)) {
    TSmallGroupedListItem* node = AttributeTree.AddNode(TUID::CreateUnique());
    node->Type = glAttribute;
    node->Parent.UID = TUID::TreeRootId();
    node->Item.UID = uid;
  }
  // The old item is forgotten under the UID before the ghost takes the same UID over; otherwise
  // both would claim it at once.
  MultiDataSet->DependencyTracker.DependencyRemoved(uid);
  MultiDataSet->DependencyTracker.RemoveDependant(uid);
  NotifyUIDChanged(uid);
  MultiDataSet->RemoveFromAttributeUIDCache(a);
  // Built from the item while that is still whole and in its table.
  auto ghost = std::make_unique<TTableItemGhost>(this, a, ghostCategory);
  ghost->SetUID(uid);
  ghost->SetTable(this);
  TTableItem* g = ghost.get();
  std::unique_ptr<TTableItem> removed = FAttributeArray.Replace(static_cast<size_t>(Index), std::move(ghost));
  FNameIndex.Remove(a);
  // The ghost is already in the array, so it is filed before its name is made unique, which keeps
  // the two sizes equal. Being filed, it starts at 2 and not at a noted number.
  FNameIndex.Add(g);
  MakeUniqueAttributeName(g, g->Name());
  MultiDataSet->AddToAttributeUIDCache(g);
  // Whoever reads the UID can now resolve it again, and gets the ghost.
  MultiDataSet->DependencyTracker.DependencyBecameAvailable(uid);
  return removed;
}

// What refers to a removed attribute points to the broken reference from now on; node-information
// columns of a broken reference show nothing and go.
void TTable::BreakReferencesTo(const TUID& uid) const {
  for (TTable* table : MultiDataSet->GetTables()) {
    for (auto* list : {&table->FViewerAttributesList, &table->FNodeInfoColumns}) {
      for (auto& entry : *list)
        if (entry.first == uid) entry.first = TUID::BrokenReference();
    }
  }
  if (IModelReader* context = ModelReader()) context->DropBrokenNodeInfoColumns();
}

// Takes the item out without touching its dependants and without breaking the references to its
// UID. This suits a caller that keeps the item or puts it elsewhere.
std::unique_ptr<TTableItem> TTable::RemoveAttributeNoGhost(const TUID& uid) {
  LU_ASSERT(MultiDataSet);
  // The last item of the UID.
  int32_t idx = static_cast<int32_t>(FAttributeArray.size()) - 1;
  while (idx >= 0 && FAttributeArray[static_cast<size_t>(idx)]->FUID != uid) --idx;
  LU_ASSERT(idx != -1);
  TTableItem* a = FAttributeArray[static_cast<size_t>(idx)].get();
  a->DeInitialize("Remove attribute (no ghost)");
  FTemporaryItemExpiry.erase(uid);
  MultiDataSet->DependencyTracker.DependencyRemoved(uid);
  MultiDataSet->DependencyTracker.RemoveDependant(uid);
  NotifyUIDChanged(uid);
  MultiDataSet->RemoveFromAttributeUIDCache(a);
  AttributeTree.RemoveNode(uid);
  // The position is looked up again, because de-initializing and notifying may have changed the
  // array.
  const int32_t now = PositionFrom(FAttributeArray, a, idx);
  LU_ASSERT_MSG(now >= 0, "The attribute left its table while it was being removed.");
  std::unique_ptr<TTableItem> removed = FAttributeArray.Extract(static_cast<size_t>(now));
  FNameIndex.Remove(a);
  // The item leaves unbound, so it holds no pointer to a table that may end before it.
  removed->SetTable(nullptr);
  return removed;
}

void TTable::ForgetAttributes() {
  std::set<TUID> uids;
  for (const auto& a : FAttributeArray) {
    MultiDataSet->DependencyTracker.DependencyRemoved(a->FUID);
    MultiDataSet->DependencyTracker.RemoveDependant(a->FUID);
    uids.insert(a->FUID);
  }
  // One notification for the whole batch, sent while the items are alive and still in the UID
  // cache.
  NotifyUIDsChanged(uids);
  for (const auto& a : FAttributeArray) MultiDataSet->RemoveFromAttributeUIDCache(a.get());
}

void TTable::RemoveAllAttributes() {
  // Skipped for an unregistered table, since the tracker and cache entries under these UIDs may
  // belong to the registered table.
  if (IsRegistered()) ForgetAttributes();
  FInitialized = false;
  FInitFailure.clear();
  FDependentTables.clear();
  // Cleared before the array, because the index holds plain pointers to the items that the array
  // is about to destroy.
  FNameIndex.Clear();
  FAttributeArray.clear();
  AttributeTree.Clear();
  FAttributeGroups.Clear();
}

// Exchanges the item at a position for another with the same UID and returns the old one.
// Dependants and tree nodes refer to the UID, so they carry over without being edited.
std::unique_ptr<TTableItem> TTable::ReplaceAttribute(std::unique_ptr<TTableItem> c, int32_t Index,
                                                     bool makeUniqueName) {
  TTableItem* old = AttributeAt(Index);
  LU_ASSERT_REPORT(old->UID() == c->UID(), "FAttributeArray[Index]->UID() == c->UID()", __LINE__,
                   "If the UID's mismatch, the attribute tree references need to be updated as well");
  const TUID uid = old->UID();
  TTableItem* replacement = c.get();
  replacement->SetTable(nullptr);
  // The replacement takes over the availability of the old item, whatever it brought along.
  replacement->FAvailability = old->Availability();
  // The cache is switched first, so a lookup of the UID finds the replacement during the steps
  // that follow.
  if (IsRegistered()) MultiDataSet->AddToAttributeUIDCache(replacement);
  std::unique_ptr<TTableItem> replaced = FAttributeArray.Replace(static_cast<size_t>(Index), std::move(c));
  FNameIndex.Remove(old);
  FNameIndex.Add(replacement);
  replacement->SetTable(this);
  NotifyUIDChanged(uid);
  replaced->DeInitialize("replace attribute");
  if (makeUniqueName) MakeUniqueAttributeName(replacement, UniqueNameBase(*replacement));
  // Sent a second time because de-initializing the old item and renaming the new one come after
  // the first notification, and either may have led to the UID being cached again.
  NotifyUIDChanged(uid);
  return replaced;
}

TTableItem* TTable::ReplaceAttributeAndDelete(std::unique_ptr<TTableItem> c, int32_t index, bool makeUniqueName) {
  TTableItem* replacement = c.get();
  // The returned item is not kept, so the replaced one is destroyed at the end of this statement.
  ReplaceAttribute(std::move(c), index, makeUniqueName);
  return replacement;
}

// Exchanges the UIDs of two items of this table. The items keep their positions in the array,
// while whatever refers to one of the UIDs reaches the other item from then on.
void TTable::SwapUIDs(const TUID& a, const TUID& b, bool updateTree) {
  LU_ASSERT(MultiDataSet);
  const auto attribute = [&](const TUID& uid) {
    TTableItem* item = MultiDataSet->GetAttributeByUID(uid);
    // An item of another table counts as not found, and the swap is refused.
    if (item && item->Table() != this && uid != TUID::BrokenReference()) item = nullptr;
    return lu::assert_not_null(item);
  };
  TTableItem* itemA = attribute(a);
  TTableItem* itemB = attribute(b);
  itemA->DeInitialize("Swap UIDs");
  itemB->DeInitialize("Swap UIDs");
  if (updateTree) {
    // Both nodes are found before either is written; after the first change a search for the other
    // UID could return the wrong node. With the tree updated, each item keeps its place in it;
    // without that, the two trade places.
    TSmallGroupedListItem* nodeA = AttributeTree.FindNode(a);
    TSmallGroupedListItem* nodeB = AttributeTree.FindNode(b);
    if (nodeA) nodeA->Item = {b, ""};
    if (nodeB) nodeB->Item = {a, ""};
  }
  // The cache entries go while the items still carry the old UIDs and come back once the new ones
  // are set.
  MultiDataSet->RemoveFromAttributeUIDCache(itemA);
  MultiDataSet->RemoveFromAttributeUIDCache(itemB);
  itemA->SetTable(nullptr);
  itemB->SetTable(nullptr);
  itemA->SetUID(b);
  itemB->SetUID(a);
  itemA->SetTable(this);
  itemB->SetTable(this);
  MultiDataSet->AddToAttributeUIDCache(itemA);
  MultiDataSet->AddToAttributeUIDCache(itemB);
  NotifyUIDsChanged({a, b});
}

// Gives new UIDs to the items, groups and tree nodes and adds each old and new pair to the map,
// with which the caller can translate references held elsewhere.
void TTable::RenewUIDs(std::unordered_map<TUID, TUID>& map) {
  std::set<TUID> changed;
  for (TTableItem* item : GetAttributes()) {
    const TUID old = item->FUID;
    // A cacheable temporary item has its UID from its settings; a random one would keep equal
    // settings from finding it.
    if (FTemporaryItemExpiry.contains(old)) continue;
    const TUID renewed = TUID::CreateUnique();
    item->DeInitialize("Renew UIDs");
    if (TSmallGroupedListItem* node = AttributeTree.FindNode(old)) node->Item.UID = renewed;
    // Out of the table while the UID changes, as in SwapUIDs: the table's index must not see the old one.
    if (MultiDataSet) MultiDataSet->RemoveFromAttributeUIDCache(item);
    item->SetTable(nullptr);
    item->SetUID(renewed);
    item->SetTable(this);
    if (MultiDataSet) MultiDataSet->AddToAttributeUIDCache(item);
    map[old] = renewed;
    changed.insert(old);
  }
  for (size_t i = 0; i < FAttributeGroups.size(); ++i) {
    TAttributeGroup& group = *FAttributeGroups[i];
    const TUID old = group.FUID;
    const TUID renewed = TUID::CreateUnique();
    // The collection is told of the new UID as well as the group itself, so that lookups by UID
    // and the group's own field agree.
    FAttributeGroups.ChangeUID(old, renewed);
    group.FUID = renewed;
    if (TSmallGroupedListItem* node = AttributeTree.FindNode(old)) node->Item.UID = renewed;
    map[old] = renewed;
  }
  std::vector<TUID> nodes;
  // The ids are gathered first, because renumbering nodes while walking the tree would change what
  // is being walked.
  for (const auto& node : AttributeTree) nodes.push_back(node->NodeId);
  for (const TUID& old : nodes) {
    const TUID renewed = TUID::CreateUnique();
    AttributeTree.ChangeNodeId(old, renewed);
    map[old] = renewed;
  }
  // One notification with the old item UIDs, the ones under which references may still be cached.
  // Groups and nodes are not part of it.
  if (MultiDataSet && !changed.empty()) NotifyUIDsChanged(changed);
}

THash128 TTable::CalcInputHash() {
  std::string bytes;
  for (const TUID& uid : FDependencies) {
    TTableItem* item = MultiDataSet ? MultiDataSet->GetAttributeByUID(uid) : nullptr;
    // An input that is missing or still being computed has no usable output, so the result is the
    // default hash.
    if (!item || item->Initializing()) return THash128();
    const THash128 hash = item->OutputHash();
    // Each input adds the 16 bytes of its output hash, so three inputs give 48 bytes to hash. A
    // change in one input's output changes the result for the table.
    bytes.append(reinterpret_cast<const char*>(&hash.FFirst), sizeof hash.FFirst);
    bytes.append(reinterpret_cast<const char*>(&hash.FSecond), sizeof hash.FSecond);
  }
  return HashBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
}

THash128 TTable::CalcOutputHash() const {
  LU_ASSERT(Initialized());
  // The base version knows nothing of the contents but the record count: 250 records give 250 and
  // 1, an empty table 0 and 1.
  return {static_cast<uint64_t>(DataCount()), 1};
}

THash128 TTable::InputHash() const {
  LU_ASSERT(Initialized());
  return FInputHash;
}

THash128 TTable::CalcSettingsHash() {
  // The text holds what tofromXML writes in hash mode, so a property takes part in the hash only
  // if it is written in that mode.
  const std::string text = JSONStringFromObject(this, lseSaveForHash);
  return HashBytes(text.data(), static_cast<int32_t>(text.size()));
}

bool TTable::HasDependency(const TTableItem* item) const { return item && FDependencies.contains(item->FUID); }

TDependencyCallback TTable::RegisterDependencyCallback() {
  // The callback holds a plain pointer to the table and must not be used after it is gone. Inputs
  // are accepted only during initialization, and one that is read repeatedly is kept once.
  return TDependencyCallback([this](TUID uid) {
    LU_ASSERT(Initializing());
    FDependencies.insert(uid);
  });
}

void TTable::ReportInitError(const std::string& message) {
  // A developer session collects the messages with the table, each text once; otherwise they go to
  // the log.
  if (IsDeveloperSession()) {
    FInitMessages.insert(message);
  } else {
    Log("Error: " + FName + ": " + message);
  }
}

void TTable::Initialize() {
  if (FInitialized) {
    // A failed table also counts as initialized. Later calls raise the stored failure again
    // without repeating the load, until a de-initialization clears it.
    if (!FInitFailure.empty()) throw TableInitializationError(FInitFailure);
    return;
  }
  try {
    InitializeSteps();
  } catch (...) {
    // The table ends marked initialized even when it failed; a check that fails now does not
    // replace the exception on its way out.
    if (!FInitialized) lu::ReportAssertionFailureNoThrow("Initialized()", "");
    throw;
  }
  LU_ASSERT_REPORT(FInitialized, "Initialized()", __LINE__, "");
}

// Tries to reuse an earlier result, then guards against recursion, loads, names, hashes and
// registers. The order matters: names are settled before the settings are hashed for storing, and
// registration comes last because it may still find the run cancelled.
void TTable::InitializeSteps() {
  FInitMessages.clear();
  FInitFailure.clear();
  const IModelReader* contextReader = ModelReader();
  LU_ASSERT_REPORT(contextReader && contextReader->DocumentOpened(), "Application()->Opened", __LINE__,
                   "Initializing table before application is fully opened.");
  const bool hashesApply = UsesStoredHashes();
  // Never equal to a stored hash, so a table without hashes always loads afresh.
  THash128 newSettingsHash = PlaceholderSettingsHash;
  std::string settingsTextBefore;
  if (hashesApply) {
    newSettingsHash = SettingsHashWithReuse();
    // Kept for a comparison at the end: loading must not change any setting that the hash covers,
    // or the stored hash would describe another table.
    settingsTextBefore = JSONStringFromObject(this, lseSaveForHash);
    LU_ASSERT_REPORT(!settingsTextBefore.empty(),
                     "!(DEBUGSTR1 = JSONStringFromObject(this, lseSaveForHash)).empty()", __LINE__, "");
  }
  // SettingsHashWithReuse sets this when an earlier result fits, and then there is nothing left to
  // compute.
  if (FInitialized) return;

  const TTimingsItemGuardPtr timing = Timings().StartItem(FName, tsTable, FUID, TypeName());
  TProfileTiming profile("Initialize table", "Start", ptcInitializeTable, FUID,
                         {{"id", FName},
                          {"name", FDisplayName},
                          {"type", TypeName()},
                          {"internal", TypeName() == "Internal:TVirtualTableJoin" ? "True" : "False"}});
  bool InitError = false;
  FCircularReferenceDetected = false;
  // The table reached itself through its inputs. The inner call marks it and returns normally; the
  // outer call then sees FCircularReferenceDetected and treats the run as failed. The scope is
  // opened further down, so this return leaves the outer call's flag set.
  if (FInitializing) {
    FCircularReferenceDetected = true;
    ReportInitError("Table defined recursively: " + FName + ".");
    FInitialized = true;
    return;
  }
  TFlagScope initializing(FInitializing);
  LogAttr("INI TABLE " + FName);

  TReloadOption option = roNone;
  // With other settings or inputs the old dependencies no longer hold. The table is taken off the
  // lists of the items it read and its own list is emptied, so that loading collects a fresh one.
  if (!(newSettingsHash == FSettingsHash) || !(CalcInputHash() == FInputHash)) {
    for (const TUID& uid : FDependencies) {
      if (TTableItem* item = MultiDataSet->GetAttributeByUIDNoCreate(uid)) item->FDependentTables.erase(FUID);
    }
    FDependencies.clear();
    option = roForce;
  }
  // Every failure of the concrete table, broken invariants included, is reported and kept with the
  // table, so that a developer session can go on with it.
  try {
    DoInitializeTable(option);
  } catch (const std::exception& e) {
    InitError = true;
    // After a cancel request an error is expected and is only logged, not reported as an error of
    // the table.
    if (IsCancelRequested()) {
      Log("Log: Error in canceled table init: " + FName + ": " + e.what());
    } else {
      ReportInitError("Error initializing table '" + FName + "': " + e.what());
    }
  }
  // Set after a failure too, so the load is not repeated on each call. CalcOutputHash, used
  // further down, also demands it.
  FInitialized = true;

  profile.Next("Table initialization - Resolve duplicate names");
  Timings().Lap("Table", "Initialize", "Stop initializing table", FName);
  ResolveDuplicateNames();
  Timings().Lap("Table", "Initialize", "Resolve duplicate names", "");
  profile.Next("Table initialization - Finish initialization");

  // A global table supplies single values, so it must have exactly one record. Breaking this is
  // reported but does not by itself make the initialization fail.
  if (FMayBeGlobal && DataCount() != 1) {
    ReportInitError("Global table DataCount != 1: " + FName + ": " + std::to_string(DataCount()) + ".");
  }
  FOutputHash = CalcOutputHash();
  if (hashesApply) {
    FSettingsHash = newSettingsHash;
    FSettingsText = JSONStringFromObject(this, lseSaveForHash);
    // A failed initialization keeps no input hash: what it left is never taken again instead of computing.
    const bool failed = InitError || FCircularReferenceDetected || CancelledInitializing;
    FInputHash = failed ? THash128() : CalcInputHash();
    LU_ASSERT_REPORT(!HashIsEmpty(FInputHash) || InitError || FCircularReferenceDetected || CancelledInitializing,
                     "!FInputHash.empty() || InitError || FCircularReferenceDetected || CancelledInitializing",
                     __LINE__, "");
    const std::string settingsTextAfter = JSONStringFromObject(this, lseSaveForHash);
    LU_ASSERT_REPORT(!settingsTextAfter.empty(),
                     "!(DEBUGSTR2 = JSONStringFromObject(this, lseSaveForHash)).empty()", __LINE__, "");
    LU_ASSERT_REPORT(settingsTextBefore == settingsTextAfter, "DEBUGSTR1 == DEBUGSTR2", __LINE__, "");
    LU_ASSERT(CalcSettingsHash() == FSettingsHash);
  }

  CompleteInitialization();
  LogAttr("DONE INI TABLE " + FName + " recordcount:" + std::to_string(DataCount()));
  // The selections refer to records by position, so after a load they are set up anew for the
  // present records.
  FSelectedRecords.ResetToTable();
  FHiddenRecords.ResetToTable();
  // Tested after CompleteInitialization, which may have noticed a cancel request. A developer
  // session carries on with what was loaded and its messages; other callers get the exception.
  if ((InitError || FCircularReferenceDetected || CancelledInitializing) && !IsDeveloperSession()) {
    FInitFailure = "Failed to initialize table: " + FName;
    throw TableInitializationError(FInitFailure);
  }
  profile.End();
}

THash128 TTable::SettingsHashWithReuse() {
  const THash128 settingsHash = CalcSettingsHash();
  // Only join tables look for an earlier result. The flag keeps a check that is already running
  // from starting another one when it comes back to the same table.
  if (JoinTableOrNull() == nullptr || FJoinCheckActive) return settingsHash;
  TFlagScope checking(FJoinCheckActive);
  // Copied because loading a stored state replaces both fields, and TryReuse must know which state
  // the selections were made on.
  const THash128 inputBefore = FInputHash;
  const THash128 settingsBefore = FSettingsHash;
  // The state in memory is tried first, as it costs no load.
  if (HasAllHashes() && TryReuse(settingsHash, inputBefore, settingsBefore)) return settingsHash;
  // What memory holds does not fit: the data cache may hold a state that does.
  ClearInitializationState();
  ModelReader()->LoadStoredTableState(*this);
  if (HasAllHashes() && TryReuse(settingsHash, inputBefore, settingsBefore)) return settingsHash;
  LU_ASSERT_REPORT(!FInitialized, "!FInitialized", __LINE__, "");
  return settingsHash;
}

bool TTable::TryReuse(const THash128& settingsHash, const THash128& inputBefore, const THash128& settingsBefore) {
  // Settings are compared first, since the input hash asks every input for its output.
  if (!(settingsHash == FSettingsHash)) return false;
  if (!(CalcInputHash() == FInputHash)) {
    FInitialized = false;
    return false;
  }
  // Set before the completion steps, which treat the table as finished.
  FInitialized = true;
  LogAttr("REU TABLE " + FName);
  CompleteInitialization();
  // The selections stay with the state they were made on. Bits set on another state (a stored state
  // taken after the inputs went back) would select other records of this one (a plainly wrong result),
  // so then they start empty.
  const bool sameState = inputBefore == FInputHash && settingsBefore == FSettingsHash;
  if (!sameState || FSelectedRecords.Size() != DataCount()) FSelectedRecords.ResetToTable();
  if (!sameState || FHiddenRecords.Size() != DataCount()) FHiddenRecords.ResetToTable();
  CompleteReuse();
  return true;
}

bool TTable::HasAllHashes() const {
  // A failed run stores a default input hash, so its result does not pass this test.
  return !HashIsEmpty(FInputHash) && !HashIsEmpty(FOutputHash) && !HashIsEmpty(FSettingsHash);
}

// Registers the table with every item it read, so that a change of one of them de-initializes it.
void TTable::CompleteInitialization() {
  // The empty UID names no item, and the lookup in the loop would fail on it.
  FDependencies.erase(TUID());
  for (const TUID& uid : FDependencies) {
    TTableItem* A = lu::assert_not_null(MultiDataSet->GetAttributeByUID(uid));
    // The value is not needed here; the item is asked for it before the check that it is at least
    // partially initialized.
    A->OutputHash();
    LU_ASSERT_MSG(A->PartiallyInitialized(),
                  "The table depends on the table item, so we want to make sure the table item can (actively) be "
                  "de-initialized (so that it, in turn, can de-initialize the table).");
    A->FDependentTables.emplace(FUID, std::string());
  }
  // Stays set until DeInitialize clears it.
  if (IsCancelRequested()) CancelledInitializing = true;
}

void TTable::ResolveDuplicateNames() {
  std::set<std::string> seen;
  for (const auto& a : FAttributeArray) {
    if (a->Availability() == aaHidden) continue;
    // The first holder keeps its name. With two items named "Price2", the second loses its digits,
    // finds "Price2" taken and becomes "Price3".
    if (seen.contains(a->Name())) {
      std::string base(a->ShortName());
      if (base.empty()) base = "A";
      while (!base.empty() && base.back() >= '0' && base.back() <= '9') base.pop_back();
      int64_t counter = 2;
      while (seen.contains(base + std::to_string(counter))) ++counter;
      a->SetName(base + std::to_string(counter));
    }
    // Read again from the item, because SetName may have changed the text it was given.
    seen.insert(a->Name());
  }
  MarkDuplicateNames();
}

void TTable::DeInitialize(TDeinitOption option, const std::string& reason) {
  if (!AcceptDeInitialize(option)) return;
  // Done even when the table is not initialized. With doAttributes the hash stays, so an unchanged
  // table can later be taken again without loading.
  if (option != doAttributes) FSettingsHash = THash128();
  // A cancelled run goes on from here even when the table is not marked initialized, since what it
  // left still has to be cleared.
  if (!FInitialized && !CancelledInitializing) return;
  LogAttr("DEI TABLE " + FName + " reason: " + reason);
  for (size_t i = 0; i < FAttributeArray.size(); ++i) FAttributeArray[i]->DeInitialize("deinit all in this table");
  // Cleared before the dependent tables are visited, so tables that depend on each other stop at
  // the test above when the call comes back.
  FInitialized = false;
  FInitFailure.clear();
  if (CancelledInitializing) {
    // A cancelled load may be incomplete, so its hashes are dropped and it cannot be taken for a
    // finished result.
    FInputHash = FOutputHash = FSettingsHash = THash128();
    FSettingsText.clear();
    CancelledInitializing = false;
  }
  if (!MultiDataSet) return;
  // Copied, because a dependent table may change this list while it is being de-initialized.
  const std::vector<TDependentTable> dependents = FDependentTables;
  for (const TDependentTable& entry : dependents) {
    if (TTable* table = MultiDataSet->GetTableByUID(entry.Table)) {
      table->DeInitialize(doAttributes, "Because " + FName + " deinitialized");
    }
  }
}

void TTable::ClearInitializationState() {
  // Unlike a plain de-initialization, this drops the hashes first, so the state in memory cannot
  // be reused.
  FInputHash = FOutputHash = FSettingsHash = THash128();
  FSettingsText.clear();
  if (FInitialized) DeInitialize(doAttributes, "Clear Initialization State");
}

std::string JSONStringFromObject(TTable* table, TLoadSaveEnum mode) {
  TBXMLDocument document;
  const TBXMLNodePtr root = document.DocumentElementByName("root");
  TLoadSaveContext context;
  TLoadSave ls = WriteVersionInfo(document, mode);
  ls.SetContext(&context);
  // The same routine serves saving, loading and hashing; the mode decides what it writes.
  table->tofromXML(ls, root);
  TStringStream stream;
  WriteBXMLJSON(stream, root);
  return stream.Data();
}

std::string TableItemToJsonText(TTableItem& item, TLoadSaveEnum mode) {
  TBXMLDocument document;
  const TBXMLNodePtr root = document.DocumentElementByName("root");
  item.tofromXML(WriteVersionInfo(document, mode), root);
  TStringStream stream;
  WriteBXMLJSON(stream, root);
  return stream.TakeData();
}

std::unique_ptr<TTableItem> CreateTableItemByTypeName(const std::string& typeName, TTable* table) {
  return TTableItem::CreateByStoredTypeName(typeName, table);
}

// The counterpart of TableItemToJsonText: the "$type" entry picks the class, then the item reads
// its own settings from the same node. The item is returned to the caller and not added to the
// table.
std::unique_ptr<TTableItem> TableItemFromXMLString(const std::string& text, TTable* table, TLoadSaveEnum mode) {
  rapidjson::Document json;
  ParseJson(json, text, JsonExpectObject, false);
  const TBXMLNodePtr root = MakeBXMLNode("root");
  JSONToBXML(json, root);
  const TBXMLNodePtr type = root->FindChild("$type");
  // Without a type name no class can be chosen, so the text is refused.
  if (!type) throw lu::exception("Xml invalid");
  std::unique_ptr<TTableItem> item = CreateTableItemByTypeName(type->Value(), table);
  // The text is read as one of the current application version.
  item->tofromXML(TLoadSave(mode, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), root);
  return item;
}

TTableJoin& TTable::AsTableJoin(const std::string& message) {
  // For callers that need a join table; others get an exception with the message the caller
  // supplied.
  TTableJoin* join = JoinTableOrNull();
  if (!join) throw lu::exception(message);
  return *join;
}

TTableItemMetric* TTable::DefaultCountRecordsMetric() {
  // A zero-width space: a display name that is not empty and shows as blank.
  const IModelSettings* contextSettings = lu::assert_not_null(ModelSettings());
  return AddTemporaryMetric(*this, "count(records)", taDefaultCountRecordsMetric, "LU_DefaultCountRecordsMetric",
                            "\xE2\x80\x8B", contextSettings->ApplicationDisplaySettings());
}

}  // namespace DudizezAzevoz
