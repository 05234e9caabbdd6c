// The favourite editor's description of a snapshot.

#include <unordered_set>

#include "application/document/UApplication.h"
#include "controls/UFilterShowMultiple.h"
#include "controls/USnapshotFilter.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "model/ULoadSaveContext.h"
#include "storage/UGroupedList.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "text/UStringRoutines.h"
#include "UStreams.h"
#include "views/ULUSnapShot.h"

#include <rapidjson/document.h>

namespace DudizezAzevoz {

namespace {

// A fresh document under "root", walked by the record's routine in the mode at this build's versions.
// Without a version header the client's copy is read back at this program's versions; with one, at the
// versions it was written with.
template <class Walk>
std::string FrontEndJsonWith(TLoadSaveEnum mode, Walk&& walk, bool versionHeader = false) {
  // All state is local: the walker is handed the address of context, so neither it nor root may be
  // kept by walk beyond this call. What walk leaves under root is what gets returned as text.
  TBXMLDocument document;
  const TBXMLNodePtr root = document.DocumentElementByName("root");
  TLoadSaveContext context;
  TLoadSave walker = versionHeader ? WriteVersionInfo(document, mode)
                                   : TLoadSave(mode, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  walker.SetContext(&context);
  walk(walker, root);
  TStringStream stream;
  WriteBXMLJSON(stream, root);
  return stream.TakeData();
}

}  // namespace

std::string FrontEndJsonOf(TLUSnapShot& snapshot, TLoadSaveEnum mode) {
  return FrontEndJsonWith(mode, [&](const TLoadSave& ls, const TBXMLNodePtr& root) { snapshot.tofromXML(ls, root); });
}

std::string FrontEndJsonOf(TGroupedListItem& item, TLoadSaveEnum mode) {
  return FrontEndJsonWith(mode, [&](const TLoadSave& ls, const TBXMLNodePtr& root) { item.tofromXML(ls, root); });
}

std::string FrontEndJsonOf(TSnapshotFilter& entry, TLoadSaveEnum mode) {
  return FrontEndJsonWith(mode, [&](const TLoadSave& ls, const TBXMLNodePtr& root) { entry.tofromXML(ls, root); });
}

std::string FrontEndJsonOf(TGroupedList& list, TLoadSaveEnum mode) {
  return FrontEndJsonWith(mode, [&](const TLoadSave& ls, const TBXMLNodePtr& root) {
    // The items sit in a child list "nodes" instead of directly under root, so the loading and the
    // saving side must agree on that name.
    ls.tofromGroupedListItems(ls.tofromList(root, "nodes"), list);
    // Freshly loaded items do not know their list yet. Owner takes the address of this very list
    // object; when saving, the owners are left untouched.
    if (ls.isLoading())
      for (TGroupedListItem& item : list.Items) item.Owner = &list;
  });
}

// Loading reuses the saving routine's tree form: the text is parsed to JSON, the JSON is turned
// into nodes under root, and tofromXML walks them. The nodes have to be filled in before the walk,
// and mode has to be a loading one, or tofromXML would write instead of read.
void TLUSnapShot::ReadFromText(const std::string& text, int32_t topLevelKind, TLoadSaveEnum mode) {
  rapidjson::Document json;
  ParseJson(json, text, topLevelKind, false);
  TBXMLDocument document;
  const TBXMLNodePtr root = document.DocumentElementByName("root");
  JSONToBXML(json, root);
  tofromXML(FrontEndLoadContext(document, mode), root);
}

// Builds one object from "AllowPublic", the snapshot as "Data", the list item as "Item" and
// "ExtraData" with what the editor cannot learn from the stored form. output is assigned only at
// the very end, so an exception on the way leaves it as it was.
void TLUSnapShot::WriteFavoriteJSON(std::string& output, TGroupedListItem& item, TApplication* application,
                                    bool allowPublic) const {
  LU_ASSERT(application != nullptr);
  const TDependencyCallback& deps = FDependencyCallback;
  TJSONObject json;
  json.Add("AllowPublic", allowPublic);
  // Saving leaves the snapshot as it is; the stored form's one routine serves both directions.
  auto& self = const_cast<TLUSnapShot&>(*this);
  // The walk returns finished JSON text, so it is inserted raw; added as a plain string it would
  // arrive quoted. Only this part carries a version header.
  json.AddRaw("Data", FrontEndJsonWith(
                          lseSaveFrontEndJson,
                          [&](const TLoadSave& ls, const TBXMLNodePtr& root) { self.tofromXML(ls, root); }, true));
  json.AddRaw("Item", FrontEndJsonOf(item, lseSaveFrontEndJson));

  // Looked up by the snapshot's own UID, without the replacements in SnapshotMapping that a
  // restore would try. If it is not found, the display name says so and "Filters" stays an empty
  // array.
  const TDashboard* dashboard = application->NavInfo().FDashboards.Dashboards.Find(DashboardRef.UID);
  TJSONObject extra;
  extra.Add("DashboardDisplayName",
            XMLEscape(application->TranslateForEndUser(dashboard ? dashboard->DisplayName : "Dashboard not found", deps)));
  TJSONArray filters;
  if (dashboard) {
    TMultiDataSet& dataSet = application->MultiDataSet();
    std::unordered_set<TUID> onDashboard;
    for (const TControlRef& ref : dashboard->GetFilterUIDs(false, deps, false)) onDashboard.insert(ref.UID);
    for (const TSnapshotFilter& entry : FiltersAndValues) {
      // An entry counts as present only if the dashboard names its UID and the item still exists.
      // With A listed and existing, B listed but deleted, and C existing but not listed, A is
      // skipped here while B and C are written as removed.
      if (onDashboard.contains(entry.FilterName.UID) && dataSet.GetAttributeByUIDNoCreate(entry.FilterName.UID))
        continue;
      TJSONObject removed;
      // The item may be gone, so there may be no control to ask for a display name; the name
      // stored in the snapshot serves for both fields.
      removed.Add("DisplayName", entry.FilterName.Name);
      removed.Add("Name", entry.FilterName.Name);
      removed.Add("UID", entry.FilterName.UID);
      removed.Add("Removed", true);
      filters.AddObject(removed);
    }
    // The order of this vector is the order of the full entries in the output: right filters, top
    // filters, user filters, selection filters, then the header filters of each dashboard item.
    std::vector<TUID> listed;
    for (const TControlRef& ref : dashboard->FiltersRight.FiltersList) listed.push_back(ref.UID);
    for (const TControlRef& ref : dashboard->FiltersTop.FiltersList) listed.push_back(ref.UID);
    // The user filters in use; one the user removed stays in its table for reuse but is offered no more.
    for (const TControlRef& ref : application->UserFilters) listed.push_back(ref.UID);
    for (TTableItemControl* control : application->GetSelectionFilterControls(deps)) listed.push_back(control->UID());
    for (const std::unique_ptr<TDashboardItem>& dashel : dashboard->Dashels)
      for (const TControlRef& ref : dashel->FiltersHeader.FiltersList) listed.push_back(ref.UID);
    for (const TUID& uid : listed) {
      // A dynamic_cast of null yields null, so this one test covers both a UID without an item and
      // an item that is not a control.
      const auto* control = dynamic_cast<const TTableItemControl*>(dataSet.GetAttributeByUIDNoCreate(uid));
      if (!control) continue;
      if (const auto* multiple = dynamic_cast<const TFilterShowMultiple*>(control); multiple && multiple->FReadOnly)
        continue;
      // A listed control without an entry in the snapshot adds nothing, so the output never
      // describes a filter that was not captured.
      for (const TSnapshotFilter& entry : FiltersAndValues) {
        if (entry.FilterName.UID != uid) continue;
        auto& filter = const_cast<TSnapshotFilter&>(entry);
        filters.AddRaw(FrontEndJsonOf(filter, lseSaveFrontEndJson));
      }
    }
  }
  extra.AddArray("Filters", filters);
  json.AddObject("ExtraData", extra);
  output = json.GetJSON();
}

}  // namespace DudizezAzevoz
