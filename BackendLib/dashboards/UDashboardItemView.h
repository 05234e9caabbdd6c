#pragma once

#include "dashboards/UDashboardItem.h"

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TStream;
class TView;
struct TTemporaryLevelPlace;

// The dashboard item that shows a chart: all it shows is in its view, whose settings are the item's.
class TDashboardItemView : public TDashboardItem {
 public:
  // Never null; points back to this item.
  std::unique_ptr<TView> FView;

  // An empty name becomes "New chart". The view gets the dashboard's application.
  TDashboardItemView(TDashboard* owner, const std::string& name, TDashboardItemType position);
  // The registry's item: an empty name, so "New chart", and a bottom pane, until loading sets them.
  explicit TDashboardItemView(TDashboard* owner);
  ~TDashboardItemView() override;

  // The base members, "lastqs", and unless shortForm "viewref".
  void WriteJSON(TJSONObject& json, bool shortForm) const override;
  // The base members and the view in the child "View", which loading reads into a new view. A pass that
  // collects identity keys neither reads nor writes the view.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  // The view's binary form for this item. Loading reads into a new view that replaces the old one only
  // when the whole form was read; the stream must have been written for this item (assertion).
  void tofromStream(const TLoadSave& ToFrom, TStream& stream);
  // The source must be a view item (assertion). The view is copied into a new one with a UID of its own,
  // so that two items never share a view UID; keepUID also keeps the UIDs of levels and overlays.
  void Assign(const TDashboardItem& source, bool keepUID) override;
  // The view's table; the base's rule for a view without application.
  TTable* GetTable() const override;
  std::vector<TControlRef> GetActiveFilterUIDs() const override;
  TDashboardItemSettings* GetSettings() override;
  const TDashboardItemSettings* GetSettingsConst() const override;
  std::string GetSettingsTagName() const override;

  // The merge of an item whose mine and theirs are both view items: the view in "View" by the view
  // merge (an item of another kind counts as having no view), then the item's own keys.
  static void ThreewayMerge(const Pointers<TDashboardItem>& ptrs, Nodes& nodes, MergeResult result,
                            TMergeConflict& parent, TMergeIgnoredKeys ignored);
  // The view merge on the items' "View" element; an item of another kind counts as having no view.
  static void ThreewayMergeView(const Pointers<TDashboardItem>& ptrs, Nodes& view, MergeResult result,
                                TMergeConflict& parent);

 private:
  // A view with the item's roles.
  std::unique_ptr<TView> NewView();
};

// Where an expression of the item stands on a temporary level: its dashboard context, and the level
// settings of its view when it is a chart item with a view. None for a null item.
TTemporaryLevelPlace TemporaryLevelPlaceOf(TDashboardItem* item);

}  // namespace DudizezAzevoz
