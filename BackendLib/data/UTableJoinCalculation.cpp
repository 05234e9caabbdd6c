// The join calculation of a join table and its entry in the binary cache.

#include "UAssert.h"
#include "UTextHelpers.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "log/ULogging.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "lu/on_leave.h"
#include "service/UProgressIndicator.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "ukiv/UKivReference.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The failure of a join table: the errors of its nodes as one text.
class TJoinCalculationError : public lu::exception {
 public:
  using lu::exception::exception;
};

// References of a node's condition are exported by UID, so that the node's own compiler finds the same
// attributes whatever their names look like from there.
void MarkReferencesByID(TKivExpression* root) {
  std::vector<TKivExpression*> pending{root};
  while (!pending.empty()) {
    TKivExpression* node = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    if (auto* reference = dynamic_cast<TKivExpr_Var*>(node); reference != nullptr && reference->FAttribute)
      reference->FRefToken = mtAttributeID;
    for (size_t i = 0; i < node->ParamCount(); ++i) pending.push_back(node->ParamAt(i));
  }
}

// The table nodes of a compiled join text by their lookup index; null where the text built none.
std::vector<TKivVirtualJoinTable*> TableNodesByIndex(TKiv& compiled, int32_t entryCount) {
  std::vector<TKivVirtualJoinTable*> nodes(static_cast<size_t>(entryCount), nullptr);
  std::vector<TKivExpression*> pending{compiled.FRoot.get()};
  while (!pending.empty()) {
    TKivExpression* node = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    if (auto* table = dynamic_cast<TKivVirtualJoinTable*>(node);
        table != nullptr && table->LookupIndex >= 0 && table->LookupIndex < entryCount)
      nodes[static_cast<size_t>(table->LookupIndex)] = table;
    for (size_t i = 0; i < node->ParamCount(); ++i) pending.push_back(node->ParamAt(i));
  }
  return nodes;
}

// "?VirtualTableFor_" and the join's name, with a number when the data set has a table of that name.
// The name keeps its "?": no document ever holds such a table, and users cannot name one like it.
std::string NodeTableName(const TMultiDataSet& dataSet, const std::string& joinName) {
  const std::string base = "?VirtualTableFor_" + joinName;
  std::string name = base;
  for (int64_t counter = 2; dataSet.GetTableByName(name) != nullptr; ++counter) name = base + std::to_string(counter);
  return name;
}

// Adds the node's errors to the calculation's, each once; a node without errors adds its init
// messages, else its init failure.
void AddNodeErrors(const TVirtualTableJoin& node, std::vector<std::string>& nodeErrors) {
  for (const std::string& error : node.FErrors) {
    if (std::find(nodeErrors.begin(), nodeErrors.end(), error) == nodeErrors.end()) nodeErrors.push_back(error);
  }
  if (node.FErrors.empty()) {
    for (const std::string& message : node.FInitMessages) nodeErrors.push_back(message);
    if (!node.FInitFailure.empty() && node.FInitMessages.empty()) nodeErrors.push_back(node.FInitFailure);
  }
}

}  // namespace

// Removes the node tables of a calculation from the data set and forgets every entry's node table,
// however the calculation ends.
class TTableJoin::TNodeTablesGuard {
 public:
  TNodeTablesGuard(TMultiDataSet& dataSet, TTableLookupInfo& lookup) : FDataSet(dataSet), FLookup(lookup) {}
  TNodeTablesGuard(const TNodeTablesGuard&) = delete;
  TNodeTablesGuard& operator=(const TNodeTablesGuard&) = delete;
  ~TNodeTablesGuard() {
    // Parents go before their children: a parent's join attributes read the child's items.
    // A guard may run while an exception unwinds: a failure here is logged, never thrown.
    for (TTable* table : FTables) {
      try {
        if (table->MultiDataSet == &FDataSet) FDataSet.RemoveTable(table, false);
      } catch (const std::exception& e) {
        Log(std::string("Error: removing the node table ") + table->FName + ": " + e.what());
      }
    }
    for (TTableLookupPathEntry& entry : FLookup.Entries) entry.DataTable = TTableRef();
  }
  void Add(TTable* table) { FTables.insert(FTables.begin(), table); }

 private:
  TMultiDataSet& FDataSet;
  TTableLookupInfo& FLookup;
  std::vector<TTable*> FTables;
};

