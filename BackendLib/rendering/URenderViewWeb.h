#pragma once

// The web client's render object of a chart view: instead of a picture it describes the rendered
// tree as JSON (the view as a whole, then its nodes in portions the browser asks for) and turns the
// browser's clicks, rubber bands and node tasks into selections, selection filters and actions.

#include "gr32/UGeometry.h"
#include "rendering/URenderView.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TAttributeMap;
class TCore;
class TExpressionString;
class TJSONArray;
class TJSONObject;
class TTelemetry;
class TOverlay;
class TTableItem;
class TTableItemAction;
class TTableItemControl;
struct TLabelResult;

// The node budgets of one new-nodes answer: per answer, and per node of the path under the mouse.
inline constexpr int32_t NewNodesBudget = 100;
inline constexpr int32_t NewNodesPathBudget = 50;
// The largest picture side the client is told of.
inline constexpr int32_t MaxViewInfoSide = 10'000'000;

class TRenderViewWeb : public TRenderView {
 public:
  TRenderViewWeb(TDashboardItemView& item, IModelReader* reader);
  // Render objects are never stored in documents: the registry's constructor is a broken invariant.
  explicit TRenderViewWeb(TTable* table);
  ~TRenderViewWeb() override;

  // The client's node cache: the counter it must echo as "nodesuuid".
  int64_t NodesUuid = 0;
  // Renders that changed the view.
  int64_t ViewStateTag = 0;

  // "nativeparams", then "viewinfo" and the first "nodeinfo" when the render changed the view, or
  // "viewinfo" {"nochange":true}; only "nativeparams" without a tree or a viewport.
  void Render(TJSONObject& json, TDashboardItem* item) override;
  void tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) override;

  TJSONObject ViewInfoJSON();
  // The labels outside the node positions that carry hover data: one object per level, label overlay
  // and node that produced a label.
  TJSONArray GetOverlayOfVisLabelsJSON();
  // [x1, y1, x2, y2, horizontal, level] per placement of every selection scale, spanning the node.
  TJSONArray SelectionScalesJSON();
  // The deepest level the client may select on; -1 when the view allows no selections.
  int32_t MaxSelectionDepth() const;
  // The deepest level whose attribute carries a selection filter; -1 for none.
  int32_t CurrentSelectionDepth() const;
  // One member per label, keyed by the label's position in its level's overlay list.
  TJSONObject LabelsJSON(TTreeMapNodeConst node, const std::vector<TLabelResult>& labels);
  // The URL expression of the action with that UID: that of its first step when the step opens a web
  // site; none for any other action or an item that is no action. A join item's action that the join
  // cannot carry over throws convert_action_error.
  std::optional<TExpressionString> FindActionUrlExpression(const TUID& action) const;

  // The new-nodes answers: {"resetcache", "uuid", "newnodes"}, or {"invalid":true} for a stale
  // counter. A level or node outside the tree adds nothing.
  TJSONObject NewNodesAtNode(int32_t level, int32_t index, const std::string& nodesUuid);
  // x or y -1: the root and its children; else the path under the point, 50 entries per node.
  TJSONObject NewNodesAtPosition(float x, float y, const std::string& nodesUuid);
  // {"resetcache", "uuid"} and true, or {"invalid":true} and false (nothing changed). A text that is
  // no number is the conversion error.
  std::pair<TJSONObject, bool> CheckNodesUuid(const std::string& nodesUuid);
  // Mode 0 the node and its subtree, 1 the node and its children, 2 the node alone; unsent ancestors
  // go first, whatever the budget.
  void AddNewNode(TJSONArray& array, TTreeMapNodeConst node, int32_t mode, int32_t& budget);
  // The node's interactive overlays: labels, icons, rectangles, hints.
  TJSONObject NodeInfoJSON(TTreeMapNodeConst node);
  // [ceil(left), ceil(top), width, height] of the ceilings.
  static TJSONArray RectToJSON(const TFloatRect& rect);

  // A task of URenderViewWebTasks.def; anything else is "Task unknown ".
  void HandleNodeTask(const std::string& task);
  // A rubber band or click: a selection filter for views that use them, else the table's record
  // selection. Bad parameters are refused before anything changes.
  TJSONObject HandleSelect(const std::string& doSelect, const std::string& shift, const std::string& extraInfo);
  // Runs the action under the point; {"ActionOpenWebsite": url} for one that opens a website. The
  // click is reported to the telemetry, when there is one, before the action runs.
  TJSONObject HandleClick(TCore* core, float x, float y, int32_t level, int32_t node, TTelemetry* telemetry = nullptr);
  // Brings a value range onto the attribute's values (bounds of clusters, bins and value steps).
  void NormalizeScaleRange(double& low, double& high, TTableItem* attribute) const;
  // Widens the range by the values of the node: its own, or for a rest node those of its records.
  void ExtendRangeWithNode(double& low, double& high, TTreeMapNodeConst node, bool& binBounds, bool& found) const;
  // The selection filter of the range; a map's range selects the values of its input.
  TTableItemControl* CreateScaleRangeFilter(TTableItem* attribute, double low, double high);
  // The display texts of the values of every record under the node.
  void CollectNodeValueTexts(TTreeMapNodeConst node, std::set<std::string>& texts, const TTableItemControl& control,
                             const TTableItem& attribute) const;

 protected:
  void InitializeImpl() override;

 private:
