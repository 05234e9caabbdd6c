#include "tables/UTable.h"

#include "UAssert.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UTableItemControl.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "lu/exception.h"
#include "model/UModelContext.h"
#include "tables/UMultiDataSet.h"
#include "tables/joins/UJoinGraph.h"
#include "ukiv/UKivTokensText.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {

namespace {

// The fixed second input from which every table derives the UID of its filter attribute.
constexpr TUID FilterAttributeSeed{0, 8};
// A control reached only through a step back from a join table filters without its attribute showing here.
constexpr double NearControlDistance = 1000;

}  // namespace

void TTable::CopyControlSelections(bool hide, bool viaControls) {
  if (viaControls) throw lu::exception("Hide and show only through the filter controls is not available yet.");
  if (FSelectedRecords.SelectedCount() == 0) return;
  if (!hide) FSelectedRecords.Invert();
  const int32_t records = DataCount();
  for (int32_t record = 0; record < records; ++record) {
    if (FSelectedRecords.IsSelected(record) && !FHiddenRecords.IsSelected(record)) FHiddenRecords.Select(record);
  }
  FSelectedRecords.Clear();
}

std::set<TTableItem*> TTable::ResolvedVisibleItems() const {
  std::set<TTableItem*> items;
  for (const auto& attribute : FAttributeArray) {
    if (attribute->Availability() == aaHidden) continue;
    if (TTableItem* resolved = attribute->ResolveForTable(0, nullptr)) items.insert(resolved);
  }
  return items;
}

std::vector<TTableItemControl*> TTable::GetFilteringControls() {
  const IModelContext* context = ModelContext();
  if (context == nullptr || context->FilterControlUIDs().empty()) return {};
  return GetFilteringControls(TJoinGraph(*MultiDataSet));
}

std::vector<TTableItemControl*> TTable::GetFilteringControls(const TJoinGraph& graph) {
  std::vector<TTableItemControl*> controls;
  const IModelContext* context = ModelContext();
  if (context == nullptr || context->FilterControlUIDs().empty()) return controls;
  const std::set<TTableItem*> visible = ResolvedVisibleItems();
  for (const TUID& uid : context->FilterControlUIDs()) {
    TTableItem* item = MultiDataSet->GetAttributeByUIDNoCreate(uid);
    TTableItemControl* control = item ? item->AsTableItemControl() : nullptr;
    if (control == nullptr) continue;
    const double distance = graph.ShortestPathCost(this, control->Table());
    if (distance < 0) continue;
    if (control->SelectionKind == 0 && distance < NearControlDistance) {
      // A plain filter of a table close by filters this one only through an attribute shown here.
      if (TTableItem* filtered = control->FindFilterAttribute();
          filtered != nullptr && !visible.contains(filtered->ResolvedItem()))
        continue;
    }
    controls.push_back(control);
  }
  return controls;
}

TAttributeExpression* TTable::SetTableAttribute(const std::string& name, const TExpressionString& expression,
                                                const TUID& uid, bool isPublic) {
  TTableItem* found = nullptr;
  if (!uid.empty()) {
    // By identity only: an attribute of the user that happens to carry the name is not this one.
    found = FindAttributeByUID(uid, loSearchCurrentTableOnly);
  } else if (const int32_t index = IndexOfAttributeName(afPath, name); index >= 0) {
    if (FAttributeArray[static_cast<size_t>(index)]->Availability() != aaHidden)
      found = FAttributeArray[static_cast<size_t>(index)].get();
  }
  auto* result = dynamic_cast<TAttributeExpression*>(found);
  if (expression.Text().empty()) {
    if (result != nullptr) RemoveAttribute(result, adRemoveAndDescendents, catUnknown);
    return nullptr;
  }
  if (found == nullptr) {
    auto made = std::make_unique<TAttributeExpression>(this);
    made->SetUID(uid);
    made->SetName(name);
    made->SetDisplayName(name);
    made->TempAttributeFor = taTableFilter;
    // Not in the table yet: no ghost or join item can depend on its availability.
    made->FAvailability = isPublic ? aaPublic : aaPrivate;
    found = result = static_cast<TAttributeExpression*>(AddAttribute(std::move(made), isPublic, true));
  }
  LU_ASSERT_REPORT(result != nullptr, "!result || dynamic_cast<TAttributeExpression*>(result)", __LINE__,
                   "this uid already exists, but it is not an expression.");
  const std::string internal = FormatForInternal(expression.Text(), MultiDataSet, {this}, 0, DefaultLoadSave(), nullptr);
  if (internal != result->Expression()) {
    result->DeInitialize("Table attribute changed");
    result->SetExpression(internal);
  }
  return result;
}

TUID TTable::FilterAttributeUID() const { return TUID::Combine(UID(), FilterAttributeSeed); }

TAttributeExpression* TTable::FilterAttribute() {
  const TUID uid = FilterAttributeUID();
  TTableItem* item = FindAttributeByUID(uid, loSearchCurrentTableOnly);
  if (item == nullptr) {
    if (IModelContext* context = ModelContext()) {
      context->UpdateFilterAttributesOfTables();
    } else {
      UpdateFilterAttribute();
    }
    item = FindAttributeByUID(uid, loSearchCurrentTableOnly);
  }
  return lu::assert_cast<TAttributeExpression>(lu::assert_not_null(item));
}

void TTable::UpdateFilterAttribute(const TJoinGraph* graph) {
  std::string text = "false ";
  for (const TTableItemControl* control : graph != nullptr ? GetFilteringControls(*graph) : GetFilteringControls())
    text += "or not filteredby(" + AttributeReferenceText(*control, true, 'A') + ")\n";
  SetTableAttribute("LU_FilterAttr", TExpressionString(TAttributeExpression::DefaultExpressionSettings(), text),
                    FilterAttributeUID(), false);
}

TAttributeExpression* TTable::AddViewFilterExpression(const TExpressionString& filter) {
  auto item = std::make_unique<TAttributeExpression>(this, filter.Settings());
  item->SetUID(TUID::TempId());
  item->TempAttributeFor = taViewRootFilter;
  item->SetName("View_Filter_Expression");
  item->SetExpression(filter.Text());
  item->SetDisplayName("Root filter");
  // A new item outside any table: no ghost or join item can depend on its availability yet.
  item->FAvailability = aaPrivate;
  return AddCacheableTemporaryExpression(std::move(item));
}

TAttributeExpression* TTable::AddCacheableTemporaryExpression(std::unique_ptr<TAttributeExpression> item) {
  return lu::assert_cast<TAttributeExpression>(AddCacheableTemporaryTableItem(std::move(item)));
}

std::unordered_map<TUID, std::pair<TTableItem*, TTableItem*>> TTable::ViewerAttributeMap(int32_t useKind) {
  std::set<TUID> listed;
  for (const auto& entry : FViewerAttributesList) listed.insert(entry.first);
  std::unordered_map<TUID, std::pair<TTableItem*, TTableItem*>> map;
  for (const auto& attribute : FAttributeArray) {
    if (listed.contains(attribute->FUID) && attribute->IsUsableFor(useKind))
      map.emplace(attribute->FUID, std::make_pair(attribute.get(), attribute.get()));
  }
  return map;
}

}  // namespace DudizezAzevoz
