#pragma once

#include "URect.h"
#include "gr32/UTreeMapDrawing.h"
#include "lu/enums.h"
#include "lu/exception.h"
#include "storage/arrays/UDataRecord.h"
#include "storage/arrays/ULUBitArray.h"
#include "storage/arrays/UMemoryMappedFile.h"
#include "storage/arrays/UTypedIndexedVector.h"
#include "storage/arrays/UValueIndex.h"
#include "views/UTreeLevelArrays.h"
#include "views/UViewLevel.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class IValueColors;
class IValueSelection;
class TBitmap32;
class TBitmap32Base;
struct TDisplaySettings;
class TKiv;
class TKivVar;
class TOverlayLabel;
class TRenderObject;
class TOverlay;
class TProgressIndicator;
class TRecordSelection;
class TOverlayScale;
struct TOverlayIndexValue;
struct TScaleEdge;
class TTable;
class TTableItem;
class TTableItemControl;
class TTree;
class TTreeLevel;
class TViewSettings;
struct TDependencyCallback;
// Of the overlay drawing.
class TIcon;
class TOverlayIcon;
class TOverlayLine;
class TOverlayNormLine;
class TOverlayRectangle;
struct TLabelOverlayRef;
struct TLabelResult;
struct TStackLine;
struct TNormLineHits;

// One node of one level of the runtime tree: the scope value of expressions.
struct TTreeMapNodeConst {
  int32_t NodeIndex = -1;
  const TTreeLevel* TreeLevel = nullptr;

  bool operator==(const TTreeMapNodeConst&) const = default;
  // The node's children as the half-open range [first, end) of positions in the next level; empty
  // (both ends at the first-child position) on the last level or where the level keeps no counts.
  std::pair<TTreeMapNodeConst, TTreeMapNodeConst> ChildRange() const;
};

// No node: index -1 of no level.
inline constexpr TTreeMapNodeConst NullNode{};

// Any negative index or missing level is no node, not only NullNode itself.
inline bool IsNull(TTreeMapNodeConst node) { return node.TreeLevel == nullptr || node.NodeIndex < 0; }

// A node of the level tree that its holder may change; the null node is {-1, nullptr}.
struct TTreeMapNode {
  int32_t Index = -1;
  TTreeLevel* TreeLevel = nullptr;

  TTreeMapNode() = default;
  TTreeMapNode(TTreeLevel* level, int32_t index) : Index(index), TreeLevel(level) {}
  bool IsNull() const { return Index == -1 && TreeLevel == nullptr; }
  bool operator==(const TTreeMapNode&) const = default;
};

// ---- Hit results ----
// Where in a node a point lies: its margins (fixed, then the automatic part) or among its children.
LU_ENUM(THorizontalNodePosition, hnNone, hnLeftFixedMargin, hnLeftDynamicMargin, hnChildCoordinates,
        hnRightDynamicMargin, hnRightFixedMargin)
LU_ENUM(TVerticalNodePosition, vnNone, vnTopFixedMargin, vnTopDynamicMargin, vnChildCoordinates,
        vnBottomDynamicMargin, vnBottomFixedMargin)

// The node under a point and the zones of that node it lies in; the null node with both zones none
// for a miss.
struct TNodeHit {
  TTreeMapNode Node;
  THorizontalNodePosition Horizontal = hnNone;
  TVerticalNodePosition Vertical = vnNone;
  bool operator==(const TNodeHit&) const = default;
};
// An overlay under a point: the overlay (null for a miss), its position in its level's list, the area
// of the shape hit (smaller wins), the click action it runs, the kind (1 click, 2 hover) and the node.
struct TOverlayHit {
  TOverlay* Overlay = nullptr;
  int32_t Position = -1;
  float Area = 0;
  TUID ActionUID;
  int32_t Kind = 0;
  TTreeMapNode Node;
};
// ---- end of hit results ----

// One visible record and the node it belongs to on the level above the one being built.
struct TRecordNode {
  int32_t Record;
  int32_t Node;
};
using TRecordNodeList = std::vector<TRecordNode>;

// The passes of TTreeLevel::Render; as a set, rmNodes is 1 and rmMargins 2.
enum TRenderModeDef : int32_t { rmNodes, rmMargins };
using TRenderMode = enums::EnumSet<TRenderModeDef, rmMargins + 1>;

// A label's text at one node: the value (the expression's result, not owned, valid until the
// expression is evaluated again; null when there is none) or an error text.
struct TNodeTextResult {
  const TKivVar* Value = nullptr;
  std::string Text;
};

// The largest side of a level bitmap, in pixels.
inline constexpr int32_t MaxLevelBitmapSide = 10002;

// Where and at what scale a node's children sit on the node's value axis; {-1, 0} when unset.
struct TAxisTransform {
  double Offset = -1;
  double Scale = 0;
  bool operator==(const TAxisTransform&) const = default;
};

