#pragma once

#include "UEnumerations.h"
#include "lu/typelist.h"
#include "model/ULUColor.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

class IModelContext;
class TDashboard;
class TDashboardItem;
class TDashboardItemContainer;
class TDashboardItemSettings;
class TJSONObject;
class TLoadSave;
class TTable;

// The dashboard item kinds by registered name; every creator takes the owning dashboard.
using TDashboardItemTypeList = lu::TypeList<TDashboardItem, TDashboard*>;

// The program's dashboard item kinds, built once from UDashboardItemTypes.def.
const TDashboardItemTypeList& DashboardItemRegistry();

// A bar of filter controls: the header bar of an item, the top and right bars of a dashboard. The UID
// names the bar in the designer's tree and is not stored.
struct TFilterBar {
  TUID UID = TUID::CreateUnique();
  std::vector<TControlRef> FiltersList;
};

// One element shown on a dashboard; the dashboard owns it, and the kinds add what they show.
class TDashboardItem : public TMixinUID {
 public:
  std::string Name;
  // Unique among the items of the owning dashboard, letter case ignored (see SetID).
  std::string ID;
  TDashboardItemType Position;
  bool showheader = true;
  // The item paints BackgroundColor behind itself.
  bool usebackground = false;
  TLUColor BackgroundColor{TUID(), std::string(), 0xFFF5F5F5u, cmCustom};

  // The UID is fresh. The owner may be null: then the item reaches no application.
  TDashboardItem(TDashboard* owner, std::string name, TDashboardItemType position);
  TDashboardItem(const TDashboardItem&) = delete;
  TDashboardItem& operator=(const TDashboardItem&) = delete;
  virtual ~TDashboardItem();

  // "type" "dashel" and "subtype" the registered name; unless shortForm, the item's identity, name,
  // position and table.
  virtual void WriteJSON(TJSONObject& json, bool shortForm) const;
  // "$type" when saving (not for a pass that collects identity keys), then "Name", "FUID" and "Position";
  // a missing or out-of-range position loads as dtCenterPane.
  virtual void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  // The UID is the source's only with keepUID; the owner is never copied.
  virtual void Assign(const TDashboardItem& source, bool keepUID);
  // The application's global table; none without a dashboard or application.
  virtual TTable* GetTable() const;
  virtual std::vector<TControlRef> GetActiveFilterUIDs() const = 0;
  virtual TDashboardItemSettings* GetSettings();
  virtual const TDashboardItemSettings* GetSettingsConst() const;
  // The element that saves the settings; empty when the item saves them inline or has none.
  virtual std::string GetSettingsTagName() const;

  // Without an owner the text as it is, else the owner's unique form of it for this item.
  void SetID(const std::string& id);
  // A top or bottom pane that shows its header and is not a tab of a tab container.
  bool IsCollapsible() const;
  // False for an item that cannot collapse; else its collapse state, expanded until toggled.
  bool IsCollapsed();
  void ToggleCollapsed();
  // The container whose element holds this item's element, or none.
  TDashboardItemContainer* GetParentContainer() const;

  // The dashboard that holds the item from now on.
  void SetOwner(TDashboard* owner) { FOwner = owner; }
  // Throws "Object is nullptr" for an item without dashboard.
  TDashboard* GetDashboard() const;
  // The dashboard's application as the model sees it; none without dashboard.
  IModelContext* ModelContext() const;

 private:
  TDashboard* FOwner;
  bool collapsed = false;
};

// The registered name of the item's kind; an unregistered kind is a broken invariant ("Type unknown").
std::string TypeNameOf(const TDashboardItem& item);
// A new item of the kind registered under the name, for the dashboard; lu::unknown_type_name for a
// name that no kind has.
lu::owning_ptr<TDashboardItem> CreateDashboardItem(const std::string& typeName, TDashboard* dashboard);

}  // namespace DudizezAzevoz