// A join is de-initialized with each of its source tables, each registered once.
static void RegisterWithSourceTables(const TTableJoin& join) {
  const TDependentTable entry{join.FUID, std::string()};
  for (TTable* source : join.SourceTables()) {
    if (source == nullptr) continue;
    std::vector<TDependentTable>& dependents = source->FDependentTables;
    if (std::find(dependents.begin(), dependents.end(), entry) == dependents.end()) dependents.push_back(entry);
  }
}

void TTableJoin::CompleteReuse() { RegisterWithSourceTables(*this); }

void TTableJoin::DoInitializeTable(TReloadOption option) {
  TTable::DoInitializeTable(option);
  FDependentTables.clear();
  FRecordCount = 0;
  // Only once the calculation is over, failed or not: a source it initializes forgets its dependants.
  const lu::on_leave registered([this] { RegisterWithSourceTables(*this); });
  CalculateJoin();
  AddMissingTableInfos();
}

void TTableJoin::CalculateJoin() {
  // A join is never computed while the application loads: its data cache must be there first.
  LU_ASSERT(MultiDataSet != nullptr);
  const IModelReader* reader = ModelReader();
  LU_ASSERT_REPORT(reader && reader->DocumentOpened(), "MultiDataSet->Application()->IsFullyLoaded", __LINE__,
                   "I don't think we should initialize tables when we are loading an application, we have to make "
                   "sure the attribute cache is loaded first");
  // Whatever ends the calculation, no attribute keeps a map of the last one.
  ClearPathMaps();
  FRecordCount = 0;
  const TDependencyCallback callback = RegisterDependencyCallback();
  TTableLookupInfo& lookup = Lookup();

  std::vector<TTable*> tables = SourceTables();
  std::erase(tables, nullptr);
  // The records are stored in the table's cache: what the expression makes of texts follows no user's
  // format settings.
  TKivJoinConstructExpression compiled(FJoinExpression, &StandardFormatSettings, MultiDataSet, &tables, nullptr,
                                       TExprOptions());
  CheckCompiledJoin(compiled, callback);
  const int32_t entryCount = lookup.size();
  if (compiled.FLookupInfo.size() != entryCount || entryCount == 0) return;
  if (dynamic_cast<TKivVirtualJoinTable*>(compiled.FRoot.get()) == nullptr) return;
  const std::vector<TKivVirtualJoinTable*> kivNodes = TableNodesByIndex(compiled, entryCount);

  try {
    TProgressIndicator progress = PushProgress(entryCount + 2, "Calculate join");
    TNodeTablesGuard guard(*MultiDataSet, lookup);
    const TTable* root = BuildNodeTables(lookup, kivNodes, guard, progress, callback);
    if (root != nullptr) ComposePathMaps(lookup, *root);
  } catch (...) {
    ClearPathMaps();
    FRecordCount = 0;
    throw;
  }
  SettlePathMaps();
}

void TTableJoin::CheckCompiledJoin(TKivJoinConstructExpression& compiled, const TDependencyCallback& callback) {
  if (compiled.Errors.empty()) compiled.DetermineTypes(nullptr);
  compiled.ReportDependencies(callback);
  for (const TKivMessage& message : compiled.GetMessages()) ReportInitError(message.Text);
  // A text that does not compile fails the table with its errors, as the user must see them. Ending
  // with no records and no failure instead would let every table that reads this one go on as if it
  // were valid: outside a developer session the errors are only logged, so a union over it finds no
  // problem in its text and computes the other side's records, where the built-in suite's removal of
  // an attribute under a join expects that union to have none.
  if (!compiled.Errors.empty()) {
    std::string text;
    for (const TKivMessage& error : compiled.Errors) text += (text.empty() ? "" : ", ") + error.Text;
    throw TJoinCalculationError(text);
  }
}

