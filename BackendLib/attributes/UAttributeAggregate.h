#pragma once

#include "attributes/UAttributeExpression.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

// djb2 with bit 31 cleared, plus 1000: the first half of the derived UID of an object an initialization
// builds for itself, so that the same attribute always gives its working objects the same UIDs.
constexpr uint64_t DerivedNameHash(std::string_view text) {
  uint32_t hash = 5381;
  for (const char c : text) hash = hash * 33 + static_cast<uint8_t>(c);
  return (hash & 0x7FFFFFFFu) + 1000;
}

class TRecordSelection;
class TTableItemPropagatedSelectedRecords;
class TTree;
class TView;

// An attribute whose records carry the value of a Kiv expression evaluated once per node of one level
// of a level tree built from the attribute's own view: every record under a node gets that node's result.
class TAttributeAggregate : public TAttributeExpression {
 public:
  TAttributeAggregate* AsAggregate() override { return this; }
  // Gives the view a UID that follows from the source's view UID (Assign gives a new unique one), so
  // that equal copies of one aggregate have equal settings.
  void DeriveViewUID(const TAttributeAggregate& source);
  // The levels that divide the records into nodes; never null.
  std::unique_ptr<TView> ViewForTree;
  // The index of the view level at whose nodes the expression is evaluated.
  int32_t ExpressionLevel = 0;
  // When set, the selection replaces the filtering of the records; only on an attribute that is not saved.
  std::unique_ptr<TRecordSelection> ReUseFilteredRecords;
  bool CanBeUsedInApplyAggregate = false;
  bool ApplyEndUserFilters = false;
  // Keep the tree of the last computation in KeptTree.
  bool KeepTree = false;
  std::unique_ptr<TTree> KeptTree;
  // The computation determines the expression's type and messages only.
  bool DetermineTypeOnly = false;
  // The value index of records that lie under no node of the expression level.
  int32_t UncoveredValueIndex = EmptyValueIndex;

  explicit TAttributeAggregate(TTable* table);
  TAttributeAggregate(TTable* table, const TExpressionStringSettings& settings);
  ~TAttributeAggregate() override;

  TView* GetViewForTree() const { return ViewForTree.get(); }
  // Only ever switched on, de-initializing once.
  void SetCanBeUsedInApplyAggregate();
  void SetApplyEndUserFilters(bool apply);
  // Always de-initializes, also when neither the text nor the level changes.
  void SetTreeExpression(const std::string& text, int32_t level);

  // An already built tree (of an editor's chart, say) that the next computation uses instead of building
  // its own. The attribute shares it for that one computation and lets it go when the computation ends,
  // however it ends, so the editor may drop or rebuild its tree at any time. A null tree clears it.
  void SetReUseTree(std::shared_ptr<TTree> tree);
  bool HoldsReUseTree() const { return FReUseTree != nullptr; }

  // Scalar, any type, no HTML; the scopes of tree expressions (all records, partial and complete tree,
  // scope, view expressions, size, is-first-unique).
  static TExpressionStringSettings AggregateExpressionSettings();

  // The merge of an item whose mine and theirs are both aggregate attributes: the expression, its
  // level and the kept layout ("Viewlayout" by the view-layout merge) as one group, then the item's
  // names, settings and remaining keys. False, with nothing merged, for any other pair.
  static bool ThreewayMerge(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result, TMergeConflict& parent,
                            TMergeIgnoredKeys& ignored);

  luhash_t HashOutput(const luhash_t& settingsHash) override;
  // Also false after a computation over a reused tree.
  bool HasDeterministicOutputHash() override;
  void Assign(const TTableItem& source, bool copyUID) override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  void SetTable(TTable* table) override;

 protected:
  void InitializeImpl() override;

 private:
  struct TRun;
  // The two-level view of a new attribute: root and records level, unsorted.
  void MakeDefaultView();
  // Registers what the view's levels, sorts, sizes and filters read; a missing attribute is logged only.
  void RegisterViewDependencies(TView& view, TRun& run);
  void RegisterAttribute(const TUID& uid, TRun& run);
  void RegisterExpression(const TExpressionString& text, TRun& run);
  // Lists the filtering controls of the view's table among the view's user filters.
  void ApplyTableFilters(TRun& run);
  // The selected-records item of the computation: the records of ReUseFilteredRecords that the
  // filters of the view let through; without either, none (every record).
  void MakeSelectedRecords(TRun& run);
  // Builds, filters and sorts a new tree over the working view.
  void BuildOwnTree(TRun& run);
  // Evaluates at every node of the level and spreads each result over the node's records.
  void EvaluateAtNodes(TRun& run, const TTreeLevel& level, std::vector<int32_t>& recordValues);
  void StoreRecordValues(std::vector<int32_t>& recordValues);
  void LoadViewLayout(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  void SaveViewLayout(const TLoadSave& ToFrom, const TBXMLNodePtr& node);

  std::shared_ptr<TTree> FReUseTree;
  // The last computation evaluated over the reused tree instead of one built from the view.
  bool FComputedOverReusedTree = false;
};

}  // namespace DudizezAzevoz