// One level of the runtime tree of a view: the view level's settings plus the level's nodes, held
// column-wise in per-node arrays (element i belongs to node i; an empty array is not computed).
// Levels are linked by Up and Down; the deepest level's nodes stand for one record each.
class TTreeLevel : public TViewLevel {
 public:
  bool NormalizedStatsReady = false;
  double MaxPositiveRatio = 0;
  double MaxNegativeRatio = 0;
  double MaxPositiveValue = 0;
  double MaxNegativeValue = 0;
  double PositiveShare = 0;
  double NegativeShare = 0;
  TMemoryMappedFileArray<float> DownMaxdivisionSize;
  TMemoryMappedFileArray<float> DownMindivisionSize;
  double DownMaxValue = 0;
  double DownMinValue = 0;
  double DownMaxEnd = 0;
  double DownMinStart = 0;
  bool DownMinMaxCalculated = false;
  TTree* Tree = nullptr;
  TMemoryMappedFileArray<TColor> NColor;
  TMemoryMappedFileArray<TDataRecord> NRecord;
  TMemoryMappedFileArray<double> NUserSize;
  bool UserSizeCalculated = false;
  std::mutex UserSizeMutex;
  TMemoryMappedFileArray<double> NRenderSize;
  TMemoryMappedFileArray<TFloatRect> NRect;
  TMemoryMappedFileArray<TFloatRect> NInnerRect;
  TMemoryMappedFileArray<TDirection> NDirection;
  TMemoryMappedFileArray<double> NChildrenRenderSize;
  TMemoryMappedFileArray<int32_t> NLeafCount;
  TMemoryMappedFileArray<int32_t> NSelectedCount;
  TLUBitArray SelectedLeaves;
  int32_t VisibleNodesCount = 0;
  TLUBitArray VisibleNodes;
  TMemoryMappedFileArray<float> NFixedWidth;
  TMemoryMappedFileArray<float> NFixedHeight;
  TMemoryMappedFileArray<TValueIndex> NValueIndex;
  TMemoryMappedFileArray<bool_t> NKeep;
  TMemoryMappedFileArray<int32_t> NParent;
  TMemoryMappedFileArray<int32_t> NChildCount;
  TMemoryMappedFileArray<int32_t> NFirstChild;
  TMemoryMappedFileArray<int32_t> NCompactIndex;
  TMemoryMappedFileArray<TValueIndex> NSortOrder;
  TMemoryMappedFileArray<int32_t> NCompactParent;
  TMemoryMappedFileArray<TValueIndex> NCompactValueIndex;
  TMemoryMappedFileArray<TDataRecord> NCompactRecord;
  TMemoryMappedFileArray<bool_t> NEmitted;
  TValueIndexedMemoryMappedFileArray<float> AutoWidthPerValue;
  TValueIndexedMemoryMappedFileArray<float> AutoHeightPerValue;
  bool EmitChildren = true;
  std::vector<TAxisTransform> NAxisTransform;
  // Index 0 the x axis, 1 the y axis; not owned.
  std::array<TOverlayScale*, 2> AxisScaleOverlays{};
  TMemoryMappedFileArray<float> NMaxExtent;
  TMemoryMappedFileArray<float> NMinExtent;
  int32_t MatrixColumns = 0;
  int32_t MatrixRows = 0;
  int32_t KeptNodesCount = 0;
  bool VisibilityFilterApplied = false;
  TTreeLevel* Up = nullptr;
  TTreeLevel* Down = nullptr;
  // The level itself until the tree links its levels.
  TTreeLevel* Bottom = nullptr;
  TTableItem* DivisionAttribute = nullptr;
  // Kept and stored only.
  TTableItem* SecondaryAttribute = nullptr;
  // The resolved BackgroundColorAttributeName of the view level.
  TTableItem* BackgroundColorAttribute = nullptr;
  int32_t LevelNodesCount = 0;
  bool HasStackOverlay = false;
  bool DeepOverlayFlag = false;
  bool HasChildrenMargins = false;
  bool NodesTransformed = false;
  bool ChildrenTransformed = false;
  int32_t TransformationMask = 0;
  bool HasTransformation = false;
  // Handed on by the size function to what it evaluates at this level.
  std::shared_ptr<void> EvalState;
  std::unique_ptr<TKiv> BackgroundColorExpressionObj;
  std::unique_ptr<TKiv> ColorExpressionObj;
  std::unique_ptr<TKiv> SizeExpressionObj;
  std::unique_ptr<TKiv> SortExpressionObj;
  std::unique_ptr<TKiv> VisibilityFilterExpressionObj;
  std::unique_ptr<TKiv> UserSizeMinExpressionObj;
  std::unique_ptr<TKiv> UserSizeMaxExpressionObj;
  std::unique_ptr<TKiv> UserSizeExpressionObj;
  std::unique_ptr<TKiv> CategorySizeExpressionObj;
  // How the level's sizes are shown: shared with what they are computed from (the size expression's
  // result or the size attribute); null without such a source. Set by the view renderer, never stored.
  std::shared_ptr<const TDisplaySettings> SizeDisplaySettings;
  float LevelScaleX = 0;
  float LevelScaleY = 0;
  bool ChildrenHidden = false;
  // Not owned, never stored.
  TBitmap32Base* LevelBitmap = nullptr;
  // Owned while drawing a scaled or transformed level; never stored.
  TBitmap32* TmpLevelBitmap = nullptr;
  int32_t AutoMarginsState = 0;
  TFloatRect SavedChildrenMargins;
  TTable* Table = nullptr;

