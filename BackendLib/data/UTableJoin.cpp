/*
 * Keeps the definition of a join table and answers questions about it: which tables its leaves
 * read, by which chains it reaches a table through nested joins, and how many records it has. The
 * flattened lookup tree is the state shared by most of this; path settings and record maps refer
 * to it by path UID, not by position. Loading reads the join text, the tree and the path settings
 * in that order, then de-initializes the table, and asking for the record count initializes it
 * again. Temporary node tables use such a tree to tell which side of a node an attribute comes
 * from.
 */
#include "data/UTableJoin.h"

#include "UAssert.h"
#include "lu/on_leave.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"

#include <algorithm>
#include <utility>

namespace DudizezAzevoz {

void TJoinTableInfo::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromUIDOrNull(node, PathId, "PathId");
  ToFrom.tofromBool(node, AutoHideAttrs, "AutoHideAttrs", false);
}

// One pass over the map settles all three flags. For the map 0, 1, 1 and a table of 3 records, no
// element is negative, so MapsAllRecords is true; element 2 is 1, so the identity fails; only
// records 0 and 1 are reached, 2 of 3, so ReverseMapsAllRecords is false. An empty map over an
// empty table sets all three.
void TJoinPathOriginal::UpdateFlags(int32_t tableRecordCount) {
  const uint64_t count = Map.size();
  const int32_t* values = Map.data();
  bool identity = tableRecordCount >= 0 && count == static_cast<uint64_t>(tableRecordCount);
  bool allMapped = true;
  std::vector<bool> reached(tableRecordCount > 0 ? static_cast<size_t>(tableRecordCount) : 0, false);
  size_t reachedCount = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const int32_t value = values[i];
    if (value < 0) allMapped = false;
    // A negative element becomes a huge unsigned number here, so it can never equal its index and
    // also ends the identity.
    if (static_cast<uint64_t>(value) != i) identity = false;
    // A record counts only the first time it is met; otherwise duplicates could make up for
    // records that are missing.
    if (value >= 0 && value < tableRecordCount && !reached[static_cast<size_t>(value)]) {
      reached[static_cast<size_t>(value)] = true;
      ++reachedCount;
    }
  }
  MapsAllRecords = allMapped;
  ReverseMapsAllRecords = reachedCount == reached.size();
  MappingIsIdentity = identity;
}

TTableJoin::TTableJoin() : FLookup(std::make_unique<TTableLookupInfo>()) {}

TTableJoin::~TTableJoin() {
  FTableInfo.clear();
  FPathOriginals.clear();
  FJoinExpression.Clear();
  FLookup.reset();
}

TExpressionStringSettings TTableJoin::ExpressionSettings() {
  return TExpressionStringSettings(eslScalar, ertAny, TKivAvailableScopesSet::FromBits(260), genHTML);
}

// The data set is handed on again at each call, so the tree follows the table when its data set
// changes. The const overload does not do this.
TTableLookupInfo& TTableJoin::Lookup() {
  FLookup->DataSet = MultiDataSet;
  return *FLookup;
}

bool TTableJoin::isUnion() const { return !FLookup->Entries.empty() && FLookup->Entries.front().isUnion; }

const TTableLookupPathEntry* TTableJoin::GetPathInfo(const TUID& pathId) const {
  return FLookup->FindByPathId(pathId);
}

TJoinPathOriginal* TTableJoin::GetPathOriginal(const TUID& pathId) const {
  for (const auto& original : FPathOriginals) {
    if (original->PathId == pathId) return original.get();
  }
  return nullptr;
}

// Settings that exist already are returned without looking at the lookup tree; the assertion
// guards only the append.
TJoinTableInfo& TTableJoin::GetTableInfo(const TUID& pathId) {
  for (TJoinTableInfo& info : FTableInfo) {
    if (info.PathId == pathId) return info;
  }
  LU_ASSERT_REPORT(GetPathInfo(pathId) != nullptr, "GetPathInfo(PathId)", __LINE__, "");
  return FTableInfo.emplace_back(TJoinTableInfo{pathId, false});
}

std::vector<TTable*> TTableJoin::SourceTables() const {
  std::vector<TTable*> tables;
  for (const TTableLookupPathEntry& entry : FLookup->Entries) {
    // An entry without a left child is a leaf; inner nodes name no source table to report.
    if (entry.LeftOffset != 0) continue;
    tables.push_back(MultiDataSet != nullptr ? MultiDataSet->GetTableByUID(entry.TableName.UID) : nullptr);
  }
  return tables;
}

