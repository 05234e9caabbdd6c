#pragma once

#include "json/UJSONBuilder.h"
#include "model/UDashboardItemOrSettings.h"
#include "uid/UUID.h"
#include "views/UTreeLevel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TBitmap32Base;
class TDashboardItem;
class TExpressionString;
class TKiv;
struct TLUColor;
class TLoadSave;
class TOverlay;
class TOverlayLabel;
class TRenderObject;
class TStream;
class TTable;
class TTableItem;
class IRecordVisibility;
class ISortActions;
class TView;
class TViewLevel;
class TViewSettings;
struct TDependencyCallback;

// Bits of the flags argument of TTree::UpdateLevels.
enum TUpdateLevelsFlags : int32_t {
  // Matrix layouts count their columns and rows afresh.
  ulfResetMatrix = 0x40,
  // Scale overlays compute their placements afresh.
  ulfDropScaleCaches = 0x100,
};

// The runtime form of one chart view: the records of one table grouped into one level per view level,
// top first. Construction copies and links the levels; the node data comes from the build.
class TTree {
 public:
  TTable* FTable;
  bool FAddEmptyRecord;
  bool FEmptyRecordAdded = false;
  IRecordVisibility* FSelectedRecords;
  std::vector<std::pair<TOverlayLabel*, std::string>> FHeaderOverlays;
  int64_t FEmptyNodeCount = 0;
  std::string FMessage;
  std::string FSortErrors;
  std::string FSizeAttributeError;
  std::string FLevelErrors;
  bool FLabelExpressionFlag = false;
  // Levels keep pointers to each other and to the tree, so each lives at a fixed address.
  std::vector<std::unique_ptr<TTreeLevel>> TreeLevels;
  bool FIsFastChartTree = false;

  // One level per view level from firstLevel down its next links; every pointer but firstLevel may be null.
  // The last build found no visible record and stands for them with the placeholder record: the tree is
  // marked empty.
  bool EmptyRecordAdded() const { return FEmptyRecordAdded; }
  TTree(TViewLevel* firstLevel, TViewSettings* settings, TTable* table, IRecordVisibility* selected,
        bool addEmptyRecord);
  TTree(const TTree&) = delete;
  TTree& operator=(const TTree&) = delete;
  virtual ~TTree();

  // Refreshes settings, links, derived flags and resolved attributes from the same chain of view
  // levels; the nodes stay. flags is a set of TUpdateLevelsFlags (-1 sets all). A chain of another
  // length is a structural change, which needs a new tree (assertion).
  void UpdateLevels(TViewLevel* firstLevel, TViewSettings* settings, TTable* table, int32_t flags);
  // Sets the view's (or else the application's) no-tiles message when the tree has nothing below its
  // top node and no message yet.
  void UpdateMessage(const TView* view);
  // The text drawn instead of a chart that cannot be shown; empty when the chart can be shown. The
  // message stays untranslated until the application has a locale item to register on the callback.
  std::string GetMessage(const TDependencyCallback& callback) const;
  // Reading needs a tree constructed from the same view: a stream of another level count is a broken
  // invariant ("loadedTreeLevelSize == TreeLevels.size()"), as is one written for another table.
  void tofromStream(const TLoadSave& ToFrom, TStream& stream);

  // The table rule: the item of the UID when it belongs to FTable or to a global table, or is the broken
  // reference; null otherwise and without a table.
  TTableItem* ResolveAttribute(const TUID& uid) const;

  int32_t LevelCount() const { return static_cast<int32_t>(TreeLevels.size()); }
  TTreeMapNode RootNode() const;
  TTreeLevel* DeepestLevel() const;
  TTreeLevel* FindLevelByUID(const TUID& uid) const;
  // The item of the top level's view; null when the settings have no view.
  TDashboardItem* GetDashboardItem() const;
  // The context in which the tree's expressions compile: that item with its view's settings, whose
  // filters act on it; the context without an item when there is none.
  TDashboardItemOrSettings GetDashboardItemContext() const;
  // Makes Up/Down and the view level's previous/next links of consecutive levels agree.
  void LinkLevels();
  // Once per tree; a second call is a broken invariant.
  void MarkFastChartTree();
  // Whether the filters of the visible-data item hide the record; a tree without that item hides none.
  bool IsRecordFilteredOut(int32_t record) const;
  // Changes whenever the nodes are built, dropped, reordered or read, and no two trees share one: what
  // is derived from the tree's records holds while the stamp stays.
  uint64_t NodesStamp() const { return FNodesStamp; }

  // Building: the visible records grouped into nodes level by level, run once on a new tree. Level
  // attribute problems become FLevelErrors and FSizeAttributeError; the tree is built all the same.
  void BuildTree(TView* view, TTreeMapNode& root);
  void CheckSizeAttribute(TView* view);
  void ReportMissingAttribute(int32_t level);
  void AddVisibleRecords(TView* view);
  // Restores the hierarchy invariants after nodes were dropped (compact: NKeep false) or appended
  // (reorder: children contiguous and in their parents' order).
  void CreateChildrenArrays(bool compact, bool reorder);