  // The view level part is built on the settings' view (none without settings).
  TTreeLevel(TViewSettings* settings, TTree* tree);
  // Refused: a level holds a mutex and arrays that may be shared with cache files. Builds an empty
  // level and reports the assertion.
  TTreeLevel(const TTreeLevel& other);
  TTreeLevel& operator=(const TTreeLevel&) = delete;
  ~TTreeLevel() override;

  // A level without Up whose nodes are the given records, in order; for evaluating expressions at
  // records outside a built tree. It is a temporary object with the UID TempId, so it needs no
  // identifier from the generator.
  static std::unique_ptr<TTreeLevel> OfRecords(const std::vector<int32_t>& records);

  // Reads or writes the level by the direction of ls; the links to other levels, the tree, the
  // expression objects and the bitmaps are not stored.
  virtual void tofromStream(const TLoadSave& ls, TStream& stream);

  bool IsBottom() const { return Down == nullptr; }
  TTreeMapNodeConst Node(int32_t index) const { return {index, this}; }
  // The node's parent in Up, or NullNode at the top or for an index outside the level.
  TTreeMapNodeConst ParentNode(int32_t index) const;

  // The rectangle of the node; on a divMergeAllNodes level the parent's inner rectangle.
  TFloatRect NodeRect(int32_t index) const;
  bool IsEmptyNode(int32_t index) const;
  double AbsRenderSize(int32_t index);
  int32_t SelectedCount(int32_t index) const;
  void SetSelectedCount(int32_t index, int32_t count);
  // Computes the level's user sizes first when they are not; 1.0 for a node without a size of its own.
  double UserSize(int32_t index);
  // Reads without computing: the sizes must exist (assertion "UserSizeCalculated").
  double CheckedUserSize(int32_t index) const;
  bool IsNegativeUserSize(int32_t index);
  // Left, top, right, bottom in pixels; a side that would cross the other takes the whole extent.
  TFloatRect ChildrenMargins(int32_t index) const;
  double NodeExtent(int32_t index) const;
  double ChildrenArea(int32_t index) const;

  // Node queries.
  TTreeMapNode FirstDescendant(int32_t index, int32_t depth);
  TTreeMapNode FindFirstDescendant(int32_t index, int32_t depth);
  // The same for readers of the tree; depth -1 is the records level.
  TTreeMapNodeConst FirstDescendant(int32_t index, int32_t depth) const;
  std::span<const int32_t> NodeRecords(int32_t index) const;
  int32_t RecordCount(int32_t index) const;
  void UpdateRecordCounts(int32_t index);
  TValueIndex AggregatedValueIndex(int32_t index, TTableItem* attribute, TAggregatedColorMethod method,
                                   TTableItem*& aggregatedOver, TKiv* expression, const TDependencyCallback* callback);
  TValueIndex ExpressionValueIndex(int32_t index, TTableItem* attribute, TKiv* expression,
                                   const TDependencyCallback* callback);
  double EvaluateNodeNumber(int32_t index, TKiv* expression, const TDependencyCallback* callback,
                            TValueIndex* valueIndex = nullptr);
  std::string EvaluateExpressionText(int32_t index, std::string& error, TKiv* expression, bool plainText,
                                     const TDependencyCallback* callback, TValueIndex* valueIndex = nullptr);
  std::string EvaluateNodeExpression(int32_t index, std::string& error, const std::string& expression, bool plainText,
                                     const TDependencyCallback* callback);
  double EvaluateNodeExpressionNumber(int32_t index, const std::string& expression,
                                      const TDependencyCallback* callback, TValueIndex* valueIndex = nullptr);
  TColor NodeColor(int32_t index, TTableItem* colorAttribute, IValueColors* colors, TAggregatedColorMethod method,
                   TKiv* expression, const TDependencyCallback* callback);
  TColor NodeBackgroundColor(int32_t index, const TDependencyCallback* callback);
  TColor LineColor(int32_t index, TLineColoringMethod method, TTableItem* attribute, const TLUColor& colorReference,
                   TKiv* expression, TOverlay* overlay, const TDependencyCallback* callback);
  TTreeMapNode FindChildByText(int32_t index, const std::string& text) const;
  bool IsNodeSelectedByControl(int32_t index, const std::vector<IValueSelection*>& controls,
                               const TDependencyCallback* callback) const;

  // Building nodes (run by the tree).
  int32_t AddNode(int32_t parent, TValueIndex value);
  // From the level below this one down; progress may be null.
  void AddRecords(TRecordNodeList& list, TProgressIndicator* progress);
  // Adds the empty nodes of Down; count is the running total of the build, in 64 bits so that the parent
  // that passes the limit cannot overflow it. Returns the nodes added.
  int32_t AddEmptyNodes(int64_t& count);
  bool ApplyVisibilityFilter(const TDependencyCallback& callback);
  void ApplyTopXBinning();
  void UpdateDirections();
  void FillDirections(TDirection direction);
  // Brings NKeep to one flag per node; nodes it did not cover yet are kept.
  void CoverKeepFlags();
  // AddEmptyNodes with another limit than MaxEmptyNodes.
  int32_t AddEmptyNodes(int64_t& count, int32_t limit);

