/*
 * Owns the tables and groups of one data set together with their tree, and finds attributes by UID
 * or by name. UID lookups go through AttributeUIDCache, a map of non-owning pointers that has to
 * follow each change of the tables' lists; RebuildAttributeUIDCache checks it against them. A
 * table joins through AddTableWithoutNode and leaves through RemoveTable, which de-initializes it
 * and makes it forget its attributes before giving it up. Name lookups scan the tables, and those
 * for old names fall back from a close match to looser ones.
 */
#include "tables/UMultiDataSet.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UTextHelpers.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "model/UActionItem.h"
#include "model/UModelReader.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemGhost.h"
#include "text/UStringRoutines.h"

#include <algorithm>

namespace DudizezAzevoz {

namespace {

// The attribute of the table that stands for an item of another table: the table's visible attribute
// of the item's name, else the last attribute that resolves to it (or to the attribute found before),
// else the item itself.
TTableItem* StandInOf(const TTable& table, TTableItem* item) {
  // A visible attribute of that name wins even if it does not resolve to the item.
  if (!item->Name().empty())
    if (TTableItem* named = table.FindAttribute(afUser, item->Name(), loSearchCurrentTableOnly)) return named;
  TTableItem* result = item;
  for (TTableItem* a : table.GetAttributes())
    if (a->ResolveForTable(0, nullptr) == result) result = a;
  return result;
}

std::string WithoutUnionMarkers(std::string name) {
  // The search resumes where the marker was cut out, not behind it, so adjoining markers go as
  // well: "?U.?U.City" becomes "City".
  for (auto at = name.find("?U."); at != std::string::npos; at = name.find("?U.", at)) name.erase(at, 3);
  return name;
}

}  // namespace

TMultiDataSet::TMultiDataSet() : TMultiDataSet(nullptr, nullptr, nullptr, nullptr, nullptr) {}

TMultiDataSet::TMultiDataSet(TApplication* application, IModelReader* reader, IModelEditor* editor,
                             IModelSession* session, IModelSettings* settings)
    : EmptyTable(std::make_unique<TTableGlobal>()),
      DependencyTracker(this),
      FApplication(application),
      FReader(reader),
      FEditor(editor),
      FSession(session),
      FSettings(settings) {
  // Application and reader come together or not at all, so later code can test FReader alone.
  LU_ASSERT((application == nullptr) == (reader == nullptr));
  // EmptyTable points to this data set without being in Tables, so loops over the tables do not
  // meet it.
  EmptyTable->MultiDataSet = this;
  EmptyTable->FUID = TUID(0, 2);
}

TMultiDataSet::~TMultiDataSet() {
  // A destructor cannot pass the failure on (throwing from it would end the process): it is logged and
  // the destruction goes on.
  try {
    Clear();
  } catch (const std::exception& e) {
    Log(std::string("Error: Data set not cleared: ") + e.what());
  }
  if (!EmptyTable->empty()) lu::ReportAssertionFailureNoThrow("EmptyTable->empty()", "");
  EmptyTable->MultiDataSet = nullptr;
}

TTable* TMultiDataSet::GetTableByName(const std::string& name) const {
  for (const auto& table : Tables)
    if (SameText(table->Name(), name)) return table.get();
  return nullptr;
}

// Group names must match exactly, whereas table names are compared with SameText.
TTableGroup* TMultiDataSet::GetTableGroupByName(const std::string& name) const {
  for (const auto& group : TableGroups)
    if (group->Name == name) return group.get();
  return nullptr;
}

// A snapshot of plain pointers: a loop over it stays valid while Tables itself changes, but a
// pointer to a table destroyed meanwhile does not.
std::vector<TTable*> TMultiDataSet::GetTables() const {
  std::vector<TTable*> tables;
  tables.reserve(Tables.size());
  for (const auto& table : Tables) tables.push_back(table.get());
  return tables;
}

TTable* TMultiDataSet::GetGlobalTable() {
  // A pass that finds no global table adds one, and the next pass returns it.
  for (;;) {
    // The class decides, not the global flag: a join table flagged global does not count.
    for (const auto& table : Tables)
      if (dynamic_cast<TTableGlobal*>(table.get())) return table.get();
    auto global = std::make_unique<TTableGlobal>();
    global->FUID = TUID::CreateUnique();
    // AddTable makes the name unique, so the table may get a numbered one if "Globals" is taken.
    global->SetName("Globals");
    AddTable(std::move(global), TUID::TreeRootId(), 0);
  }
}

// The first table whose class is not TTableGlobal, or null when there is none; a join table
// flagged global does count here.
TTable* TMultiDataSet::DefaultTable() const {
  for (const auto& table : Tables)
    if (!dynamic_cast<TTableGlobal*>(table.get())) return table.get();
  return nullptr;
}

std::vector<TCachedTableItemReferenceInvalidator> TMultiDataSet::GetCachedTableItemReferences() {
  std::vector<TCachedTableItemReferenceInvalidator> references;
  for (const auto& table : Tables) {
    for (const auto& item : table->FAttributeArray) {
      std::vector<TCachedTableItemReferenceInvalidator> own = item->GetCachedTableItemReferences();
      references.insert(references.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    }
  }
  // FocusControl is a cached pointer of the data set itself, so it is listed along with those of
  // the items.
  references.emplace_back(&FocusControl);
  return references;
}

// Clears the pointers to the given items in three places: the application's system items, the
// pointers filed in CachedReferences, and FocusControl.
void TMultiDataSet::InvalidateCachedReferences(const std::set<TUID>& uids) {
  if (uids.empty()) return;
  // The application's own system items first, as its reset orders them; they are asked here
  // directly because the application may be destroying this data set.
  if (FReader) {
    for (const TCachedTableItemReferenceInvalidator& reference : FReader->GetCachedTableItemReferences())
      if (uids.contains(reference.UID)) reference.Invalidate();
  }
  // The items' pointers are filed by UID: only those to the items in question are touched.
  for (const TUID& uid : uids) CachedReferences.Reset(uid);
  // This reads the focused item's UID, so the call has to come before that item is destroyed.
  if (FocusControl && uids.contains(FocusControl->UID())) FocusControl = nullptr;
}

// Tables must not be empty, as size() - 1 would wrap around. The table that RemoveTable returns is
// dropped here and so destroyed.
void TMultiDataSet::RemoveLastTable() { RemoveTable(Tables[Tables.size() - 1], false); }

std::unique_ptr<TTable> TMultiDataSet::RemoveTable(TTable* table, bool keepNode) {
  // The node goes before the table is looked for, so a table that is not in Tables still loses its
  // node while the caller gets null.
  if (!keepNode) TableTree.RemoveNode(table->UID());
  const auto found = std::find_if(Tables.begin(), Tables.end(), [&](const auto& t) { return t.get() == table; });
  if (found == Tables.end()) return nullptr;
  // Both steps run while the table is still in Tables and still points to this data set; after the
  // Extract below neither holds.
  table->DeInitialize(doAttributes, "Remove Table");
  table->ForgetAttributes();
  std::unique_ptr<TTable> removed = Tables.Extract(table->UID());
  removed->MultiDataSet = nullptr;
  // The set of tables has changed, so the next RebuildAttributeUIDCache has to look at the cache
  // again.
  NoteAttributeListChange();
  return removed;
}

// The tree node stays and, as both tables have the same UID, then stands for the replacement. The
// old table must leave first: AddTableWithoutNode asserts that the UID is not in use, and the
// removal also frees the name, so the replacement need not be numbered because of it. The caller
// receives the old table.
std::unique_ptr<TTable> TMultiDataSet::ReplaceTable(TTable* target, std::unique_ptr<TTable> replacement) {
  LU_ASSERT_REPORT(target->UID() == replacement->UID(), "target->UID() == replacement->UID()", __LINE__, "");
  LU_ASSERT_MSG(target->MultiDataSet == this, "target table must be in this multi-data set");
  LU_ASSERT_MSG(replacement->MultiDataSet == nullptr, "replacement table must not be in any multi-data set");
  std::unique_ptr<TTable> removed = RemoveTable(target, true);
  AddTableWithoutNode(std::move(replacement), true);
  return removed;
}

void TMultiDataSet::Clear() {
  while (!Tables.empty()) RemoveLastTable();
  while (!TableGroups.empty()) TableGroups.Remove(TableGroups[TableGroups.size() - 1]->UID());
  // The removals must have emptied the cache by now; an entry left over would point to an item
  // destroyed with its table.
  LU_ASSERT(AttributeUIDCache.empty());
  AttributeUIDCache.clear();
  TableTree.Clear();
}

void TMultiDataSet::DeInitializeAllTables() {
  for (TTable* table : GetTables()) table->DeInitialize(doAttributes, "DeInitialize All Tables");
}

void TMultiDataSet::ExpireTemporaryItems() {
  for (TTable* table : GetTables()) table->ExpireCacheableTemporaryTableItems();
}

// The checks come before the first change, so a failed one leaves Tables as it was; the table,
// taken by value, is destroyed in that case. An empty name is filled in before a unique one is
// sought.
TTable* TMultiDataSet::AddTableWithoutNode(std::unique_ptr<TTable> table, bool makeUniqueName) {
  LU_ASSERT(!GetTableByUID(table->UID()));
  LU_ASSERT(!table->UID().empty());
  LU_ASSERT_MSG(table->MultiDataSet == nullptr, "new table must not be in any multi-data set previously");
  for (const TTableItem* item : table->GetAttributes()) {
    LU_ASSERT_MSG(!item->PartiallyInitialized(),
                  "items in a table that is not in a multi dataset cannot be initialized");
  }
  if (table->Name().empty()) table->SetName("New_table");
  table->MultiDataSet = this;
  // Pointers cached outside this data set (or in another one) are reset by this one's removals from now on.
  for (TTableItem* item : table->GetAttributes()) {
    for (const TCachedTableItemReferenceInvalidator& reference : item->GetCachedTableItemReferences())
      if (reference.Link) reference.Link->FileIn(&CachedReferences);
  }
  // The free name is sought before the table joins Tables, or the table would collide with its own
  // name.
  if (makeUniqueName) table->FName = UniqueTableName(table->FName);
  table->AnnounceAttributes();
  NoteAttributeListChange();
  return Tables.Add(std::move(table));
}

// Makes the tree node first and the table second, and takes the node back if either step fails. A
// target that cannot be used becomes an AbandonChangesError, while a failed assertion from adding
// the table passes on unchanged.
TTable* TMultiDataSet::AddTable(std::unique_ptr<TTable> table, const TUID& OnNodeId, int32_t dragMode) {
  LU_ASSERT(!OnNodeId.empty());
  const TUID nodeId = TUID::CreateUnique();
  TSmallGroupedListItem* node = TableTree.AddNode(nodeId);
  try {
    node->Item.UID = table->UID();
    node->Type = glTable;
    node->Parent.UID = TUID::TreeRootId();
    // Drag mode 1 puts the node behind the target as its sibling; other values put it under the
    // target. With the root as target the node stays last, under the root.
    TableTree.DragNode(nodeId, OnNodeId, dragMode == 1 ? "DragAfter" : "DragOver");
  } catch (const lu::exception& e) {
    TableTree.Remove(nodeId);
    throw lu::AbandonChangesError(std::string("Add Table: ") + e.what());
  }
  try {
    return AddTableWithoutNode(std::move(table), true);
  } catch (const lu::AssertionFailure&) {
    TableTree.Remove(nodeId);
    throw;
  }
}

std::string TMultiDataSet::UniqueTableName(const std::string& name) const {
  const std::string valid = MakeValidIdentifier(Trim(name), false, false, false);
  // A candidate counts as taken when GetTableByName finds it, so names are unique by the same
  // comparison that later looks them up.
  return FirstFreeNumberedName(valid, [&](const std::string& candidate) { return GetTableByName(candidate) != nullptr; });
}

void TMultiDataSet::RemoveItemsDependingOn(TTableItem* item, TAttributeDelete mode) {
  const TUID uid = item->UID();
  for (TTable* table : GetTables()) {
    // The item's table is asked for again with each table, so the item has to live through the
    // whole loop.
    if (!table->UsesTable(item->Table())) continue;
    std::vector<TTableItem*> dependants;
    for (TTableItem* a : table->GetAttributes())
      if (a->OnItemRemoved(uid)) dependants.push_back(a);
    // The dependants are gathered first and removed afterwards, so that the table's list does not
    // change while it is walked.
    for (TTableItem* a : dependants) table->RemoveAttribute(a, mode, catUnknown);
  }
}

// Tries the cache, then makes the broken-reference ghost if that is the UID asked for, and last
// lets the reader restore a temporary item. The call can therefore add items, and even a global
// table, to the data set; GetAttributeByUIDNoCreate is the lookup without such effects.
TTableItem* TMultiDataSet::GetAttributeByUID(const TUID& uid) {
  if (uid.empty() || uid == TUID::UnconvertedOldId()) return nullptr;
  const auto it = AttributeUIDCache.find(uid);
  if (it != AttributeUIDCache.end() && it->second) {
    TTableItem* ret1 = it->second;
    LU_ASSERT(!ret1 || ret1->UID() == uid);
    return ret1;
  }
  // Reached only while the cache has no item for this UID, so the ghost is made on demand. It
  // lives in the global table, which GetGlobalTable creates if needed.
  if (uid == TUID::BrokenReference()) {
    TTable* global = GetGlobalTable();
    auto ghost = std::make_unique<TTableItemGhost>(global, nullptr, catUnknown);
    ghost->SetName("internal_BrokenReferenceAttribute");
    ghost->SetDisplayName("#REFERROR");
    ghost->SetUID(TUID::BrokenReference());
    ghost->TempAttributeFor = taBrokenReferenceAttribute;
    TTableItem* added = global->AddAttribute(std::move(ghost), false, false);
    added->SetTable(global);
    return added;
  }
  // A cacheable temporary item that this data set does not hold (yet) may be described in the cache.
  return FReader ? FReader->RestoreTemporaryItem(uid) : nullptr;
}

// Looks in the cache alone: an item that GetAttributeByUID would first have to make or restore
// gives null here.
TTableItem* TMultiDataSet::GetAttributeByUIDNoCreate(const TUID& uid) const {
  if (uid.empty() || uid == TUID::UnconvertedOldId()) return nullptr;
  const auto iter = AttributeUIDCache.find(uid);
  if (iter == AttributeUIDCache.end()) return nullptr;
  // An item whose UID changed without its cache entry being moved fails here.
  LU_ASSERT(iter->second->UID() == uid);
  return iter->second;
}

TTableItemAction* TMultiDataSet::GetActionByUID(const TUID& uid) const {
  TTableItem* item = GetAttributeByUIDNoCreate(uid);
  return item != nullptr ? item->AsAction() : nullptr;
}

ActionUnavailableError::ActionUnavailableError(const std::string& user, const convert_action_error& cause)
    : lu::exception("Unable to run the action of " + user + ": " + cause.what()) {}

// An unknown UID is no error and gives null. Only a failed conversion is turned into an
// ActionUnavailableError, which names the user passed in; other exceptions pass through.
TTableItemAction* TMultiDataSet::GetActionByUIDFor(const TUID& uid, const std::string& user) const {
  try {
    return GetActionByUID(uid);
  } catch (const convert_action_error& e) {
    throw ActionUnavailableError(user, e);
  }
}

IActionItem* TMultiDataSet::GetActionItemByUID(const TUID& uid) const {
  TTableItem* item = GetAttributeByUIDNoCreate(uid);
  // Resolving first lets an attribute that stands for an action be found as well. The cast gives
  // null both for a missing item and for one that is not an action.
  TTableItem* resolved = item != nullptr ? item->ResolveForTable(boResolveSwitchAttributes, nullptr) : nullptr;
  return dynamic_cast<IActionItem*>(resolved);
}

// A told change counts as well: a wrong entry shows at the next check, not only a missing one.
void TMultiDataSet::AddToAttributeUIDCache(TTableItem* item) {
  // An entry the UID already has is silently replaced, whereas a rebuild asserts that no UID
  // occurs twice.
  AttributeUIDCache[item->UID()] = item;
  NoteAttributeListChange();
}

void TMultiDataSet::RemoveFromAttributeUIDCache(TTableItem* item) {
  // The entry goes by UID, whichever item it points to. An item giving way to another of the same
  // UID must therefore be removed before the newcomer is added, or the newcomer's entry is lost.
  AttributeUIDCache.erase(item->FUID);
  NoteAttributeListChange();
}

// An old entry may name an item that is gone already: it is named by its UID, never touched.
bool TMultiDataSet::AttributeUIDCacheIsCurrent() const {
  size_t count = 0;
  for (const auto& table : Tables) {
    for (int32_t i = 0, n = table->AttributeCount(); i < n; ++i) {
      const TTableItem* a = table->AttributeAt(i);
      const auto found = AttributeUIDCache.find(a->UID());
      if (found == AttributeUIDCache.end() || found->second != a) return false;
      ++count;
    }
  }
  // Each attribute was found under its UID, so a different size can only mean surplus entries: 3
  // attributes matched against 4 entries leave one that no table holds.
  return count == AttributeUIDCache.size();
}

// With compare, the cache is made again only if the check finds it wrong, and the differences are
// logged. Without it, the cache is made again unconditionally and nothing is compared.
void TMultiDataSet::RebuildAttributeUIDCache(bool compare) {
  // Every request ends here, and the cache is nearly always right: checking it costs a lookup per
  // attribute, making it again an allocation per attribute. With no list changed since the last
  // check, there is nothing to check.
  const uint64_t generation = AttributeListGeneration();
  if (compare && generation == FCheckedAttributeGeneration) return;
  // The value read before the check is kept, so a change counted during the check leads to another
  // one next time. The counter is shared by the whole process, so changes in another data set
  // cause a check here too.
  FCheckedAttributeGeneration = generation;
  if (compare && AttributeUIDCacheIsCurrent()) return;
  std::unordered_map<TUID, TTableItem*> old;
  old.swap(AttributeUIDCache);
  for (const auto& table : Tables) {
    for (TTableItem* a : table->GetAttributes()) {
      LU_ASSERT_MSG(!AttributeUIDCache.contains(a->UID()), "duplicate attribute in cache");
      AttributeUIDCache.emplace(a->UID(), a);
    }
  }
  if (!compare) return;
  bool same = old.size() == AttributeUIDCache.size();
  for (auto it = old.begin(); same && it != old.end(); ++it) {
    const auto found = AttributeUIDCache.find(it->first);
    same = found != AttributeUIDCache.end() && found->second == it->second;
  }
  if (same) return;
  // An entry whose UID is in both maps but with different items gets this general message only;
  // the loops below name UIDs found on one side.
  Log("Error: Attribute uid cache was invalid.");
  for (const auto& entry : old) {
    if (!AttributeUIDCache.contains(entry.first)) Log("Error: InOldNotInNew: " + entry.first.ToString() + ".");
  }
  // These entries were just read from the tables, so their items exist and can be asked for their
  // names.
  for (const auto& entry : AttributeUIDCache) {
    if (!old.contains(entry.first)) Log("Error: InNewNotInOld: " + entry.second->Name() + ".");
  }
}

TTableItem* TMultiDataSet::FindAttribute(TAttributeFind find, std::string_view name) const {
  if (find == afUser && name.find('.') != std::string_view::npos) {
    TTableItem* found = FindAttributeByFullName(afUser, name);
    // A user name with a dot names its table, yet counts here only if the attribute found is in a
    // global table.
    return found && found->Table()->IsGlobal() ? found : nullptr;
  }
  TTableItem* hit = nullptr;
  for (const auto& table : Tables) {
    if (!table->IsGlobal()) continue;
    TTableItem* a = table->FindAttribute(find, std::string(name), loSearchCurrentTableOnly);
    if (!a) continue;
    // A name found in two global tables is ambiguous and gives null, not the first hit.
    if (hit) return nullptr;
    hit = a;
  }
  return hit;
}

TTableItem* TMultiDataSet::FindAttributeByFullName(TAttributeFind find, std::string_view name) const {
  LU_ASSERT_REPORT(find == afFull || find == afUser, "Type & (afFull | afUser)", __LINE__, "");
  // The name splits at its first dot: "Sales.Region.Name" looks in table "Sales" for
  // "Region.Name".
  const auto dot = name.find('.');
  if (dot != std::string_view::npos) {
    const TTable* table = GetTableByName(std::string(name.substr(0, dot)));
    if (!table) return nullptr;
    return table->FindAttribute(find == afFull ? afPath : afUser, std::string(name.substr(dot + 1)),
                                loSearchCurrentTableOnly);
  }
  // The two methods call each other without looping: this call is made only for names without a
  // dot, the one in FindAttribute only for names with one.
  if (find == afUser) return FindAttribute(afUser, name);
  // A full name must have a table part, so afFull without a dot is reported as a failed assertion.
  LU_ASSERT_REPORT(false, "false", __LINE__, "");
  return nullptr;
}

TTableItem* TMultiDataSet::FindAttributeByOldName(const std::string& name) const {
  TTableItem* candidate = nullptr;
  const auto dot = name.find('.');
  if (dot != std::string::npos) {
    candidate = FindAttributeByFullName(afFull, name);
    if (!candidate) {
      if (const TTable* table = GetTableByName(name.substr(0, dot))) {
        const std::string rest = name.substr(dot + 1);
        // Markers are taken out of the attribute's name only, so "T.City" finds "?U.City" in table
        // T. The loop does not stop at a hit: of several matches the last one wins.
        for (TTableItem* a : table->GetAttributes())
          if (SameText(WithoutUnionMarkers(a->Name()), rest)) candidate = a;
      }
    }
  }
  TTableItem* byPath = FindAttribute(afPath, name);
  // The path search among the global tables counts only when the table part led to nothing.
  return candidate ? candidate : byPath;
}

TTableItem* TMultiDataSet::FindTableItemByName(const std::string& name) const { return FindAttributeByOldName(name); }

TTableItem* TMultiDataSet::FindControlByOldName(const std::string& name, TTable* table) const {
  // A name that is not already a valid identifier gives null without any search.
  if (MakeValidIdentifier(name, false, false, true) != name) return nullptr;
  TTableItem* result = nullptr;
  if (table && !name.empty()) {
    // The table's own attribute comes before a global one of the same name, which is asked for
    // only if the table has none.
    const int32_t index = table->IndexOfAttributeName(afUser, name);
    TTableItem* found = index >= 0 ? table->AttributeAt(index) : FindAttribute(afUser, name);
    // A hidden attribute of the table counts as not found, which leaves the name to the search
    // over all tables below.
    if (found && index >= 0 && found->Availability() == aaHidden) found = nullptr;
    // A join item of the table stands for the control of another table.
    TTableItem* resolved = found ? found->ResolveForTable(0, nullptr) : nullptr;
    if (resolved && resolved->AsControl()) result = resolved;
  }
  // Second try, by short name and over all tables. Two controls of that name cannot be told apart,
  // so the second one throws.
  if (!result) {
    for (const auto& t : Tables) {
      for (TTableItem* a : t->GetAttributes()) {
        if (!a->AsControl() || !SameText(a->ShortName(), name)) continue;
        if (result) throw lu::exception("Duplicate filter name in old application: " + name);
        result = a;
      }
    }
    if (!table || !result) return result;
  }
  // A global control is returned as it is; one from another table is exchanged for the attribute
  // that stands for it in the given table.
  if (result->Table() && result->Table()->IsGlobal()) return result;
  return StandInOf(*table, result);
}

TTableItem* TMultiDataSet::FindActionByName(const std::string& name, TTable* table) const {
  const std::string valid = MakeValidIdentifier(name, false, false, true);
  TTableItem* exact = nullptr;
  TTableItem* fallback = nullptr;
  for (const auto& candidates : Tables) {
    for (TTableItem* item : candidates->GetAttributes()) {
      // Only actions themselves: a ghost left for a removed action keeps its category, and join items only
      // show an action of another table (asking them for it would copy it).
      if (dynamic_cast<const IActionItem*>(item) == nullptr) continue;
      // The prefixed name has priority: for "Print", an action "Action_Print" wins over one called
      // "Print", in whichever order they come. A second prefixed match fails the assertion, while
      // of several plain matches the last one is kept.
      if (SameText(item->ShortName(), "Action_" + valid)) {
        LU_ASSERT_REPORT(!exact, "!res", __LINE__, "");
        exact = item;
      } else if (SameText(item->ShortName(), valid)) {
        fallback = item;
      }
    }
  }
  TTableItem* result = exact ? exact : fallback;
  if (result && table && !(result->Table() && result->Table()->IsGlobal())) return StandInOf(*table, result);
  return result;
}

}  // namespace DudizezAzevoz
