#pragma once

#include "attributes/UAttributeAggregate.h"
#include "service/URequestUpdate.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

// An aggregate computed in another table and brought back to the records of the own table: the view
// lays out a level tree over the other table, whose levels down to the expression level are matched by
// the texts of the own attributes in OriginalAttributeNames. Own records without a matching node are
// empty.
class TAttributeLookup : public TAttributeAggregate {
 public:
  // As the aggregate attribute's merge, with the other table and the matching own attributes (a list
  // by UID) in the group. False, with nothing merged, unless mine and theirs are both lookups.
  static bool ThreewayMerge(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result, TMergeConflict& parent,
                            TMergeIgnoredKeys& ignored);

  // Entry i is the own attribute that matches level i+1 of the view; only the UIDs take part.
  std::vector<TTableItemRef> OriginalAttributeNames;
  // The table in which the aggregate is computed.
  TTableRef OriginalTableName;

  explicit TAttributeLookup(TTable* table);
  ~TAttributeLookup() override;

  // The aggregate's copy; the lookup's own members only from another lookup attribute.
  void Assign(const TTableItem& source, bool copyUID) override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  // The other table: the view and its layout are laid out over it.
  std::pair<TUID, std::string> ExpressionContext() const override;

  // The designer's tasks of the request type "TreeLookupAttrsList": the reply's JSON text. An empty reply
  // asks the request handler to answer with the attribute's updated state.
  std::string HandleLookupTask(const TRequestParameters& params);

 protected:
  void InitializeImpl() override;

 private:
  // The editor's tasks of HandleLookupTask.
  friend class TAttributeLookupTasks;

  void SaveAttributeNamesTree(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  // An attribute usable from the table: of that table, of a global table, or the broken reference.
  TTableItem* UsableAttribute(const TUID& uid, const TTable* table) const;
  void ChangeTable();

  // The phases of InitializeImpl.
  // The own attributes that match the levels down to the expression level, and the other table's.
  struct TMatchAttributes {
    std::vector<TTableItem*> Other;
    std::vector<TTableItem*> Own;
  };
  TTable* OtherTable() const;
  // The working views: one over the other table, one over the own table for the match attributes.
  std::unique_ptr<TView> MakeOtherView() const;
  std::unique_ptr<TView> MakeOwnView() const;
  // The effective expression level: the level of the prepared other view that carries the UID.
  int32_t ExpressionLevelIndex(const TUID& expressionLevelUID, const TView& otherView, const TView& ownView) const;
  TMatchAttributes ResolveMatchAttributes(const TView& otherView, const TView& ownView, TTable* other, int32_t b);
  std::unique_ptr<TAttributeAggregate> MakeInnerAggregate(TTable* other) const;
  // Initializes the inner aggregate and takes its dependencies, errors and display settings.
  void TakeInnerAggregateState(TAttributeAggregate& inner);
  // The value index of every own record, over usedCount values.
  void SetRecordValues(const std::vector<int32_t>& rv, int32_t usedCount);
  // The inner aggregate's values that the own records use.
  void TakeUsedValues(const TAttributeAggregate& inner, const std::vector<int32_t>& usedValues);
};

}  // namespace DudizezAzevoz