  // Sizes: user sizes (what the analyst asked for) and render sizes (what the layout divides by).
  void CalculateSizes(const TDependencyCallback& callback);
  void UpdateUserSizes(const TDependencyCallback& callback);
  std::vector<double> ComputeUserSizes(const TDependencyCallback& callback);
  // The sum of the attribute over the node's records and the number of records that took part.
  std::pair<double, int32_t> SumAttributeOverRecords(int32_t index, const TTableItem* attribute) const;
  double AverageAttributeOverRecords(int32_t index, const TTableItem* attribute) const;
  double CategorySize(int32_t index);
  void UpdateRenderSizes(const TDependencyCallback& callback);
  void ComputeDownMinMax(const TDependencyCallback& callback);

  // A computation of a level's user sizes that would need the same level's sizes (a size expression
  // asking for its own level): refused, where waiting for the level's mutex would never end.
  struct UserSizeReentryError : lu::exception {
    using lu::exception::exception;
  };
  // Holds a level's UserSizeMutex while its user sizes are computed or read for a computation; the
  // size function of expressions takes one before it asks a level for its sizes. The thread that
  // already holds it is refused with UserSizeReentryError.
  class TUserSizesLock {
   public:
    explicit TUserSizesLock(TTreeLevel& level);
    TUserSizesLock(const TUserSizesLock&) = delete;
    TUserSizesLock& operator=(const TUserSizesLock&) = delete;
    ~TUserSizesLock();

   private:
    TTreeLevel& FLevel;
  };
  // The thread that holds UserSizeMutex through a TUserSizesLock; none otherwise.
  std::atomic<std::thread::id> UserSizeOwner;

  // Sorting: fills NSortOrder of this level and the levels below; nodes do not move.
  void UpdateSortValue(const TDependencyCallback& callback);

  // Minimum node sizes, fixed sizes, matrices and value extents.
  // The pixels the children margins of this level add around content of the given size: the
  // absolute margins plus the share the percentage margins take of the whole; 0 where the percentages
  // leave nothing for the content. Deprecated size types count in neither.
  struct TMarginTotals {
    float Horizontal = 0;
    float Vertical = 0;
  };
  TMarginTotals ChildrenMarginsTotal(float width, float height) const;
  // The smallest width and height of a node that fixed node sizes, fixed margins and matrix levels
  // below it allow; stored in NFixedWidth and NFixedHeight (where they cover the node), and a matrix
  // Down level gets its column and row counts.
  void MatrixDimensions(int32_t index, float& width, float& height, float availableWidth, float availableHeight,
                        bool honourNodeWidth, bool honourNodeHeight);
  // The lower (upper) bound of a node's value axis: the view's minimum (maximum) expression of the
  // Down level when the settings ask for it, else the bound widened to the node's extent. On the
  // deepest level, which has no expression to read, the bound stays as it is.
  void AdjustMin(int32_t index, double& bound, const TDependencyCallback& callback);
  void AdjustMax(int32_t index, double& bound, const TDependencyCallback& callback);

  // The range one norm line covers at a node of some level.
  struct TNodeExtent {
    TTreeLevel* Level = nullptr;
    int32_t Node = -1;
    float Min = 0;
    float Max = 0;
  };
  // What gathering value extents needs of the view renderer: which overlays are norm lines and what
  // a norm line covers when run in extent mode at a node.
  class TExtentRenderer {
   public:
    virtual ~TExtentRenderer() = default;
    virtual bool IsNormLine(const TOverlay& overlay) const = 0;
    // False when the line reports no extent at the node.
    virtual bool NormLineExtent(TTreeLevel& level, int32_t index, TOverlay& line, const TDependencyCallback& callback,
                                TNodeExtent& extent) = 0;
    virtual void ClearPointBuffer(TOverlay& line) = 0;
  };
  // Fills NMinExtent and NMaxExtent of this level and the levels below from the norm lines and
  // spreads them down to the children and up to the parents; keep is the top level's DeepOverlayFlag.
  void UpdateExtents(TExtentRenderer& renderer, bool keep, const TDependencyCallback& callback);
  // Without keep the extents are emptied; with keep every node's are 0.
  void InitExtents(bool keep);
  void GatherNormLineExtents(TExtentRenderer& renderer, const TDependencyCallback& callback);
  void PropagateExtentsDown();
  void PropagateExtentsUp();