TTable* TTableJoin::BuildNodeTables(TTableLookupInfo& lookup, const std::vector<TKivVirtualJoinTable*>& kivNodes,
                                    TNodeTablesGuard& guard, TProgressIndicator& progress,
                                    const TDependencyCallback& callback) {
  const int32_t entryCount = lookup.size();
  std::vector<std::string> nodeErrors;
  // Children are stored after their parents: from the last entry back, every node finds its
  // children built and initialized.
  FOrderByAttribute = TTableItemRef();
  FOrderByPathId = TUID();
  TTable* root = nullptr;
  for (int32_t index = entryCount - 1; index >= 0; --index) {
    progress.Step();
    TTableLookupPathEntry& entry = lookup.Entry(index);
    TKivVirtualJoinTable* kivNode = kivNodes[static_cast<size_t>(index)];
    LU_ASSERT_MSG(kivNode != nullptr, "false");
    if (dynamic_cast<TKivVirtualJoinLeafTable*>(kivNode) != nullptr) {
      LU_ASSERT_MSG(entry.LeftOffset == 0, "false");
      entry.DataTable.UID = entry.TableName.UID;
      entry.DataTable.Name = entry.TableName.Name;
      if (index == 0) root = MultiDataSet->GetTableByUID(entry.TableName.UID);
      continue;
    }
    auto* nonLeaf = dynamic_cast<TKivVirtualNonLeafTable*>(kivNode);
    LU_ASSERT_MSG(nonLeaf != nullptr, "false");
    LU_ASSERT_MSG(entry.LeftOffset != 0, "!FLookup[IndexInLookup].isLeaf()");
    TVirtualTableJoin* node = AddNodeTable(lookup, index, *nonLeaf);
    guard.Add(node);
    entry.DataTable.UID = node->FUID;
    entry.DataTable.Name.clear();
    try {
      node->Initialize();
    } catch (const TableInitializationError&) {
      // The node's own errors say more than its failure.
    }
    if (node->CancelledInitializing || IsCancelRequested()) throw QueryCanceledException();
    AddNodeErrors(*node, nodeErrors);
    if (index == 0) root = node;
  }
  if (root != nullptr) {
    if (!root->Initialized()) root->Initialize();
    for (const TUID& uid : root->FDependencies) callback(uid);
  }
  progress.Step();
  // The node tables and their messages end with this calculation: a developer session keeps them as
  // the join's own and goes on with the nodes' records as they stand. Elsewhere a node that failed
  // fails the join, which would otherwise pass a failed node (row limit, a where that is not
  // boolean) for a valid result.
  const IModelSession* session = ModelSession();
  if (!nodeErrors.empty() && session && session->DeveloperSessionActive()) {
    for (const std::string& error : nodeErrors) ReportInitError(error);
  } else if (!nodeErrors.empty()) {
    std::string text;
    for (const std::string& error : nodeErrors) text += (text.empty() ? "" : ", ") + error;
    throw TJoinCalculationError(text);
  }
  return root;
}

TVirtualTableJoin* TTableJoin::AddNodeTable(const TTableLookupInfo& lookup, int32_t index,
                                            TKivVirtualNonLeafTable& nonLeaf) {
  const int32_t entryCount = lookup.size();
  auto owned = std::make_unique<TVirtualTableJoin>();
  owned->FUID = TUID::CreateUnique();
  owned->FName = NodeTableName(*MultiDataSet, FName);
  owned->FJoinTable = this;
  owned->FIndexInLookup = index;
  owned->FJoinType = nonLeaf.JoinType();
  if (dynamic_cast<TKivVirtualJoinWithCondition*>(&nonLeaf) != nullptr && nonLeaf.ParamCount() > 1 &&
      nonLeaf.ParamAt(1) != nullptr) {
    MarkReferencesByID(nonLeaf.ParamAt(1));
    owned->FCondition.SetText(nonLeaf.ParamAt(1)->ExportText({}));
  }
  // Walking from the last entry back meets the outermost orderby last.
  if (auto* orderBy = dynamic_cast<TKivOrderBy*>(&nonLeaf)) {
    FOrderByAttribute.UID = orderBy->OrderAttribute.UID;
    FOrderByAttribute.Name.clear();
    const int32_t pathIndex = orderBy->OrderAttributePathIndex;
    FOrderByPathId = pathIndex >= 0 && pathIndex < entryCount ? lookup.Entry(pathIndex).PathId : TUID();
  }
  owned->FMayBeGlobal = index == 0 && FMayBeGlobal;
  return static_cast<TVirtualTableJoin*>(MultiDataSet->AddTableWithoutNode(std::move(owned), false));
}

