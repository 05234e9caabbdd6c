// Checking a new join text of a join table.

#include "data/UTableJoin.h"

#include "lu/exception.h"
#include "tables/UMultiDataSet.h"
#include "ukiv/UKivJoin.h"

#include <algorithm>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The UIDs of the leaves' tables and, through every join table among them, of the tables that join
// reaches; each once, in the order met. Tables that no longer exist add nothing further.
std::vector<TUID> ReachedTables(const TMultiDataSet& dataSet, const TTableLookupInfo& lookup) {
  std::vector<TUID> reached;
  const auto addLeaves = [&reached](const TTableLookupInfo& info) {
    for (const TTableLookupPathEntry& entry : info.Entries) {
      if (entry.LeftOffset != 0 || entry.TableName.UID.empty()) continue;
      if (std::find(reached.begin(), reached.end(), entry.TableName.UID) == reached.end())
        reached.push_back(entry.TableName.UID);
    }
  };
  addLeaves(lookup);
  for (size_t i = 0; i < reached.size(); ++i) {
    if (const auto* join = dynamic_cast<const TTableJoin*>(dataSet.Tables.Find(reached[i]))) addLeaves(join->Lookup());
  }
  return reached;
}

}  // namespace

bool TTableJoin::ValidateJoinExpression(const TUID& editedUID) {
  if (MultiDataSet == nullptr) return false;
  const std::vector<TTable*> tables = MultiDataSet->GetTables();
  TKivJoinConstructExpression compiled(FJoinExpression, &StandardFormatSettings, MultiDataSet, &tables, nullptr,
                                       TExprOptions());
  if (!compiled.Errors.empty()) return false;
  compiled.DetermineTypes(nullptr);
  if (!compiled.Errors.empty() || dynamic_cast<TKivVirtualJoinTable*>(compiled.FRoot.get()) == nullptr ||
      compiled.FLookupInfo.size() == 0)
    return false;
  TTableLookupInfo lookup;
  lookup.Assign(compiled.FLookupInfo);
  lookup.DataSet = MultiDataSet;
  for (TTableLookupPathEntry& entry : lookup.Entries) {
    if (entry.LeftOffset == 0) entry.PathId = TUID::CreateUnique();
  }
  const std::vector<TUID> reached = ReachedTables(*MultiDataSet, lookup);
  // Checked before the table changes: a refused text leaves it as it was.
  if (std::find(reached.begin(), reached.end(), editedUID) != reached.end())
    throw lu::exception("Invalid join expression: this table is recursive.");
  RemoveAllAttributes();
  const auto* edited = dynamic_cast<const TTableJoin*>(MultiDataSet->Tables.Find(editedUID));
  if (edited != nullptr && edited != this) FMaxRowCount = edited->FMaxRowCount;
  Lookup().Assign(lookup);
  return true;
}

}  // namespace DudizezAzevoz