  // Scale placements and the mapping of values to pixels.
  // How one placement of a scale maps values to pixels: value 0 at Origin, vFirst at P1 and vLast at P0
  // (P2 the far edge of a date axis's last category); all zeros with the null anchor when nothing is drawn.
  struct TScaleMapping {
    double VFirst = 0;
    double VLast = 0;
    double Origin = 0;
    double P0 = 0;
    double P2 = 0;
    double P1 = 0;
    bool IsPercent = false;
    bool AlongX = false;
    bool Reversed = false;
    TTreeMapNode Anchor;
    TSingleRect AxisRect;
  };
  // The first child under a date axis's anchor and the last one with a value, and their values; First
  // above Last when there is none.
  struct TScaleValueRange {
    TTreeLevel* Children = nullptr;
    int32_t First = 0;
    int32_t Last = -1;
    double VFirst = 0;
    double VLast = 0;
  };
  // Places the scales of every level below this one, refilling their placements.
  void ComputeScales();
  // Kept only while the level below has an x-axis scale; a scale of 0 keeps an offset already set.
  void SetAxisTransform(int32_t index, double offset, double scale);
  // Of one placement (an entry of the scale's index) of the scale on this level.
  TScaleMapping ScaleMapping(const TOverlayScale& scale, const TOverlayIndexValue& placement);
  // The children of the mapping's anchor; an empty range for the null anchor.
  TScaleValueRange ScaleValueRange(const TScaleMapping& mapping);
  bool IsLinearScale(const TOverlayScale& scale, const TOverlayIndexValue& placement);
  // The node of the level above this one, or higher, that the axis of parent parentIndex belongs to; the
  // null node when the tree has no such level.
  TTreeMapNode ScaleAnchorNode(const TOverlayScale& scale, int32_t parentIndex);
  // The pixel of an edge reference on the node's ancestor; 0 for an unknown grid line or node.
  float ScaleEdgeX(const TScaleEdge& edge, int32_t index) const;
  float ScaleEdgeY(const TScaleEdge& edge, int32_t index) const;

  // Tile layout: how the nodes of this level are placed in their parents.
  // Lays out every level from this one (the top, whose node already has both rectangles) down: the
  // statistics of every level are reset, then each node of each level with a Down level is divided.
  // Throws QueryCanceledException between nodes; rectangles written so far stay.
  void LayoutTree(const TDependencyCallback& callback);
  // Sets the node's inner rectangle (margins, shared-density auto margins, sign split) and lays out
  // its children by Down's divide method; an inverted inner rectangle places no child.
  void DivideNode(int32_t index, const TDependencyCallback& callback);
  // Folds the value per extent of the node's children (on Down) into Down's statistics, and the
  // node's positive and negative shares into this level's.
  void GatherChildStats(int32_t index, const TDependencyCallback& callback);
  // Places the children one after another along direction inside area; a total of 0 gives them equal
  // lengths. Another direction than dirY or dirX is "Invalid enum value.".
  void SliceChildren(int32_t index, const TFloatRect& area, std::span<const int32_t> children, double total,
                     TDirection direction);
  void DivideSlice(int32_t index);
  // Squarified or strip treemap by Down's divide method; closed rows take the far end of the area.
  void DivideSquarified(int32_t index);
  // A grid of equal cells, filled row by row for dirY and column by column for dirX.
  void DivideMatrix(int32_t index);
  void DivideNone(int32_t index);
  // Marks the nodes of this level and the levels below whose rectangles meet the given one; levels
  // whose rectangles are not in view pixels (transformed, merged, the top) count every node visible.
  void CalculateVisibleNodes(int32_t left, int32_t top, int32_t right, int32_t bottom);

  // Chart layouts on value axes: scatter, Gantt, waterfall and bar.
  // Each lays out the children of node index (on Down) when Down has the matching divide method and
  // reports the node's value axis. The scatter writes the children's NRect only, the others also
  // their NInnerRect (the bar); a child without a value sits at the axis start.
  void DivideScatter(int32_t index, const TDependencyCallback& callback);
  void DivideGantt(int32_t index, const TDependencyCallback& callback);
  // Every bar stays inside the parent: the range always takes in 0 and this parent's own running
  // totals, and a step that is no number (an empty value) adds nothing.
  void DivideWaterfall(int32_t index, const TDependencyCallback& callback);
  void DivideBar(int32_t index, const TDependencyCallback& callback);