void TTableJoin::ComposePathMaps(const TTableLookupInfo& lookup, const TTable& root) {
  const int32_t entryCount = lookup.size();
  TProgressIndicator inner = PushProgress(entryCount, "Calculate join");
  FRecordCount = root.DataCount();
  // Depth first, left before right: the leaves' maps come out in that order. The root's map is the
  // identity, which is never written out: composing through it takes the node's records.
  struct TPending {
    int32_t Index;
    TMemoryMappedFileArray<int32_t> Map;
    bool Identity = false;
  };
  std::vector<TPending> pending;
  pending.push_back({0, TMemoryMappedFileArray<int32_t>(), true});
  while (!pending.empty()) {
    TPending current = std::move(pending.back());
    pending.pop_back();
    inner.Step();
    const TTableLookupPathEntry& entry = lookup.Entry(current.Index);
    TTable* nodeTable = MultiDataSet->Tables.Find(entry.DataTable.UID);
    auto* node = dynamic_cast<TVirtualTableJoin*>(nodeTable);
    if (node == nullptr || node->FJoinTable != this) {
      LU_ASSERT_MSG(!GetPathOriginal(entry.PathId), "!GetPathOriginal(LookupInfo.PathId)");
      if (current.Identity) {
        std::vector<int32_t> identity(static_cast<size_t>(FRecordCount));
        std::iota(identity.begin(), identity.end(), 0);
        current.Map = TMemoryMappedFileArray<int32_t>(std::move(identity));
      }
      auto original = std::make_unique<TJoinPathOriginal>();
      original->PathId = entry.PathId;
      original->Table = MultiDataSet->GetTableByUID(entry.TableName.UID);
      original->Map = std::move(current.Map);
      FPathOriginals.push_back(std::move(original));
      continue;
    }
    // The map of a side: element j is the side's record of the node record that element j names. The
    // last side takes the map above and composes it in place. Under the root the node's own records
    // are the map: they are taken, not copied, as nothing reads the root node's maps before its table
    // goes at the end of the calculation.
    const auto through = [&](TMemoryMappedFileArray<int32_t>& records, TPending& above, bool last) {
      const int64_t size = static_cast<int64_t>(records.size());
      if (above.Identity) {
        LU_ASSERT_MSG(FRecordCount <= size, "record of the node inside its records");
        TMemoryMappedFileArray<int32_t> map = std::move(records);
        if (size > FRecordCount) map.SetLength(static_cast<uint64_t>(FRecordCount));
        return map;
      }
      TMemoryMappedFileArray<int32_t> map = last ? std::move(above.Map) : above.Map;
      int32_t* values = map.WritableData();
      const int32_t* nodeRecords = records.data();
      for (uint64_t j = 0; j < map.size(); ++j) {
        if (values[j] < 0) continue;
        LU_ASSERT_MSG(values[j] < size, "record of the node inside its records");
        values[j] = nodeRecords[values[j]];
      }
      return map;
    };
    // Pushed right first, so that the left side is composed first.
    const bool hasLeft = entry.LeftOffset != 0;
    if (entry.RightOffset != 0)
      pending.push_back({current.Index + entry.RightOffset, through(node->FRightRecords, current, !hasLeft)});
    if (hasLeft) pending.push_back({current.Index + entry.LeftOffset, through(node->FLeftRecords, current, true)});
  }
}

void TTableJoin::SettlePathMaps() {
  for (const auto& original : FPathOriginals) {
    const int32_t n = original->Table != nullptr ? original->Table->DataCount() : 0;
    original->UpdateFlags(n);
    LU_ASSERT_MSG(!original->MappingIsIdentity || (original->ReverseMapsAllRecords && original->MapsAllRecords),
                  "!original.MappingIsIdentity || (original.ReverseMapsAllRecords && original.MapsAllRecords)");
  }
  AttachPathMaps();
}

