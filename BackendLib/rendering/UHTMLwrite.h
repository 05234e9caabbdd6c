#pragma once

// The render writer: the one object through which the request handler turns the open application's
// active dashboard into what the web client shows. It finds the render objects of dashboard items,
// renders every item of the active dashboard with its counts and filter panes, and records and follows
// the browser's back-and-forward navigation between dashboard states.

#include "model/UModelRoles.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace DudizezAzevoz {

class IModelReader;
class TDashboard;
class TDashboardItem;
class TJSONArray;
class TJSONObject;
class TRenderDashboardItem;
class TRenderViewWeb;
class TTable;
class TTableItemControl;
struct TDependencyCallback;

// What the writer asks of the request handler that owns it.
class IRenderReplyTarget {
 public:
  // Writes the raw JSON text into the reply under key only when it differs from the text last sent
  // under section "." key to this client tab; remembers it. Whether it wrote.
  virtual bool AddIfChanged(TJSONObject& reply, const std::string& section, const std::string& key,
                            const std::string& text) = 0;
  // The session may use the designer.
  virtual bool DeveloperSession() const = 0;

 protected:
  ~IRenderReplyTarget() = default;
};

class THTMLwrite {
 public:
  // A writer that only collects render objects (the node information's own tests).
  THTMLwrite() = default;
  // target may be null: then "filterinfo" is never written and every session counts as a designer's.
  // The writer asks every role of the model itself and hands all of them on (the end user's filter
  // lists, the filters acting on an item), so it holds the four together.
  THTMLwrite(IRenderReplyTarget* target, TModelRoles application);
  virtual ~THTMLwrite();

  TModelRoles Application() const { return FApplication; }

  // The render object of the dashboard item with that UID: one added to this writer, else the item's
  // own (GetRenderItem); none when no item has the UID or its kind has none.
  TRenderDashboardItem* RenderObjectOfItem(const TUID& item) const;
  // Not owned: the render object lives in its table. A later one for the same item replaces it.
  void AddRenderObject(TRenderDashboardItem& render);

  // The dashboard item found among the active dashboard's items, else among all dashboards'; its render
  // object from its table (made when there is none).
  TRenderDashboardItem* GetRenderItem(const TUID& uid) const;
  TRenderDashboardItem* GetRenderItemOf(TDashboardItem* item) const;
  // The same when it is the web view of a chart item; none for an item of another kind.
  TRenderViewWeb* GetRenderViewWeb(const TUID& uid) const;

  // Renders every item of the active dashboard into reply: "dashboardid", "dashboarddisplayname",
  // "renderinfo", the active item's counts and, when it changed for this tab, "filterinfo". No active
  // dashboard: "Object is nullptr". params is read for "dofilter" only.
  void RenderDashboard(TJSONObject& reply, const std::map<std::string, std::string>& params,
                       const TDependencyCallback& deps);

  // The filter panes: "top", "right", one member per item header, "user" and "canAddUserFilters". The
  // object is left open for the caller.
  void WriteFilterInfo(TJSONObject& info, const TDependencyCallback& deps);
  // Tells every gray-value filter which gray-value computations of the visible items apply to it, and
  // moves controls that items filter by but no pane shows into the right pane.
  void CalculateFiltersAvailability(const TDependencyCallback& deps);
  // The viewer's tree of the attributes the end user may add as filters on the active dashboard.
  void GetUserFilterList(std::string& reply, const std::string& filterText, const TDependencyCallback& deps);

  // Records the dashboard state as a new history entry and answers "backforward" with its hash; a
  // request that came from the history itself (setBackForward other than "-1/...") records nothing.
  void WriteBackForward(TJSONObject& reply, const std::string& setBackForward);
  // Goes to the state that a hash names: "position/dashboard index/...".
  void SetBackForward(const std::string& backForwardData);

  // The control the user changed in this request ("dofilter"); empty when none.
  TUID FUserChangedControl;
  // The client tab the writer serves.
  std::string FTabId;

 private:
  // A control object for an array: the control (or the selection filter standing for it) once per
  // written set; the fallback button when writing fails.
  void WriteControl(TJSONArray& array, std::unordered_set<TUID>& written, TTableItemControl* control,
                    const TUID& collapseId, const TDependencyCallback& deps);
  void WriteControlList(TJSONArray& array, std::unordered_set<TUID>& written, const std::vector<TControlRef>& list,
                        const TDependencyCallback& deps);
  TTableItemControl* ControlOf(const TUID& uid) const;
  TDashboard& ActiveDashboard() const;
  bool ActiveItemCondition(TDashboardItem*& item, TRenderDashboardItem*& render) const;

  IRenderReplyTarget* FTarget = nullptr;
  TModelRoles FApplication;
  std::unordered_map<TUID, TRenderDashboardItem*> FRenderObjects;
};

// The first web view render object of the view among the table's items that has drawn its tree; none
// without one.
TRenderViewWeb* FindRenderViewWebOfView(const TUID& viewUid, TTable* table);
// The chart views of the application's third navigation level, grouped by its top-level groups.
void WriteQuickstartGroups(TJSONArray& groups, IModelReader* application);
// A navigation path ("Menu|Tab|Dashboard|") made fit for a page address: "/" becomes "-", "|" becomes
// "/", and every byte other than an ASCII letter, digit, "." or "/" becomes "-".
std::string MakeBackForwardPath(std::string path);
// The "activeitem" store: {"itemid": the UID text, "type": the kind}.
std::string ActiveItemToJSON(const TUID& itemId, int32_t type);
// A record count as text with the separator between groups of three digits from 1,000 on.
std::string CountText(int64_t count, const std::string& separator);

}  // namespace DudizezAzevoz