  // ---- Overlay drawing: line overlays, stacked norm lines, overlay dispatch and the overlay pass ----
  // The pass flags of RenderOverlay and RenderOverlays.
  enum TOverlayPassFlags : int32_t { opfBackground = 1, opfForeground = 2 };
  // How RenderStackedNormLine runs: drawing, measuring the values only, or collecting the points
  // without drawing them.
  enum TStackLineMode : int32_t { slmDraw = 0, slmMeasure = 1, slmCollect = 2 };
  // The smallest and largest value a stacked norm line met, and the stack node it was drawn for;
  // Min above Max when it met none.
  struct TStackBounds {
    double Min = 1e300;
    double Max = -1e300;
    TTreeLevel* Level = nullptr;
    int32_t Node = -1;
    bool Empty() const { return Min > Max; }
    void Take(double value);
  };
  // Where value 0 lies on a node's value axis and the pixels per value.
  struct TNormScale {
    double Origin = 0;
    double Factor = 0;
  };
  // A coordinate of the node by an anchor setting of a line overlay: its start anchor (PositionX,
  // PositionY) or, with end set, its end anchor (PositionToX, PositionToY); width and height are the
  // target bitmap's.
  float AnchorX(int32_t index, int32_t width, const TOverlayLine& overlay, bool end,
                const TDependencyCallback& callback);
  float AnchorY(int32_t index, int32_t height, const TOverlayLine& overlay, bool end,
                const TDependencyCallback& callback);
  void RenderLineToParent(TRenderObject& renderer, int32_t index, TBitmap32Base* bitmap, TOverlayLine& overlay,
                          const TDependencyCallback& callback);
  // On the parent level, for the parent node index; the overlay belongs to the level below.
  void RenderLineToSiblings(TRenderObject& renderer, int32_t index, TBitmap32Base* bitmap, TOverlayLine& overlay,
                            const TDependencyCallback& callback);
  // A failing norm expression draws nothing at the node.
  void RenderNormLine(TRenderObject& renderer, int32_t index, TBitmap32Base* bitmap, TOverlayLine& overlay,
                      const TDependencyCallback& callback);
  // Joins the deepest level's nodes in the order of their records; nodes without a record (empty
  // nodes, the placeholder of an empty chart) are left out.
  void RenderTileLines(TRenderObject& renderer, TBitmap32Base* bitmap, TOverlayLine& overlay,
                       const TDependencyCallback& callback);
  // Appends the segment between two nodes of this level's Down level, mapped through this level at
  // transformIndex, to points.
  void RenderTileLineSegment(TRenderObject& renderer, int32_t transformIndex, int32_t from, int32_t to,
                             TOverlayLine& overlay, int32_t width, TBitmap32Base* bitmap,
                             std::vector<TFloatPoint>& points, const TDependencyCallback& callback);
  // Draws (or measures, or collects) the line chart of the overlay over the stack node above the
  // node, once per stack node and picture. Filling a stack over a broken lower line is the
  // assertion "stacklines needs whole line below, use linemethod = zeroifnull".
  TStackBounds RenderStackedNormLine(TRenderObject* renderer, int32_t index, TBitmap32Base* bitmap,
                                     TOverlayNormLine& overlay, TStackLineMode mode,
                                     const TDependencyCallback& callback,
                                     std::vector<TStackLine>* collected = nullptr);
  TStackBounds RenderStackLinesLevel(TStackBounds bounds, int32_t index, TStackLineMode mode, TOverlayNormLine& overlay,
                                     std::vector<TStackLine>& lines, const TNormScale& scale, bool band, int32_t depth,
                                     const TDependencyCallback& callback);
  // Anchor 0 the near edge, 1 the inner centre, 2 the far edge across the value direction; both
  // coordinates rounded up.
  TFloatPoint StackLinePoint(int32_t index, int32_t anchor, double value, int32_t stackDirection,
                             const TNormScale& scale) const;
  // Appends the line below (its single polyline) backwards, closing a filled area.
  static void RenderStackFill(const TStackLine& below, std::vector<TFloatPoint>& points);
  // Decides whether the overlay is drawn at the node in this pass and draws it by its kind. A scale
  // overlay is the assertion "!dynamic_cast<TOverlayScale*>(Overlay)".
  void RenderOverlay(TRenderObject& renderer, int32_t index, TBitmap32Base* bitmap, TOverlay& overlay,
                     int32_t passFlags, int32_t pass, int32_t levelNumber, const TDependencyCallback& callback);
  void RenderRectangle(TRenderObject& renderer, int32_t index, TBitmap32Base* bitmap, TOverlayRectangle& overlay,
                       const TDependencyCallback& callback);
  void RenderLabel(TRenderObject& renderer, int32_t index, TBitmap32Base* bitmap, TOverlayLabel& overlay,
                   const TDependencyCallback& callback, int32_t pass);
  // With computeOnly the placement goes to placement and nothing is drawn; false when there is no
  // icon or no placement.
  // kind 2 places the second picture of the icon's action instead of its picture.
  bool RenderIcon(TRenderObject& renderer, int32_t index, TBitmap32Base* bitmap, TOverlayIcon& overlay,
                  const TDependencyCallback& callback, int32_t pass, TRect* placement, bool computeOnly,
                  int32_t kind = 1);
  // The picture of the icon overlay for the node by its ImageMethod: the action's pictures (kind 2 the
  // second), the custom icon, or the picture of a value of the image attribute (the level's attribute
  // unless one is chosen); none when the node has none.
  const TIcon* GetOverlayIconPicture(TOverlayIcon& overlay, int32_t index, int32_t kind,
                                     const TDependencyCallback& callback);
  // The same with the item and the method the values are taken by given: item defaults to the level's
  // attribute, an automatic image method takes method, and both automatic read the category value;
  // item and method are written back as used.
  const TIcon* OverlayPicture(int32_t index, TTableItem*& item, TOverlayIcon& icon, TAggregatedColorMethod& method,
                              TTableItem* second, int32_t kind, const TDependencyCallback& callback);
  TFloatRect OverlayAreaRect(int32_t index, TOverlayRectangle& overlay, const TDependencyCallback& callback);
  // Before every picture: each area overlay of the level is drawn once per position when either
  // of its positions lies on the visualization, and forgets the positions drawn so far.
  void UpdateOverlayOrientation();
  // Draws the overlays of the given visibility of this level and every level below, in the levels'
  // order; a cancel request ends it with QueryCanceledException.
  void RenderOverlays(TRenderObject& renderer, TBitmap32Base* bitmap, TVisibility visibility, int32_t passFlags,
                      const TDependencyCallback& callback);
  // flags: 8 only freely placed labels, 16 on-screen use.
  std::vector<TLabelOverlayRef> LabelOverlaysForWeb(int32_t flags) const;
  std::vector<TLabelResult> LabelResults(const std::vector<TLabelOverlayRef>& labels, TRenderObject& renderer,
                                         int32_t index, TBitmap32Base* bitmap, int32_t flags,
                                         const TDependencyCallback& callback);
  TLabelResult LabelResultAt(TRenderObject& renderer, int32_t index, TOverlayLabel& label, TBitmap32Base* bitmap,
                             const TFloatRect& margins, const TFloatRect& outer, const TFloatRect& inner, int32_t flags,
                             const TDependencyCallback& callback);
  // The label's text at the node: "INF" and "-INF" shown empty, sort headers with their arrow.
  std::string NodeLabelText(int32_t index, TOverlayLabel& label, const TDependencyCallback& callback);
  // ---- end of the overlay drawing ----