// Depth-first walk. If this join has the leaves A and K, and K is a join over A and B, the chains
// to A are first the step A in this join, then the two steps A in K and K in this join. The steps
// point into the lookup trees, so the result holds only while those trees stay unchanged.
std::vector<TJoinLookupChain> TTableJoin::FindLookupPathsTo(const TUID& tableUID) const {
  std::vector<TJoinLookupChain> chains;
  if (tableUID.empty()) return chains;
  // One pending leaf: the entry, its join, and the steps outside that join (innermost first).
  struct TPending {
    const TTableLookupPathEntry* Entry;
    const TTableJoin* Join;
    TJoinLookupChain Outer;
  };
  std::vector<TPending> pending;
  const auto pushLeaves = [&pending](const TTableJoin& join, const TJoinLookupChain& outer) {
    const std::vector<TTableLookupPathEntry>& entries = join.FLookup->Entries;
    // Reversed, so that the stack hands the leaves out in tree order.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (it->LeftOffset == 0) pending.push_back({&*it, &join, outer});
    }
  };
  pushLeaves(*this, {});
  while (!pending.empty()) {
    // Moved out before the pop, because pushing nested leaves later may reallocate the stack.
    TPending current = std::move(pending.back());
    pending.pop_back();
    TJoinLookupChain chain;
    chain.reserve(current.Outer.size() + 1);
    chain.push_back({current.Entry, current.Join});
    chain.insert(chain.end(), current.Outer.begin(), current.Outer.end());
    // Compared before the table is opened as a join: when the wanted table is itself a join, the
    // chain ends at it and its own leaves are not searched.
    if (current.Entry->TableName.UID == tableUID) {
      chains.push_back(std::move(chain));
      continue;
    }
    TTable* table = MultiDataSet != nullptr ? MultiDataSet->GetTableByUID(current.Entry->TableName.UID) : nullptr;
    const auto* nested = dynamic_cast<const TTableJoin*>(table);
    if (nested == nullptr) continue;
    // A join on the chain already is defined through itself; following it would never end.
    const bool onChain =
        std::any_of(chain.begin(), chain.end(), [nested](const TJoinLookupStep& step) { return step.Join == nested; });
    if (!onChain) pushLeaves(*nested, chain);
  }
  return chains;
}

void TTableJoin::AddMissingTableInfos() {
  for (const auto& original : FPathOriginals) {
    const bool known = std::any_of(FTableInfo.begin(), FTableInfo.end(),
                                   [&](const TJoinTableInfo& info) { return info.PathId == original->PathId; });
    if (!known) FTableInfo.push_back({original->PathId, false});
  }
}

int32_t TTableJoin::DataCount() const {
  // While the table initializes, the count computed so far answers: its own attributes ask. A join
  // that failed counts the records its calculation kept (none when it stopped early): its failure is
  // the table's error, reported where the table is initialized, not by everyone who counts.
  if (!FInitializing) {
    // Only initialization errors are swallowed here; any other exception reaches the caller.
    try {
      const_cast<TTableJoin*>(this)->Initialize();
    } catch (const TableInitializationError&) {
    }
  }
  if (FCircularReferenceDetected) return IsGlobal() ? 1 : 0;
  return FRecordCount;
}

bool TTableJoin::UsesTable(const TTable* table) const {
  if (table == nullptr) return false;
  const TUID uid = table->FUID;
  return std::any_of(FLookup->Entries.begin(), FLookup->Entries.end(), [&](const TTableLookupPathEntry& entry) {
    // The test for an empty UID keeps a table without identity from matching leaves that name no
    // table.
    return entry.LeftOffset == 0 && !uid.empty() && entry.TableName.UID == uid;
  });
}

