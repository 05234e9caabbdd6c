/*
 * Creates on demand the hidden pairs of actions that sort a chart by its headers, one descending
 * and one ascending per header expression, and finds them again later. Each new action gets one
 * TActionStepSetLevelSort step and goes into the global table, which lets TTableItemAction run it
 * on an item of any table. The UIDs are computed from fixed values, so a lookup by UID is enough
 * to find an action and no list is kept here.
 */
#include "actions/UAutoSortActions.h"

#include "actions/UActionStepViews.h"
#include "actions/UTableItemAction.h"
#include "lu/assert_cast.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <memory>

namespace DudizezAzevoz {

namespace {

constexpr TUID SortBase{0, 6};

// The expression and direction count only when the action is made; an action already found under
// the UID is returned as it stands.
TTableItemAction* SortAction(TMultiDataSet& dataSet, const TUID& uid, const std::string& expression, bool ascending) {
  if (dataSet.GetAttributeByUID(uid) == nullptr) {
    TTable* global = dataSet.GetGlobalTable();
    auto action = std::make_unique<TTableItemAction>(global);
    action->SetUID(uid);
    // The name is kept as given: the actions are found by UID, never by name in an expression.
    action->FName = "Sort action";
    action->SetDisplayName("Auto Sort Action");
    action->TempAttributeFor = taSortAction;
    auto step = std::make_unique<TActionStepSetLevelSort>();
    step->SetExpressionText(0, expression);
    step->SetExpressionText(1, ascending ? "True" : "False");
    action->AddActionStep(std::move(step), -1);
    global->AddAttribute(std::move(action), false, false);
  }
  return lu::assert_cast<TTableItemAction>(dataSet.GetAttributeByUID(uid));
}

}  // namespace

std::pair<TTableItemAction*, TTableItemAction*> GetAutoSortActions(TMultiDataSet& dataSet, const TUID& base,
                                                                   const std::string& expression) {
  // Chained: the ascending UID builds on the descending one, so both follow from base. With
  // another derivation, actions already stored under the present UIDs would no longer be found.
  const TUID first = TUID::Combine(base, SortBase);
  const TUID second = TUID::Combine(first, SortBase);
  TTableItemAction* descending = SortAction(dataSet, first, expression, false);
  return {descending, SortAction(dataSet, second, expression, true)};
}

std::array<TSortActionPair, 3> TAutoSortActions::SortActionPairs() {
  const std::pair<TUID, const char*> pairs[] = {
      {SortBase, SizeOrAttributeHeaderExpression},
      {TUID::Combine(SortBase, TUID()), CategoryValueHeaderExpression},
      {TUID::Combine(SortBase, TUID::TempId()), PairedLabelHeaderExpression},
  };
  std::array<TSortActionPair, 3> result;
  for (size_t i = 0; i < 3; ++i) {
    const auto [descending, ascending] = GetAutoSortActions(FDataSet, pairs[i].first, pairs[i].second);
    result[i] = {descending, ascending};
  }
  return result;
}

}  // namespace DudizezAzevoz
