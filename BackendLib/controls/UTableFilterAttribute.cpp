#include "controls/UTableFilterAttribute.h"

#include "UAssert.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UTableItemControl.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "model/UModelReader.h"
#include "model/UModelRoles.h"
#include "model/UModelSession.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/joins/UJoinGraph.h"
#include "ukiv/UKivTokensText.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// A control reached only through a step back from a join table filters without its attribute showing here.
constexpr double NearControlDistance = 1000;

// The UIDs of the controls that may filter a table, each once: the application-wide filters, then the
// end user's own filters, which act on every table they reach as the application-wide ones do. The
// filter attribute is what "isfilteredbyenduserfilters" reads: without the end user's filters it would
// answer false for every record they remove (a plainly wrong result).
std::vector<TUID> FilterCandidates(IModelReader& reader, IModelSession& session) {
  std::vector<TUID> uids;
  std::set<TUID> seen;
  const auto add = [&](const TUID& uid) {
    if (seen.insert(uid).second) uids.push_back(uid);
  };
  for (const TUID& uid : reader.FilterControlUIDs()) add(uid);
  for (const TControlRef& entry : session.UserFilterControls()) add(entry.UID);
  return uids;
}

}  // namespace

std::vector<TTableItemControl*> GetFilteringControls(TTable& table) {
  IModelReader* reader = table.ModelReader();
  if (reader == nullptr || FilterCandidates(*reader, *lu::assert_not_null(table.ModelSession())).empty()) return {};
  return GetFilteringControls(table, TJoinGraph(*table.MultiDataSet));
}

std::vector<TTableItemControl*> GetFilteringControls(TTable& table, const TJoinGraph& graph) {
  std::vector<TTableItemControl*> controls;
  IModelReader* reader = table.ModelReader();
  if (reader == nullptr) return controls;
  const std::vector<TUID> candidates = FilterCandidates(*reader, *lu::assert_not_null(table.ModelSession()));
  if (candidates.empty()) return controls;
  const std::set<TTableItem*> visible = table.ResolvedVisibleItems();
  for (const TUID& uid : candidates) {
    TTableItem* item = table.MultiDataSet->GetAttributeByUIDNoCreate(uid);
    TTableItemControl* control = item ? item->AsTableItemControl() : nullptr;
    if (control == nullptr) continue;
    const double distance = graph.ShortestPathCost(&table, control->Table());
    if (distance < 0) continue;
    if (control->FUserFilterKind != ufFiltered && distance < NearControlDistance) {
      // A plain filter of a table close by filters this one only through an attribute shown here.
      if (TTableItem* filtered = control->FindFilterAttribute();
          filtered != nullptr && !visible.contains(filtered->ResolvedItem()))
        continue;
    }
    controls.push_back(control);
  }
  return controls;
}

TAttributeExpression* SetTableAttribute(TTable& table, const std::string& name, const TExpressionString& expression,
                                        const TUID& uid, bool isPublic) {
  TTableItem* found = nullptr;
  if (!uid.empty()) {
    // By identity only, with no fall back to the name: the generated filter attribute would otherwise take
    // over a user's expression attribute named "LU_FilterAttr" and overwrite its expression (lost data),
    // and a user's item of another kind under that name would fail the expression check on every update
    // of the filters (user input reaching an assertion).
    found = table.FindAttributeByUID(uid, loSearchCurrentTableOnly);
  } else if (const int32_t index = table.IndexOfAttributeName(afPath, name); index >= 0) {
    if (table.FAttributeArray[static_cast<size_t>(index)]->Availability() != aaHidden)
      found = table.FAttributeArray[static_cast<size_t>(index)].get();
  }
  auto* result = dynamic_cast<TAttributeExpression*>(found);
  if (expression.Text().empty()) {
    if (result != nullptr) table.RemoveAttribute(result, adRemoveAndDescendents, catUnknown);
    return nullptr;
  }
  if (found == nullptr) {
    auto made = std::make_unique<TAttributeExpression>(&table, expression.Settings());
    made->SetUID(uid);
    made->SetName(name);
    made->SetDisplayName(name);
    made->TempAttributeFor = taTableFilter;
    made->SetAvailability(isPublic ? aaPublic : aaPrivate);
    found = result = static_cast<TAttributeExpression*>(table.AddAttribute(std::move(made), isPublic, true));
  }
  LU_ASSERT_REPORT(result != nullptr, "!result || dynamic_cast<TAttributeExpression*>(result)", __LINE__,
                   "this uid already exists, but it is not an expression.");
  const std::string internal =
      FormatForInternal(expression.Text(), table.MultiDataSet, {&table}, 0, DefaultLoadSave(), nullptr);
  if (internal != result->Expression()) {
    result->SetExpression(internal);
    result->DeInitialize("Table attribute changed");
  }
  return result;
}

TAttributeExpression* FilterAttribute(TTable& table) {
  const TUID uid = table.FilterAttributeUID();
  TTableItem* item = table.FindAttributeByUID(uid, loSearchCurrentTableOnly);
  if (item == nullptr) {
    if (IModelReader* context = table.ModelReader()) {
      context->UpdateFilterAttributes();
    } else {
      UpdateFilterAttribute(table);
    }
    item = table.FindAttributeByUID(uid, loSearchCurrentTableOnly);
  }
  return lu::assert_cast<TAttributeExpression>(lu::assert_not_null(item));
}

void UpdateFilterAttribute(TTable& table, const TJoinGraph* graph) {
  std::string text = "false ";
  for (const TTableItemControl* control : graph != nullptr ? GetFilteringControls(table, *graph)
                                                           : GetFilteringControls(table))
    text += "or not filteredby(" + AttributeReferenceText(*control, true, 'B') + ")\n";
  SetTableAttribute(table, "LU_FilterAttr",
                    TExpressionString(TExpressionStringSettings(eslScalar, ertBoolean, {ssAllRecords, ssScope}, genNoHTML),
                                      text),
                    table.FilterAttributeUID(), false);
}

TAttributeExpression* AddViewFilterExpression(TTable& table, const TExpressionString& filter) {
  auto item = std::make_unique<TAttributeExpression>(&table, filter.Settings());
  item->SetUID(TUID::TempId());
  item->TempAttributeFor = taViewRootFilter;
  item->SetName("View_Filter_Expression");
  item->SetExpression(filter.Text());
  item->SetDisplayName("Root filter");
  // A new item outside any table: no ghost or join item can depend on its availability yet.
  item->FAvailability = aaPrivate;
  return table.AddCacheableTemporaryExpression(std::move(item));
}

}  // namespace DudizezAzevoz