  // Node colours.
  // Fills NColor of the deepest level at or below this one by the view settings' colour method; every
  // node gets no colour (0xFFFFFFFF) on a level without settings. NColor must be sized to the nodes.
  void UpdateColors(const TDependencyCallback& callback);
  // A colour of the settings through the application's colour manager; as stored without an application.
  TColor ResolvedColor(const TLUColor& color) const;

  // ---- Coordinate transforms and level rendering (drawing of nodes and their node texts) ----
  // The rectangle within which this level's transformation acts for the node: its inner rectangle
  // when the level has a Down level, else its node rectangle (the parent's inner one when merged).
  TFloatRect FrameRect(int32_t index) const;
  // Maps points of this level's coordinates to picture coordinates: every level from this one up to
  // the top applies its own transformation, innermost first, within the frame of the node it reaches.
  TCoordinateTransform TransFormCoordinatesRecord(int32_t index) const;
  // Copies points unchanged, whatever the node.
  TCoordinateTransform TransFormIdentityRecord(int32_t index) const;
  // The inverse of this level's own transformation within a given rectangle, for copying a level
  // bitmap into its parent's bitmap; with the flag set, a point outside the node's inner rectangle
  // (after adding the renderer's viewport origin) is refused.
  TAreaMapping InverseTransformMapping(const TRenderObject& renderer) const;
  TFloatPoint TransformPoint(int32_t index, float x, float y) const;
  // False for a node of zero width or height and for a point outside a polar level's circle.
  bool InverseTransformPoint(int32_t index, float x, float y, TFloatPoint& out) const;
  // The centre of the nearest transformed ancestor level's node, in picture coordinates; (0, 0)
  // when no level above is transformed.
  TFloatPoint NodeCentre(int32_t index) const;

  // Paints the node and everything below it: backgrounds and margins with rmMargins, tiles with
  // rmNodes. Transformed and scaled levels draw their children into their own bitmap first.
  void Render(TRenderObject& renderer, int32_t index, TBitmap32Base* bitmap, TRenderMode mode,
              const TDependencyCallback& callback);
  // Whether Render draws each visible node of this level as one fill in the node's colour and nothing else
  // (a level of tiles with no level below it).
  bool FillsOnlyOwnColour(TRenderMode mode) const;
  // The four margin bands of the node in the background colour; the corners go with top and bottom.
  void DrawMarginBands(TRenderObject& renderer, int32_t index, TBitmap32Base* bitmap, float scaleX, float scaleY,
                       TColor background, const TDependencyCallback& callback);

  // The label's expression at the node, or the error text (only when the application shows errors);
  // the first call for a label prepares its effective display settings.
  TNodeTextResult EvaluateNodeText(int32_t index, TOverlayLabel& label, const TDependencyCallback& callback);
  // The text a label shows at the node.
  std::string GetNodeText(int32_t index, TOverlayLabel& label, const TDependencyCallback& callback);
  // The label's value at the node as the exports read it, untracked: unknown where the label's visibility
  // expression is false there, a text value where the evaluation gives a text (an error) instead.
  std::unique_ptr<TKivVar> EvaluateLabelAtNode(TOverlayLabel& label, int32_t node);
  // The text the label shows at the node (GetNodeText), untracked.
  std::string FormatLabelText(TOverlayLabel& label, int32_t node);
  // ---- end of coordinate transforms and level rendering ----

  // ---- Scale edges, hit tests and node selection ----
  // Sets the four edge references of a scale overlay of this level from the levels' margins.
  void PrepareScaleEdges(TOverlayScale& scale);
  // Every scale overlay of this level and the levels below, on levels that have nodes; run before
  // the placements of a picture (ComputeScales) so that they use this picture's edges.
  void PrepareScales();

