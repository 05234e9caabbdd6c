#pragma once

#include "UEnumerations.h"
#include "lu/typelist.h"
#include "model/UExpressionString.h"
#include "model/ULUColor.h"
#include "model/UMergeTypes.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class IModelEditor;
class IModelReader;
class IModelSession;
class IModelSettings;
class TDashboard;
class TDashboardItem;
class TDashboardItemSettings;
class TJSONObject;
class TLoadSave;
class TProfileTiming;
class TTable;
struct TTreeMapNodeConst;

// The dashboard item kinds by registered name; every creator takes the owning dashboard.
using TDashboardItemTypeList = lu::TypeList<TDashboardItem, TDashboard*>;

// The program's dashboard item kinds, built once from UDashboardItemTypes.def in application/.
const TDashboardItemTypeList& DashboardItemRegistry();

// A bar of filter controls: the header of an item, the top and right bars of a dashboard. The UID
// names the bar in the viewer only and is not stored.
struct TFilterBar {
  TUID UID = TUID::CreateUnique();
  std::vector<TControlRef> FiltersList;
};

// One element shown on a dashboard; the dashboard owns it, and the kinds add what they show.
class TDashboardItem : public TMixinUID {
 public:
  // Internal identifier, unique among the items of the dashboard (SetID).
  std::string ID;
  bool singlelineheader = true;
  bool showlargetitles = true;
  // The item paints BackgroundColor behind itself.
  bool usebackground = false;
  TLUColor BackgroundColor{TUID(), std::string(), 0xFFF5F5F5u, cmCustom};
  bool customtitlecolor = false;
  TLUColor TitleColor{TUID(), std::string(), 0x8A000000u, cmCustom};
  bool AllowMaximize = true;
  TFilterBar FiltersHeader;
  // The information text behind the item's "info" button.
  TExpressionString DashelHelp;
  TExpressionString DisplayName;
  TExpressionString DisplaySubTitle;
  TDashboardItemType Position;
  // The key of the item's application string: its name in the designer.
  std::string Name;
  bool sizesArePercentages = true;
  // Width of left and right panes, height of top and bottom panes.
  int32_t defaultSize = 50;
  bool alwaysshowtitle = true;
  bool showsplitters = true;
  bool showheader = true;
  bool fillcontent = false;
  TActionRef HeaderActionList;
  std::string HeaderActionIcon;
  TExpressionString HeaderActionVisibility;
  TActionRef TitleActionList;
  std::string TitleActionIcon;
  TExpressionString TitleActionVisibility;
  TExpressionString ExpandedByDefault;

  // The UID and the header bar's UID are fresh. The owner may be null: then the item reaches no
  // application. Restricted scopes limit the item's expressions to all records and view expressions.
  TDashboardItem(TDashboard* owner, bool restrictedScopes, std::string name, TDashboardItemType position);
  TDashboardItem(TDashboard* owner, std::string name, TDashboardItemType position);
  TDashboardItem(const TDashboardItem&) = delete;
  TDashboardItem& operator=(const TDashboardItem&) = delete;
  virtual ~TDashboardItem();

  // "type" "dashel" and "subtype" the registered name; unless shortForm, every setting the designer
  // shows, the collapse state, the resolved colours and the table and actions when there are any.
  virtual void WriteJSON(TJSONObject& json, bool shortForm) const;
  // The document form; a missing member takes its load default, which often differs from the value
  // of a new item. "$type" is not written for a pass that collects identity keys.
  virtual void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  // Every stored setting; the UIDs (item and header bar) are the source's only with keepUID. The
  // owner and the collapse state are never copied.
  virtual void Assign(const TDashboardItem& source, bool keepUID);
  // True for the kinds that hold other items.
  virtual bool IsContainer() const;
  // A container that shows its children as tabs; its children are never collapsible.
  virtual bool ShowsChildrenAsTabs() const;
  // The application's global table; none without a dashboard or application.
  virtual TTable* GetTable() const;
  virtual std::vector<TControlRef> GetActiveFilterUIDs() const = 0;
  virtual TDashboardItemSettings* GetSettings();
  virtual const TDashboardItemSettings* GetSettingsConst() const;
  // The element that saves the settings; empty when the item saves them inline or has none.
  virtual std::string GetSettingsTagName() const;

