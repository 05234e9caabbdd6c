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
class TDashboardItemSettings;
class TJSONObject;
class TLoadSave;
class TTable;

// The dashboard item kinds by registered name; every creator takes the owning dashboard.
using TDashboardItemTypeList = lu::TypeList<TDashboardItem, TDashboard*>;

// The program's dashboard item kinds, built once from UDashboardItemTypes.def.
const TDashboardItemTypeList& DashboardItemRegistry();

// One element shown on a dashboard; the dashboard owns it, and the kinds add what they show.
class TDashboardItem : public TMixinUID {
 public:
  std::string Name;
  TDashboardItemType Position;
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
  // True for the kinds that hold other items.
  virtual bool IsContainer() const;
  // The application's global table; none without a dashboard or application.
  virtual TTable* GetTable() const;
  virtual std::vector<TControlRef> GetActiveFilterUIDs() const = 0;
  virtual TDashboardItemSettings* GetSettings();
  virtual const TDashboardItemSettings* GetSettingsConst() const;
  // The element that saves the settings; empty when the item saves them inline or has none.
  virtual std::string GetSettingsTagName() const;

  // Throws "Object is nullptr" for an item without dashboard.
  TDashboard* GetDashboard() const;
  // The dashboard's application as the model sees it; none without dashboard.
  IModelContext* ModelContext() const;

 private:
  TDashboard* FOwner;
};

// The registered name of the item's kind; an unregistered kind is a broken invariant ("Type unknown").
std::string TypeNameOf(const TDashboardItem& item);
// A new item of the kind registered under the name, for the dashboard; lu::unknown_type_name for a
// name that no kind has.
lu::owning_ptr<TDashboardItem> CreateDashboardItem(const std::string& typeName, TDashboard* dashboard);

}  // namespace DudizezAzevoz