  // Hit tests on the laid-out tree; a point outside every node, or in a node that cannot be inverted
  // (zero width or height), is a miss.
  // The deepest node under the point (children drawn last win), with its zones.
  TNodeHit NodeAtPoint(int32_t index, float x, float y);
  // The first child, in order, under the point; the node itself on the records level or when it has
  // no records.
  TTreeMapNode ChildAtPoint(int32_t index, float x, float y);
  // Selecting a node selects the records below it.
  void SelectNode(int32_t index, TRecordSelection& selection);
  void DeselectNode(int32_t index, TRecordSelection& selection);
  // Flag 2 toggles, flag 4 (without 2) deselects, neither selects.
  void ToggleNodeSelection(int32_t index, TRecordSelection& selection, int32_t flags);
  // Toggles the records-level nodes under the rectangle (a quarter of a node's width and height must
  // be covered) and, on levels that hide their children, the nodes that had one; returns the
  // records-level nodes hit.
  int32_t SelectNodesInRect(int32_t index, const TFloatRect& rect, TRecordSelection& selection, int32_t flags);
  // Pulls the sides of a dragged rectangle onto nearby node edges; best holds the scores so far (lower
  // wins). With skipLast the last child of every node is left out and only the right and bottom sides
  // move, to any distance to the right of or below the node edge.
  void SnapToNodeEdges(int32_t index, TFloatRect& snapped, TFloatRect& best, const TFloatRect& dragged,
                       bool attributeFlag, bool skipLast);
  // The overlay under a point at the node: searched on the parent level first with upward, else on the
  // children first (the first child with a hit ends the search); of this level the overlays whose
  // Visibility bit is in visibilityMask, labels only unless allKinds. passFlags 1 counts overlays with a
  // click action (kind 1), 2 every overlay (kind 2).
  TOverlayHit FindOverlayAt(bool upward, TRenderObject& renderer, int32_t index, TBitmap32Base* canvas, float x, float y,
                            bool allKinds, int32_t passFlags, const TDependencyCallback& callback,
                            uint32_t visibilityMask);
  // Whether the overlay at the node lies under the point, with the area of the shape hit; icons, labels,
  // scales and norm lines test the point as given, rectangles the transformed one.
  bool OverlayHitAt(TRenderObject& renderer, int32_t index, TOverlay& overlay, TBitmap32Base* canvas,
                    TFloatPoint point, TFloatPoint transformed, const TDependencyCallback& callback, float& area);
  // The stack node whose line chart the norm line draws for the node: LevelsUp levels up, as far as
  // there are parents; Depth is the number of levels walked.
  struct TStackNode {
    TTreeLevel* Level = nullptr;
    int32_t Node = -1;
    int32_t Depth = 0;
  };
  TStackNode StackNodeOf(int32_t index, const TOverlayNormLine& overlay);

  // Selection counts: NSelectedCount of every level above the deepest and SelectedLeaves of the deepest
  // from the table's selected records (bit r for record r; records outside the bits are not selected).
  void UpdateSelectionCounts(const TLUBitArray& selected);
  // The selection layer's overlays: a generated overlay takes its expressions from the tree and stays on
  // the level for the rest of the picture; the overlay's UID must be set and new to the level
  // (assertion).
  static TOverlay* AddOverlayToLevel(TTree& tree, lu::owning_ptr<TOverlay> overlay, TTreeLevel& level);
  // The norm lines that stack no lines, and the icons, of that visibility on this level and the levels
  // below, level by level in overlay order.
  std::vector<TOverlayNormLine*> CollectNormLineOverlays(TVisibility visibility) const;
  std::vector<TOverlayIcon*> CollectIconOverlays(TVisibility visibility) const;
  // ---- end of scale edges, hit tests and node selection ----

  // ---- Selection layer ----
  // Draws the selection into its own bitmap, which lies on top of the picture: the margins of the
  // levels above the selection level and its unselected nodes veiled, the selected region outlined and
  // the overlays shown on selection. Called on the top level; selectionLevel (may be null) is the level
  // at which the selection is shown.
  void RenderSelectionOverlay(TRenderObject& renderer, TTreeLevel* selectionLevel, TBitmap32Base* bitmap,
                              const TDependencyCallback& callback);
  // The norm expression a selection line uses on level: the expression itself when it is empty, "self",
  // or names a node above level at node 0; otherwise "self" with the expression's settings.
  static TExpressionString SelectionNormExpression(TTreeLevel& level, const TExpressionString& expression);
  // ---- end of selection layer ----

 private:
  struct TTemporary {};
  explicit TTreeLevel(TTemporary);

  void tofromAxisTransforms(const TLoadSave& ls, TStream& stream);
  // FindOverlayAt and OverlayHitAt with the norm lines already collected in this search: each stack
  // node's lines are collected once, however many of its nodes the search tests.
  TOverlayHit FindOverlayAt(bool upward, TRenderObject& renderer, int32_t index, TBitmap32Base* canvas, float x, float y,
                            bool allKinds, int32_t passFlags, const TDependencyCallback& callback,
                            uint32_t visibilityMask, TNormLineHits& normLines);
  bool OverlayHitAt(TRenderObject& renderer, int32_t index, TOverlay& overlay, TBitmap32Base* canvas,
                    TFloatPoint point, TFloatPoint transformed, const TDependencyCallback& callback, float& area,
                    TNormLineHits& normLines);
  // Bitmaps are never stored: saving refuses a level that holds one, loading drops them.
  void tofromBitmaps(const TLoadSave& ls);
};

// The table's flat level whose node i stands for record i, made on first use. It stays at one
// address for the table's life (compiled expressions keep it) and follows a change of the record count.
TTreeLevel* RecordLevelOf(TTable& table);

}  // namespace DudizezAzevoz