  // Throws "Object is nullptr" for an item without dashboard.
  TDashboard* GetDashboard() const;
  // The dashboard that holds the item from now on.
  void SetOwner(TDashboard* owner) { FOwner = owner; }
  // Without an owner the text as it is, else the owner's unique form of it for this item.
  void SetID(const std::string& id);
  // The roles of the dashboard's application, one each; none without dashboard.
  IModelReader* ModelReader() const;
  IModelEditor* ModelEditor() const;
  IModelSession* ModelSession() const;
  IModelSettings* ModelSettings() const;

  // The texts and action states the viewer shows, evaluated for the item's table; nothing without a
  // table. The texts are evaluated at the root node of what the item's renderer shows when there is
  // one, else on a temporary level of the table. Evaluation never throws: an erroneous text is "", an
  // erroneous condition false, and an empty visibility true.
  void WriteViewerJSON(TJSONObject& json, const TTreeMapNodeConst* root = nullptr) const;
  // DisplayName evaluated to text, at the root node when one is given; "" when it has errors or there
  // is no table.
  std::string EvaluateDisplayName(const TTreeMapNodeConst* root = nullptr) const;
  // DisplaySubTitle evaluated to text, likewise.
  std::string EvaluateSubTitle(const TTreeMapNodeConst* root = nullptr) const;

  // A top or bottom pane with a header that no tab container holds.
  bool IsCollapsible() const;
  // Computed from ExpandedByDefault on first use, then kept until toggled; false when not collapsible.
  bool IsCollapsed() const;
  void ToggleCollapsed();
  // The state as given, known from now on; an item that cannot collapse still reads as expanded.
  void SetCollapsed(bool value);
  // The next IsCollapsed computes the state from ExpandedByDefault again.
  void ForgetCollapsed() { collapsedKnown = false; }
  // The container whose element holds the item's element; none at the top level or outside a dashboard.
  TDashboardItem* GetParentContainer() const;

  // The profiler scope of one render of the item; it ends when the result is destroyed.
  std::unique_ptr<TProfileTiming> StartRenderTiming() const;

  // Merges an item that mine and theirs both hold: the header bar's controls (their order matters),
  // the settings by their tag, then every other member; handled names the members already merged. In
  // a difference an item new on both sides is compared with a new item of its kind.
  static void ThreewayMerge(const Pointers<TDashboardItem>& ptrs, Nodes& nodes, MergeResult result,
                            TMergeConflict& parent, TMergeIgnoredKeys handled);

 private:
  friend lu::owning_ptr<TDashboardItem> CloneDashboardItem(const TDashboardItem& source);
  friend void CreateDashboardItemConflict(const Pointers<TDashboardItem>& ptrs, Nodes& nodes, MergeResult result,
                                          TMergeConflict& parent);

  TDashboard* FOwner;
  mutable bool collapsed = false;
  mutable bool collapsedKnown = false;

  void tofromOldHelp(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  void tofromDefaultSize(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  std::string EvaluateText(const TExpressionString& expression, TTable* table, const TTreeMapNodeConst* root) const;
};

// The registered name of the item's kind; an unregistered kind is a broken invariant ("Type unknown").
std::string TypeNameOf(const TDashboardItem& item);
// A new item of the kind registered under the name, for the dashboard; lu::unknown_type_name for a
// name that no kind has.
lu::owning_ptr<TDashboardItem> CreateDashboardItem(const std::string& typeName, TDashboard* dashboard);
// A conflict under parent for an item whose merge did not succeed, kept when it has something to
// resolve.
void CreateDashboardItemConflict(const Pointers<TDashboardItem>& ptrs, Nodes& nodes, MergeResult result,
                                 TMergeConflict& parent);
// A new item of the source's kind for the source's dashboard with every setting copied and new UIDs.
lu::owning_ptr<TDashboardItem> CloneDashboardItem(const TDashboardItem& source);

}  // namespace DudizezAzevoz