void TTableJoin::tofromCache(const TLoadSave& ToFrom, TStream& stream) {
  if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorJoinCache))
    throw TLoadAttrCacheException("Cache too old for join tables.");
  int32_t recordCount = FRecordCount;
  ToFrom.tofromBinary32(stream, recordCount);
  int32_t count = static_cast<int32_t>(FPathOriginals.size());
  ToFrom.tofromBinary32(stream, count);
  if (ToFrom.isSaving()) {
    for (const auto& original : FPathOriginals) {
      TUID pathId = original->PathId;
      ToFrom.tofromBinaryUID(stream, pathId);
      ToFrom.tofromArray(stream, original->Map);
      for (bool flag : {original->MappingIsIdentity, original->ReverseMapsAllRecords, original->MapsAllRecords}) {
        uint8_t byte = flag ? 1 : 0;
        ToFrom.tofromBinary8(stream, byte);
      }
    }
    int32_t dependentCount = static_cast<int32_t>(FDependentTables.size());
    ToFrom.tofromBinary32(stream, dependentCount);
    for (const TDependentTable& dependent : FDependentTables) {
      TUID uid = dependent.Table;
      ToFrom.tofromBinaryUID(stream, uid);
    }
    TUID orderBy = FOrderByAttribute.UID;
    ToFrom.tofromBinaryUID(stream, orderBy);
    TUID orderByPath = FOrderByPathId;
    ToFrom.tofromBinaryUID(stream, orderByPath);
    TTable::tofromCache(ToFrom, stream);
    return;
  }

  // Loading builds everything aside and takes it only once all of it fits.
  if (recordCount < 0 || count < 0) throw TLoadAttrCacheException("Damaged join cache entry.");
  std::vector<std::unique_ptr<TJoinPathOriginal>> originals;
  for (int32_t i = 0; i < count; ++i) {
    auto original = std::make_unique<TJoinPathOriginal>();
    ToFrom.tofromBinaryUID(stream, original->PathId);
    const TTableLookupPathEntry* entry = GetPathInfo(original->PathId);
    if (original->PathId.empty() || entry == nullptr)
      throw TLoadAttrCacheException("Could not find table-lookup info for '" + original->PathId.ToString() + "'");
    original->Table = MultiDataSet != nullptr ? MultiDataSet->GetTableByUID(entry->TableName.UID) : nullptr;
    ToFrom.tofromArray(stream, original->Map);
    uint8_t flags[3] = {0, 0, 0};
    for (uint8_t& flag : flags) ToFrom.tofromBinary8(stream, flag);
    original->MappingIsIdentity = flags[0] != 0;
    original->ReverseMapsAllRecords = flags[1] != 0;
    original->MapsAllRecords = flags[2] != 0;
    // One pass over the map: as long as the join, and every entry a record of the source table or a
    // mark of a missing one. A damaged entry is a cache miss, never a read outside the source.
    const int32_t sourceCount = original->Table != nullptr ? original->Table->DataCount() : 0;
    bool fits = original->Map.size() == static_cast<uint64_t>(recordCount);
    const int32_t* values = original->Map.data();
    for (uint64_t j = 0; fits && j < original->Map.size(); ++j) fits = values[j] >= -2 && values[j] < sourceCount;
    if (!fits) throw TLoadAttrCacheException("Damaged join cache entry.");
    originals.push_back(std::move(original));
  }
  if (!originals.empty()) {
    for (const auto& attribute : FAttributeArray) {
      const auto* joinItem = dynamic_cast<const TTableItemJoin*>(attribute.get());
      if (joinItem == nullptr) continue;
      const bool covered = std::any_of(originals.begin(), originals.end(), [&](const auto& original) {
        return original->PathId == joinItem->OriginalAttribute.Path.UID;
      });
      if (!covered) throw TLoadAttrCacheException("Cache is not valid for this attribute.");
    }
  }
  int32_t dependentCount = 0;
  ToFrom.tofromBinary32(stream, dependentCount);
  if (dependentCount < 0) throw TLoadAttrCacheException("Damaged join cache entry.");
  std::vector<TDependentTable> dependents;
  for (int32_t i = 0; i < dependentCount; ++i) {
    TDependentTable dependent;
    ToFrom.tofromBinaryUID(stream, dependent.Table);
    dependents.push_back(std::move(dependent));
  }
  TUID orderBy;
  TUID orderByPath;
  ToFrom.tofromBinaryUID(stream, orderBy);
  ToFrom.tofromBinaryUID(stream, orderByPath);
  TTable::tofromCache(ToFrom, stream);

  ClearPathMaps();
  FRecordCount = recordCount;
  FPathOriginals = std::move(originals);
  FDependentTables = std::move(dependents);
  FOrderByAttribute = TTableItemRef();
  FOrderByAttribute.UID = orderBy;
  FOrderByPathId = orderByPath;
  AttachPathMaps();
}

}  // namespace DudizezAzevoz
