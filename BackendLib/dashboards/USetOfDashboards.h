#pragma once

#include "model/UMergeTypes.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUID.h"
#include "uid/UUIDVectorMap.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class IModelEditor;
class IModelReader;
class IModelSession;
class IModelSettings;
class TDashboard;
class TLoadSave;
class TMergeConflict;
class TView;

// The application's dashboards in their order, found by UID, and the one shown to the user.
class TSetOfDashboards {
 public:
  // The roles of the owning application, not owned; all null for a set without one.
  TSetOfDashboards() = default;
  TSetOfDashboards(IModelReader* reader, IModelEditor* editor, IModelSession* session, IModelSettings* settings);
  ~TSetOfDashboards();
  TSetOfDashboards(const TSetOfDashboards&) = delete;
  TSetOfDashboards& operator=(const TSetOfDashboards&) = delete;

  // Owned; UIDs are non-empty and unique, internal names unique without regard to letter case.
  UUIDVectorMap<TDashboard> Dashboards;
  // Set while a switch leaves the previously active dashboard; switches asked for meanwhile are ignored.
  bool Switching = false;
  // The active dashboard, a member of the set, or none.
  TDashboard* ActiveDashboard = nullptr;

  // Read access in set order.
  std::size_t size() const { return Dashboards.size(); }
  bool empty() const { return Dashboards.empty(); }
  auto begin() const { return Dashboards.begin(); }
  auto end() const { return Dashboards.end(); }
  const std::unique_ptr<TDashboard>& front() const { return *Dashboards.begin(); }
  const std::unique_ptr<TDashboard>& back() const { return *(Dashboards.end() - 1); }
  const std::unique_ptr<TDashboard>& operator[](std::size_t i) const {
    return Dashboards.begin()[static_cast<std::ptrdiff_t>(i)];
  }

  // A new dashboard at the end of the set. An empty uid is replaced by a fresh one (the caller sees it),
  // an empty internal name by the display name; the internal name is made unique. A UID that the set
  // holds already is a broken invariant.
  TDashboard* AddDashboard(const std::string& displayName, const std::string& internalName, TUID& uid);
  // Removes and destroys the dashboard (the active one gives way first); the others keep their order.
  void RemoveDashboard(const TUID& uid);
  // The dashboard with that internal name (letter case ignored); none for the empty text. Two such
  // dashboards are a broken invariant.
  TDashboard* FindDashboardByName(const std::string& name) const;
  // The identifier form of name (runs of "_" collapsed when asked), unique among the dashboards other
  // than leftOut (letter case ignored): trailing digits give way to the first free number from 2 up.
  // An empty name stays empty.
  std::string MakeUniqueDashboardName(const std::string& name, const TDashboard* leftOut,
                                      bool collapseUnderscores) const;
  // The first dashboard, in set order, that holds the item; none when none does.
  TDashboard* FindDashboardOfItem(const TUID& itemUID) const;
  // The view of every view item of every dashboard: dashboards in order, items in their order.
  std::vector<TView*> GetAllViewItems() const;
  // The position of the active dashboard in the set, -1 without one.
  int32_t GetActiveDashboardIndex() const;
  // Makes the dashboard active when the user may see it, else the first visible one of the navigation
  // tree, else none. Asking for none while none is active tries the first dashboard of the set the same
  // way. Leaving a dashboard clears the end user's filters; a switch asked for while one is leaving is
  // ignored.
  void SetActiveDashboard(TDashboard* dashboard);

  // The "Dashboards" array of the navigation: one element per dashboard, in order. Loading replaces the
  // set (none active); either way every dashboard and every view of a view item gets the set's application.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  // Merges the "Dashboards" child of nodes as an array of dashboards keyed by "UID"; a dashboard that
  // needs more than the plain decision becomes a whole-dashboard conflict under parent.
  static void ThreewayMerge(const Pointers<TSetOfDashboards>& sets, Nodes& nodes, TMergeConflict& parent);

 private:
  // Handed on to every dashboard and view of the set.
  IModelReader* FReader = nullptr;
  IModelEditor* FEditor = nullptr;
  IModelSession* FSession = nullptr;
  IModelSettings* FSettings = nullptr;
};

}  // namespace DudizezAzevoz
