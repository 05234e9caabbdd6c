/*
 * Evaluates one expression against a throwaway level with a single node.
 * DetermineTypeOnTemporaryLevel compiles first and builds the level through TemporaryLevel only
 * when there are no errors, then evaluates at node 0 and clears the marks that tie the types to
 * that level before it is destroyed. EvaluateToTextOnTemporaryLevel runs on top of it and turns
 * the result left in FEvalOut into text.
 */
#include "datasources/UKivTemporaryLevel.h"

#include "model/UDependencyCallback.h"
#include "tables/UTable.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"

#include <vector>

namespace DudizezAzevoz {

namespace {

// One node for no record, without a tree; on the level settings of the place.
std::unique_ptr<TTreeLevel> TemporaryLevel(const TTemporaryLevelPlace& place) {
  std::unique_ptr<TTreeLevel> level;
  if (place.LevelSettings != nullptr) {
    level = std::make_unique<TTreeLevel>(place.LevelSettings, nullptr);
    // The node is set up by hand here: one record entry, one parent entry and a count of 1 must
    // agree, with -1 standing for no record and no parent.
    level->NRecord = TMemoryMappedFileArray<TDataRecord>(std::vector<TDataRecord>{TDataRecord(-1)});
    level->NParent = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>{-1});
    level->LevelNodesCount = 1;
  } else {
    level = TTreeLevel::OfRecords({-1});
  }
  return level;
}

}  // namespace

std::unique_ptr<TKiv> DetermineTypeOnTemporaryLevel(const TExpressionString& expression, TTable* table,
                                                    const TTemporaryLevelPlace& place,
                                                    const TFormatSettings* formatSettings,
                                                    const TDependencyCallback* callback, TKivEvalFWFlags flags) {
  std::vector<TTable*> tables;
  if (table != nullptr) tables.push_back(table);
  auto kiv = std::make_unique<TKiv>(expression, place.Context, formatSettings,
                                    table != nullptr ? table->MultiDataSet : nullptr, &tables, nullptr, TExprOptions(),
                                    DefaultLoadSave());
  if (!kiv->Errors.empty()) return kiv;
  const std::unique_ptr<TTreeLevel> level = TemporaryLevel(place);
  // A null callback is replaced by NoDependencyTracking, so the evaluation gets a valid pointer
  // either way.
  kiv->EvaluateAtNode(level->Node(0), false, callback != nullptr ? callback : &NoDependencyTracking, flags);
  // The level goes with this call; an evaluation elsewhere must not take its types for those of a
  // new level that happens to get the same address.
  kiv->TypeDeterminedLevel = nullptr;
  // Reset together with the pointer above, so that no mark of determined types outlives the level.
  kiv->FTypesDetermined = false;
  return kiv;
}

std::string EvaluateToTextOnTemporaryLevel(const TExpressionString& expression, TTable* table,
                                           const TTemporaryLevelPlace& place, const TDependencyCallback* callback,
                                           TKivEvalFWFlags flags) {
  const std::unique_ptr<TKiv> kiv =
      DetermineTypeOnTemporaryLevel(expression, table, place, &StandardFormatSettings, callback, flags);
  // An evaluation that leaves no value gives the empty text too, so callers cannot tell it from a
  // compile error.
  if (!kiv->Errors.empty() || !kiv->FEvalOut) return {};
  return kiv->FEvalOut->ToStringChecked(kiv.get());
}

}  // namespace DudizezAzevoz
