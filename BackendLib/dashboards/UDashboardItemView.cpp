/*
 * Implements the dashboard item that wraps one view and passes table, filter and settings queries
 * on to it. Loading from XML or a stream and Assign put a new view in place of the old one, so
 * pointers into the former view do not outlive these calls. NewView makes each of these views,
 * with the item's application interfaces and a fresh UID.
 */
#include "dashboards/UDashboardItemView.h"

#include "UAssert.h"
#include "datasources/UKivTemporaryLevel.h"
#include "json/UJSONBuilder.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UStreamLoadSave.h"
#include "views/UView.h"

#include <utility>

namespace DudizezAzevoz {

TDashboardItemView::TDashboardItemView(TDashboard* owner, const std::string& name, TDashboardItemType position)
    : TDashboardItem(owner, name.empty() ? "New chart" : name, position), FView(NewView()) {}

TDashboardItemView::TDashboardItemView(TDashboard* owner) : TDashboardItemView(owner, "", dtBottomPane) {}

TDashboardItemView::~TDashboardItemView() = default;

// A view of its own UID, so that even a new item's JSON can name its view.
std::unique_ptr<TView> TDashboardItemView::NewView() {
  // Uses the item's name and model interfaces, so the base class must be constructed first.
  // FOwnerName points at the item's Name rather than copying it: a renamed item needs no update
  // here, but the view must not outlive the item.
  auto view = std::make_unique<TView>(this, ModelReader(), ModelEditor(), ModelSession(), ModelSettings());
  view->FOwnerName = &Name;
  view->FUID = TUID::CreateUnique();
  return view;
}

void TDashboardItemView::WriteJSON(TJSONObject& json, bool shortForm) const {
  TDashboardItem::WriteJSON(json, shortForm);
  json.Add("lastqs", FView->LastAppliedQS.ToInt());
  if (!shortForm) json.Add("viewref", FView->UID());
}

void TDashboardItemView::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TDashboardItem::tofromXML(ToFrom, node);
  if (ToFrom.Mode() == lseLoadXML || ToFrom.Mode() == lseLoadBinary) FView = NewView();
  if (ToFrom.Context() && ToFrom.Context()->IdentityKeyCallback) return;
  // Saving creates the child here; loading a document without it reads from an empty element.
  FView->tofromXML(ToFrom, node->GetOrAddChild("View"));
  FView->FDashboardItem = this;
  FView->FOwnerName = &Name;
}

void TDashboardItemView::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  if (ToFrom.isSaving()) {
    FView->tofromStream(ToFrom, stream, UID());
    return;
  }
  // Reads into a local view first: if the read throws, the item keeps its old view untouched.
  std::unique_ptr<TView> loaded = NewView();
  loaded->tofromStream(ToFrom, stream, UID());
  FView = std::move(loaded);
}

void TDashboardItemView::Assign(const TDashboardItem& source, bool keepUID) {
  const auto* other = dynamic_cast<const TDashboardItemView*>(&source);
  LU_ASSERT_MSG(other != nullptr, "invalid cast: wrong type or null");
  TDashboardItem::Assign(source, keepUID);
  // TView::Assign never copies the UID: the new view keeps its own.
  auto view = NewView();
  // The new view starts with this item's application and takes over that of the source view before
  // the contents are copied.
  view->SetModelOf(*other->FView);
  view->Assign(*other->FView, keepUID ? lamDuplicate : lamCopy);
  FView = std::move(view);
}

TTable* TDashboardItemView::GetTable() const {
  if (FView->HasModel()) return FView->GetTable();
  return TDashboardItem::GetTable();
}

std::vector<TControlRef> TDashboardItemView::GetActiveFilterUIDs() const { return FView->Settings.ActiveFiltersList; }

// Points into the current view, so fetch it again after a load or an Assign.
TDashboardItemSettings* TDashboardItemView::GetSettings() { return &FView->Settings; }

const TDashboardItemSettings* TDashboardItemView::GetSettingsConst() const { return &FView->Settings; }

std::string TDashboardItemView::GetSettingsTagName() const { return "View"; }

TTemporaryLevelPlace TemporaryLevelPlaceOf(TDashboardItem* item) {
  if (item == nullptr) return nullptr;
  auto* view = dynamic_cast<TDashboardItemView*>(item);
  // An item of another kind still gets its dashboard context, with null for the level settings.
  return {TDashboardItemOrSettings::ForItem(item), view != nullptr && view->FView ? &view->FView->Settings : nullptr};
}

}  // namespace DudizezAzevoz