  // The sorted rebuild: renumbers every level in the order of its NSortOrder.
  void CreateSortedTree();

  // Compiled expressions of the levels and overlays, and the passes of a render.
  std::unique_ptr<TKiv> CreateExpression(const TExpressionString& text, bool defaultFormats);
  // The same compilation kept also with errors, which the caller reads; nothing is logged.
  std::unique_ptr<TKiv> CompileExpression(const TExpressionString& text, bool defaultFormats);
  void CreateExpressions();
  void CreateOverlayExpressions(TOverlay* overlay);
  void ClearExpressions();
  bool HasVisibilityFilters() const;
  // Pass 0 applies the visibility filters until no level drops a node, pass 1 the top-X binning.
  void FilterNodes(int32_t pass, TView* view, const TDependencyCallback& callback);
  void SetArrayLengths(int32_t flags);
  void CollectScaleOverlays();
  // The level on which the view's selections are drawn, with the UID of its attribute.
  std::pair<TUID, TTreeLevel*> GetSelectionLevel(TView* view);

  // Chart size and automatic margins.
  // The sides a label measurement widens: the near margin (left or top), the automatic node size, the
  // far margin (right or bottom).
  enum TLabelSide : int32_t { lsNone = 0, lsNearMargin = 1, lsAutoSize = 2, lsFarMargin = 3 };
  // The white surface whose font metrics every label measurement uses.
  struct TMeasuringBitmap;
  // Widens the automatic children margins of every level to the labels placed in them and fills the
  // automatic node sizes per value; the configured margins are the least result.
  void CalculateAutoMargins(const TDependencyCallback& callback);
  // The natural size of a chart whose nodes have fixed sizes; (0, 0) when no level asks for one.
  void CalculateChartSize(double& width, double& height, int32_t availableWidth, int32_t availableHeight);
  void StackFixedSizes(double& width, double& height);
  // Stretches the node sizes of fill-screen levels so that naturalSize fills extent; the level at which
  // the walk stopped, null when it ran through.
  TTreeLevel* FitNodeSizes(int32_t extent, double naturalSize, bool horizontal);
  // One side of one level; a side outside TLabelSide is a broken invariant ("Label position not
  // implemented") once there is a label to measure.
  void MeasureLabels(bool horizontal, TTreeLevel& level, float& margin, int32_t side, TMarginSizeType& sizeType,
                     float maximum, TMeasuringBitmap& bitmap, const TDependencyCallback& callback);

  // Node colours.

  // Drawing a laid-out tree.
  // The whole picture into bitmap: the margins pass, the background overlays, the nodes pass, then the
  // overlays of every level in their order.
  void DrawPicture(TRenderObject& renderer, TBitmap32Base* bitmap, const TDependencyCallback& callback);
  // Before the two passes, top down: scales, transformation flags and the bitmap each level draws its
  // children into (its own for a scaled or transformed level, else the one of the level above).
  void PrepareLevelBitmaps(TBitmap32Base* bitmap);
  // After the nodes pass: the levels' own bitmaps are freed and no level keeps a bitmap.
  void ReleaseLevelBitmaps();

  // ---- Drawing commands of the web client ----
  // The overlays the browser draws or handles itself, per level top first: {"level":[[...], ...]}.
  // A GradientStyle outside its values is the runtime error "Invalid enum value.".
  TJSONObject GetDrawingCommands();
  // The ARGB value of a colour reference through the colour manager of the tree's application; as
  // stored without an application.
  uint32_t ResolveOverlayColor(const TLUColor& color) const;
  // ---- end of drawing commands ----

  // ---- Sort headers ----
  // Recognises the header labels of the levels, attaches the hidden sort actions, checks and defaults
  // the selected header of the settings and turns it into level sorts.
  void BuildHeaderExpressions(TViewSettings* settings, ISortActions& actions);
  // FHeaderOverlays: the sort headers that match the selected header, with its category value.
  void CollectHeaderOverlays();
  // The overlay of that UID in the first level that has it; null for none.
  TOverlay* FindOverlayByUID(const TUID& uid) const;
  // ---- end of sort headers ----

 private:
  uint64_t FNodesStamp;
  void NodesChanged();
  void DeriveTransformations();
  void DeriveTopDownFlags();
  void DeriveBottomUpFlags();
  void ResolveLevelAttributes(TViewSettings* settings);
  void ResolveColorAttribute(TViewSettings* settings);
};

// More empty nodes than a build adds, counted across its levels.
inline constexpr int32_t MaxEmptyNodes = 50'000'000;

// The text of a chart with more empty nodes than can be drawn.
inline constexpr const char* TooManyEmptyNodesMessage =
    " This chart cannot be properly rendered, \n because there are too many empty nodes. \n Please change the "
    "mapping of this level \n in the level bar. ";

}  // namespace DudizezAzevoz