#define WEB_VIEW_TASK(task, member, parameters) void member(TTable& table);
#include "rendering/URenderViewWebTasks.def"
  // The item's dependency callback while a render registers what it reads; no tracking outside that
  // time (a request on an item that was not rendered yet).
  TDependencyCallback Dependencies() const;
  TTreeLevel& LevelOf(TTreeMapNodeConst node) const;
  // The level's position in the rendered tree from the top; -1 for a level of no tree.
  int32_t LevelNumberOf(const TTreeLevel* level) const;
  // The level below is shown: it exists and no level at or above hides its children.
  static bool IsShownBelow(const TTreeLevel& level) { return level.Down != nullptr && !level.ChildrenHidden; }
  TTable* ViewTable() const;
  // Selections become selection filters: the view allows them and the application selects through filters.
  bool UsesSelectionFilters() const;
  std::vector<TTableItemControl*> SelectionFilterControls() const;
  // AddNewNode's walk, given the node's level and its number in the tree. parentSent: the walk came
  // from the node's parent, which it had sent, so the ancestors need no look-up.
  void AddNewNodeAt(TJSONArray& array, TTreeLevel& level, int32_t number, int32_t index, int32_t mode,
                    int32_t& budget, bool parentSent, const TDependencyCallback& callback);
  // Per level number, the nodes of this node cache whose subtree is sent whole: a later answer steps
  // over them instead of looking at every sent node again. Emptied with the sent marks when the cache
  // starts again; kept for one tree (by its nodes stamp: a tree loaded or built again may lie where the
  // last one was freed, and its levels are fixed when it is made) and node count; anything else starts
  // them again empty.
  struct TSentBelow {
    uint64_t Stamp = 0;
    int32_t Nodes = -1;
    std::vector<bool> Done;
  };
  std::vector<TSentBelow> FSentBelow;
  std::vector<bool>& SentBelow(const TTreeLevel& level, int32_t number);
  bool IsSentBelow(const TTreeLevel& level, int32_t number, int32_t index);
  TJSONArray NodeEntry(TTreeLevel& level, int32_t number, int32_t index, const TDependencyCallback& callback);
  TJSONObject NodeInfoJSON(TTreeLevel& level, int32_t index, const TDependencyCallback& callback);
  bool IsOverlayShownForNode(TTreeLevel& level, int32_t index, const TOverlay& overlay,
                             const TDependencyCallback& callback);
  void WriteIcons(TJSONObject& info, TTreeLevel& level, int32_t index, const TDependencyCallback& callback);
  void WriteRectangles(TJSONObject& info, TTreeLevel& level, int32_t index, const TDependencyCallback& callback);
  void WriteHints(TJSONObject& info, TTreeLevel& level, int32_t index, const TDependencyCallback& callback);
  // The overlay's click action and where it runs, as errors and warnings name it: "Header in view Chart".
  std::string OverlayActionUser(const TOverlay& overlay) const;
  // The overlay's click action for the description of the view, or none. An action that its table cannot
  // carry over gives none as well (a click on the overlay answers why); the warning is logged once per
  // overlay and cause.
  TTableItemAction* OverlayAction(const TOverlay& overlay);
  // The URL expression of the action (see FindActionUrlExpression); none without an action.
  static std::optional<TExpressionString> UrlExpressionOf(TTableItemAction* item);
  // The address of the overlay's action evaluated for the node; none when the action opens no web site,
  // empty on an error or for an unsafe address.
  std::optional<std::string> ActionUrlForNode(const TOverlay& overlay, TTreeLevel& level, int32_t index);
  // The warnings already logged for overlay actions that cannot be made.
  std::set<std::string> FUnavailableActionWarnings;
  bool ShowTiles() const;
  // A category of a date axis and where it lies along the axis.
  struct TCategorySpan {
    TTreeMapNodeConst Node;
    float Low = 0;
    float High = 0;
  };
  static std::vector<TCategorySpan> CategorySpans(TTreeLevel& level, const TTreeLevel::TScaleMapping& mapping);
  // The range control of the scale placements the rectangle overlaps; null when none gives a range.
  TTableItemControl* SelectOnScale(TTreeLevel& level, const TFloatRect& selection);
  TTableItemControl* SelectNodes(TTreeLevel& level, const TFloatRect& selection,
                                 const std::map<std::string, std::string>& extra);
  TJSONObject SelectRecords(const TFloatRect& selection, int32_t shift);
};

}  // namespace DudizezAzevoz