void TTableJoin::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TTable::tofromXML(ToFrom, node);
  if (ToFrom.State() != rtConvertFromOldNames) {
    // The join expression names the attributes of the source tables.
    TLoadSaveContext* context = ToFrom.Context();
    TTable* const table = context != nullptr ? context->CurrentTable : nullptr;
    const bool listNames = context != nullptr && context->ListNamesInExpressions;
    if (context != nullptr) {
      context->CurrentJoin = this;
      context->CurrentTable = nullptr;
      // The plain names of a join text are its tables and aliases, never attributes.
      context->ListNamesInExpressions = false;
    }
    // Runs at the end of this block, also when reading the expression throws, so the keys that
    // follow no longer see this join as the current one.
    const lu::on_leave restore([context, table, listNames] {
      if (context == nullptr) return;
      context->CurrentJoin = nullptr;
      context->CurrentTable = table;
      context->ListNamesInExpressions = listNames;
    });
    ToFrom.tofromExpressionString(node, FJoinExpression, "JoinExpression", "");
  }
  ToFrom.tofromInt(node, FMaxRowCount, "MaxRowCount", DefaultMaxRowCount);
  FLookup->DataSet = MultiDataSet;
  FLookup->tofromXML(ToFrom, MemberChild(ToFrom, node, "LookupInfo", lutArray));

  // These settings only decide whether attributes made later start hidden, so changing them must
  // not change the hash.
  if (ToFrom.Mode() != lseSaveForHash) {
    const TBXMLNodePtr infos = MemberChild(ToFrom, node, "TableInfo", lutArray);
    if (ToFrom.isSaving()) {
      for (TJoinTableInfo& info : FTableInfo) info.tofromXML(ToFrom, infos->AddChild(""));
    } else {
      FTableInfo.clear();
      for (const TBXMLNodePtr& element : ChildNodesOf(infos)) {
        TJoinTableInfo info;
        info.tofromXML(ToFrom, element);
        FTableInfo.push_back(info);
      }
    }
  }
  // This has to follow the reading of LookupInfo, since GetPathInfo must search the newly loaded
  // tree and not the previous one.
  if (ToFrom.isLoading()) {
    // Settings of paths the expression no longer has would never be used and never go.
    std::erase_if(FTableInfo, [this](const TJoinTableInfo& info) { return GetPathInfo(info.PathId) == nullptr; });
    DeInitialize(doAttributes, "Load from xml");
  }
}

TExpressionStringSettings TVirtualTableJoin::ExpressionSettings() {
  return TExpressionStringSettings(eslScalar, ertAny, TKivAvailableScopesSet::FromBits(260), genNoHTML);
}

// A node of a join table answers with the table stored for its child entry as DataTable, which may
// be a node table; otherwise the answer is the source table named in the join text's own tree.
TUID TVirtualTableJoin::SideTableUID(TJoinDirection side) const {
  if (FJoinTable != nullptr) {
    const TTableLookupPathEntry& node = FJoinTable->Lookup().Entry(FIndexInLookup);
    const TTableLookupPathEntry* child = side == jdLeft ? node.Left() : side == jdRight ? node.Right() : nullptr;
    return child != nullptr ? child->DataTable.UID : TUID();
  }
  // Without a valid current entry there are no sides, and the empty UID says so.
  if (FCurrentEntry < 0 || FCurrentEntry >= FLookupInfo.size()) return {};
  const TTableLookupPathEntry& current = FLookupInfo.Entry(FCurrentEntry);
  const TTableLookupPathEntry* child = side == jdLeft ? current.Left() : side == jdRight ? current.Right() : nullptr;
  return child != nullptr ? child->TableName.UID : TUID();
}

// Suppose entry 1 is current and has the leaves 2 on the left and 3 on the right. From path 3 the
// first step up reaches entry 1, and since 3 is not its left child the side is jdRight, provided
// the attribute belongs to the table of leaf 3. A leaf deeper below passes through inner entries
// first.
TTableItem* TVirtualTableJoin::TemporaryAttributeFor(TTableItem* attribute, int32_t pathIndex, TJoinDirection& side) {
  if (FJoinTable != nullptr) return ChildItemForReference(attribute, pathIndex, side);
  side = jdUnknown;
  if (attribute == nullptr || pathIndex < 0 || pathIndex >= FLookupInfo.size()) return attribute;
  // Up from the leaf until the next step is the current entry: the entry reached is one of its sides.
  // A tree built in memory is not checked like a loaded one: a walk longer than the tree met a cycle.
  const TTableLookupPathEntry* below = &FLookupInfo.Entry(pathIndex);
  // The budget is the number of entries, which no climb in a proper tree can exceed.
  int32_t steps = FLookupInfo.size();
  for (const TTableLookupPathEntry* up = below->Parent(); up != nullptr && steps-- > 0; below = up, up = up->Parent()) {
    if (up->Index() != FCurrentEntry) continue;
    const TJoinDirection reached = below == up->Left() ? jdLeft : jdRight;
    // Being below the current entry is not enough: when the child on that side is an inner node or
    // names another table, the side stays jdUnknown.
    if (attribute->Table() != nullptr && attribute->Table()->FUID == SideTableUID(reached)) side = reached;
    return attribute;
  }
  return attribute;
}

}  // namespace DudizezAzevoz
