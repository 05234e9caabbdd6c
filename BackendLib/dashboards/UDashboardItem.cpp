#include "dashboards/UDashboardItem.h"

#include "UEnumTables.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemView.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelContext.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <utility>

namespace DudizezAzevoz {

// The placeholders live in a namespace of their own, unnamed inside it: their names hide nothing that
// exists there, and no definition clashes with the class once it is built or with another unit's.
namespace unbuilt {
namespace {

#define DASH_ITEM_UNBUILT(Class)                                                                            \
  class Class final : public TDashboardItem {                                                               \
   public:                                                                                                  \
    explicit Class(TDashboard*)                                                                             \
        : TDashboardItem(lu::RefuseUnavailable<TDashboard*>("dashboard item", #Class), {}, dtBottomPane) {} \
    std::vector<TControlRef> GetActiveFilterUIDs() const override { return {}; }                            \
  };
#include "dashboards/UDashboardItemTypes.def"

TDashboardItemTypeList BuildDashboardItemRegistry() {
  TDashboardItemTypeList registry;
#define DASH_ITEM_TYPE(Class, name) registry.List.emplace_back(lu::StringAndType<Class>(name));
#include "dashboards/UDashboardItemTypes.def"
  registry.CheckNames("DashboardItemTypeList");
  return registry;
}

}  // namespace
}  // namespace unbuilt

namespace {

bool CollectsIdentityKeys(const TLoadSave& ToFrom) {
  return ToFrom.Context() != nullptr && static_cast<bool>(ToFrom.Context()->IdentityKeyCallback);
}

}  // namespace

const TDashboardItemTypeList& DashboardItemRegistry() {
  static const TDashboardItemTypeList registry = unbuilt::BuildDashboardItemRegistry();
  return registry;
}

namespace {

// Built and checked at start-up, before anything reads it.
[[maybe_unused]] const bool DashboardItemRegistryChecked = (DashboardItemRegistry(), true);

}  // namespace

TDashboardItem::TDashboardItem(TDashboard* owner, std::string name, TDashboardItemType position)
    : Name(std::move(name)), Position(position), FOwner(owner) {
  FUID = TUID::CreateUnique();
}

TDashboardItem::~TDashboardItem() = default;

void TDashboardItem::WriteJSON(TJSONObject& json, bool shortForm) const {
  json.Add("type", "dashel");
  json.Add("subtype", TypeNameOf(*this));
  if (shortForm) return;
  json.Add("opened", true);
  json.AddObject("name", ApplicationStringToJSON(Name));
  json.Add("itemid", UID());
  json.Add("position", DashboardItemPositionTexts.Lookup(Position));
  if (const TTable* table = GetTable()) json.Add("tableid", table->UID());
}

void TDashboardItem::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  const TDashboardItemTypeList& registry = DashboardItemRegistry();
  if (!CollectsIdentityKeys(ToFrom)) ToFrom.SaveTypeName(node, registry.TypeNameOf(this), registry);
  // An item without table leaves the context's table as it was.
  if (ToFrom.isSaving())
    if (const TTable* table = GetTable()) ToFrom.SetContextTable(table->UID());
  if (CollectsIdentityKeys(ToFrom)) ToFrom.Context()->IdentityKeyCallback("FUID");
  ToFrom.tofromDisplayText(node, Name, "Name", "");
  ToFrom.tofromUID(node, FUID, "FUID");
  ToFrom.tofromEnum(node, Position, "Position", TDashboardItemType(dtCenterPane));
  ToFrom.tofromBool(node, usebackground, "usebackground", false);
  ToFrom.tofromColor(node, BackgroundColor, "BackgroundColor", 0xFFF5F5F5u);
}

void TDashboardItem::Assign(const TDashboardItem& source, bool keepUID) {
  FUID = keepUID ? source.FUID : TUID::CreateUnique();
  Position = source.Position;
  Name = source.Name;
  ID = source.ID;
  showheader = source.showheader;
  usebackground = source.usebackground;
  BackgroundColor = source.BackgroundColor;
}

TTable* TDashboardItem::GetTable() const {
  IModelContext* context = ModelContext();
  return context ? context->MultiDataSet().GetGlobalTable() : nullptr;
}

TDashboardItemSettings* TDashboardItem::GetSettings() { return nullptr; }

const TDashboardItemSettings* TDashboardItem::GetSettingsConst() const { return nullptr; }

std::string TDashboardItem::GetSettingsTagName() const { return {}; }

void TDashboardItem::SetID(const std::string& id) { ID = FOwner ? FOwner->MakeUniqueItemID(id, this) : id; }

bool TDashboardItem::IsCollapsible() const {
  if (Position != dtTopPane && Position != dtBottomPane) return false;
  if (!showheader) return false;
  const TDashboardItemContainer* container = GetParentContainer();
  return !(container && container->isTabContainer);
}

bool TDashboardItem::IsCollapsed() { return IsCollapsible() && collapsed; }

void TDashboardItem::ToggleCollapsed() {
  if (IsCollapsible()) collapsed = !collapsed;
}

TDashboardItemContainer* TDashboardItem::GetParentContainer() const {
  if (!FOwner) return nullptr;
  const TSmallGroupedListItem* element = FOwner->DashelTree.FindNode(FUID);
  if (!element) return nullptr;
  const TSmallGroupedListItem* parent = FOwner->DashelTree.Find(element->Parent.UID);
  if (!parent) return nullptr;
  return dynamic_cast<TDashboardItemContainer*>(FOwner->FindDashboardItem(parent->Item.UID));
}

TDashboard* TDashboardItem::GetDashboard() const {
  if (FOwner == nullptr) throw lu::exception("Object is nullptr");
  return FOwner;
}

IModelContext* TDashboardItem::ModelContext() const { return FOwner ? FOwner->Application : nullptr; }

std::string TypeNameOf(const TDashboardItem& item) { return DashboardItemRegistry().TypeNameOf(&item); }

lu::owning_ptr<TDashboardItem> CreateDashboardItem(const std::string& typeName, TDashboard* dashboard) {
  return DashboardItemRegistry().CreateByTypeName(typeName, dashboard);
}

}  // namespace DudizezAzevoz
