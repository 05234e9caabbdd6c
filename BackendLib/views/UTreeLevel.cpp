/*
 * Keeps one level of the tree as parallel arrays indexed by node number, and derives node
 * geometry, sizes, selection counts and the stored form from them. Levels are linked through Up
 * and Down: NParent holds indices into the level above, NFirstChild with NChildCount a run of
 * indices in the level below. An array may be shorter than the level or empty, so many accessors
 * ask Covers first and fall back to a default, while others rely on a valid index and a finished
 * layout. Streaming uses one sequence for both saving and loading.
 */
#include "views/UTreeLevel.h"

#include "UAssert.h"
#include "gr32/UBitmap32.h"
#include "model/UModelReader.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "views/UView.h"
#include "views/UViewSettings.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace DudizezAzevoz {

// Returns begin and end nodes of a half-open range on the level below; the second only marks the
// end. Without a level below, without stored counts or with a negative count, both are equal and
// the range is empty.
std::pair<TTreeMapNodeConst, TTreeMapNodeConst> TTreeMapNodeConst::ChildRange() const {
  const TTreeLevel* next = TreeLevel != nullptr ? TreeLevel->Down : nullptr;
  const int32_t first = TreeLevel != nullptr && Covers(TreeLevel->NFirstChild, NodeIndex)
                            ? TreeLevel->NFirstChild[static_cast<uint64_t>(NodeIndex)]
                            : 0;
  const int32_t count = next != nullptr && Covers(TreeLevel->NChildCount, NodeIndex)
                            ? std::max(TreeLevel->NChildCount[static_cast<uint64_t>(NodeIndex)], 0)
                            : 0;
  return {TTreeMapNodeConst{first, next}, TTreeMapNodeConst{first + count, next}};
}

namespace {

// Lets the constructor pass a view to its base class even when it is given no settings.
TView* ViewOf(const TViewSettings* settings) { return settings != nullptr ? settings->View : nullptr; }

// Converted before multiplying, so the product is not rounded to float precision.
double Area(const TFloatRect& r) { return static_cast<double>(r.Width()) * static_cast<double>(r.Height()); }

// One side's margin in pixels; extent is the rectangle's width or height along that side.
float MarginPixels(TMarginSizeType type, float value, float extent) {
  switch (type) {
    case stAbsolute:
      return value;
    case stRelativeToCushion:
      // The value is a percentage here: 10 with an extent of 200 gives 20 pixels.
      return value * extent / 100.0f;
    default:
      // A stored view may still carry the old size type: reported without throwing, so that a file's
      // value does not fail every render of the view; the side counts 0.
      lu::ReportAssertionFailureNoThrow("false", "SizeType deprecated");
      return 0;
  }
}

// One 16-byte block, written member by member.
void tofromRect(const TLoadSave& ls, TStream& stream, TFloatRect& rect) {
  ls.tofromBinary32(stream, rect.Left);
  ls.tofromBinary32(stream, rect.Top);
  ls.tofromBinary32(stream, rect.Right);
  ls.tofromBinary32(stream, rect.Bottom);
}

// A stored byte other than 0 and 1 must not become a bool with an invalid representation.
void tofromBool(const TLoadSave& ls, TStream& stream, bool& value) {
  uint8_t byte = value ? 1 : 0;
  ls.tofromBinary8(stream, byte);
  value = byte != 0;
}

// Items are stored by UID and found again in the application of the level's view.
void tofromItem(const TLoadSave& ls, TStream& stream, const TView* view, TTableItem*& item) {
  // When saving, a missing item is written as an empty UID. When loading, the value set here is
  // overwritten by the one read.
  TUID uid = item != nullptr ? item->UID() : TUID();
  ls.tofromBinaryUID(stream, uid);
  if (IsSavingContext(ls)) return;
  // The UID has been taken from the stream by now, so the fields after it still line up when the
  // item can't be looked up. Without a view or a model the item becomes null.
  item = view != nullptr && view->HasModel() && !uid.empty()
             ? view->ModelReader()->MultiDataSet().GetAttributeByUID(uid)
             : nullptr;
}

}  // namespace

// A new level is its own Bottom until it is linked to others.
TTreeLevel::TTreeLevel(TViewSettings* settings, TTree* tree) : TViewLevel(ViewOf(settings)), Tree(tree), Bottom(this) {
  ViewSettings = settings;
}

// Belongs to no view and carries the temporary UID; OfRecords builds its levels this way.
TTreeLevel::TTreeLevel(TTemporary) : TViewLevel(nullptr, TUID::TempId()), Bottom(this) {}

TTreeLevel::TTreeLevel(const TTreeLevel&) : TTreeLevel(TTemporary{}) {
  LU_ASSERT_MSG(false, "Copy constructor does not work, as we use Mutables");
}

TTreeLevel::~TTreeLevel() {
  // Held as a raw pointer that this class owns; tofromBitmaps sets it to null after deleting it,
  // so it is not deleted twice.
  delete TmpLevelBitmap;
  // Only the records level's arrays are kept: the next build takes them for its records level, and
  // those of the levels above go back to the heap, where that build's grouping finds them.
  if (Down == nullptr) {
    GiveToPool(NParent);
    GiveToPool(NRecord);
    GiveToPool(NUserSize);
  }
  // Released in a fixed order while all other members still exist; left to the implicit
  // destruction, they would go in reverse order of declaration.
  CategorySizeExpressionObj.reset();
  UserSizeExpressionObj.reset();
  UserSizeMaxExpressionObj.reset();
  UserSizeMinExpressionObj.reset();
  VisibilityFilterExpressionObj.reset();
  SortExpressionObj.reset();
  SizeExpressionObj.reset();
  ColorExpressionObj.reset();
  BackgroundColorExpressionObj.reset();
}

// Returns a flat level with one node per record of the table, kept in the table, which remains its
// owner. The kept level is reused as long as the record count matches, which is enough because its
// content depends on nothing but that count.
TTreeLevel* RecordLevelOf(TTable& table) {
  std::shared_ptr<TTreeLevel>& kept = table.FRecordLevel;
  const int32_t count = std::max(table.DataCount(), 0);
  if (kept && kept->LevelNodesCount == count) return kept.get();
  std::vector<int32_t> records(static_cast<size_t>(count));
  // Node i stands for record i: a count of 4 gives 0, 1, 2, 3.
  std::iota(records.begin(), records.end(), 0);
  std::unique_ptr<TTreeLevel> fresh = TTreeLevel::OfRecords(records);
  fresh->Table = &table;
  if (!kept) {
    kept = std::move(fresh);
  } else {
    // The arrays are replaced inside the existing object instead of exchanging the object, so
    // pointers handed out earlier still refer to the table's level.
    kept->NRecord = std::move(fresh->NRecord);
    kept->NParent = std::move(fresh->NParent);
    kept->LevelNodesCount = count;
  }
  return kept.get();
}

// Builds a detached level in the order given: records {7, 3} make node 0 stand for record 7 and
// node 1 for record 3. A record listed twice gets two nodes.
std::unique_ptr<TTreeLevel> TTreeLevel::OfRecords(const std::vector<int32_t>& records) {
  std::unique_ptr<TTreeLevel> level(new TTreeLevel(TTemporary{}));
  std::vector<TDataRecord> nodes;
  nodes.reserve(records.size());
  for (const int32_t record : records) nodes.emplace_back(record);
  level->NRecord = TMemoryMappedFileArray<TDataRecord>(std::move(nodes));
  // -1 marks a node without a parent, which ParentNode answers with NullNode.
  level->NParent = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>(records.size(), -1));
  level->LevelNodesCount = static_cast<int32_t>(records.size());
  return level;
}

TTreeMapNodeConst TTreeLevel::ParentNode(int32_t index) const {
  if (Up == nullptr || !Covers(NParent, index) || NParent[static_cast<uint64_t>(index)] < 0) return NullNode;
  return {NParent[static_cast<uint64_t>(index)], Up};
}

// Merged nodes share the inner rectangle of their parent, so their own NRect entry is not read.
// The index is not checked here; callers need a valid one and a level whose rectangles have been
// laid out.
TFloatRect TTreeLevel::NodeRect(int32_t index) const {
  if (DivideMethod == divMergeAllNodes && Up != nullptr)
    return Up->NInnerRect[static_cast<uint64_t>(NParent[static_cast<uint64_t>(index)])];
  return NRect[static_cast<uint64_t>(index)];
}

// Bottom nodes are never empty. Above them the leaf count decides, or the child count where no
// leaf counts are held.
bool TTreeLevel::IsEmptyNode(int32_t index) const {
  if (IsBottom()) return false;
  const auto i = static_cast<uint64_t>(index);
  return (Covers(NLeafCount, index) ? NLeafCount[i] : NChildCount[i]) == 0;
}

// The sign is dropped, so a user size of -3 is drawn as 3. On the bottom level, smConstantUnlesSum
// uses the user size only if the view sums a chosen attribute and 1 otherwise. Levels above and
// constant sizes take the stored render size, or 1 when there is none.
double TTreeLevel::AbsRenderSize(int32_t index) {
  if (IsBottom() && SizeMethod == smConstantUnlesSum) {
    const bool sumOfAttribute = ViewSettings != nullptr && ViewSettings->UserSizeMethod == usersizeSum &&
                                !ViewSettings->UserSizeAttribute.UID.empty();
    return sumOfAttribute ? std::fabs(UserSize(index)) : 1.0;
  }
  if (IsBottom() && SizeMethod != smConstantSize) return std::fabs(UserSize(index));
  return Covers(NRenderSize, index) ? std::fabs(NRenderSize[static_cast<uint64_t>(index)]) : 1.0;
}

int32_t TTreeLevel::SelectedCount(int32_t index) const {
  // The array counts only if its length matches the level exactly; one that is not yet built or
  // has another length reads as nothing selected.
  if (!IsBottom())
    return NSelectedCount.size() == static_cast<uint64_t>(LevelNodesCount) && Covers(NSelectedCount, index)
               ? NSelectedCount[static_cast<uint64_t>(index)]
               : 0;
  if (SelectedLeaves.Size() != LevelNodesCount || index < 0 || index >= SelectedLeaves.Size()) return 0;
  return SelectedLeaves[index] ? 1 : 0;
}

// The bottom level reduces the count to a bit, so any positive count means selected. The index has
// to be valid, as it is not checked.
void TTreeLevel::SetSelectedCount(int32_t index, int32_t count) {
  if (IsBottom()) {
    if (SelectedLeaves.Size() < LevelNodesCount) {
      SelectedLeaves.SetSize(LevelNodesCount, 0);
      // Growing the array clears the whole level, including bits set before.
      SelectedLeaves.Fill(false);
    }
    SelectedLeaves.SetBit(index, count > 0);
    return;
  }
  if (NSelectedCount.size() < static_cast<uint64_t>(LevelNodesCount))
    NSelectedCount.SetLength(static_cast<uint64_t>(LevelNodesCount));
  NSelectedCount.WritableData()[static_cast<uint64_t>(index)] = count;
}

bool TTreeLevel::IsNegativeUserSize(int32_t index) {
  // UserSize is not asked for when sizes are plain counts.
  return ViewSettings != nullptr && ViewSettings->UserSizeMethod != usersizeCount && UserSize(index) < 0;
}

// Turns the four margin settings into pixels, with relative ones measured against the node's own
// width or height. SnapToNodeEdges does not use them, but NodeAtPoint compares points with them.
TFloatRect TTreeLevel::ChildrenMargins(int32_t index) const {
  const TFloatRect rect = NodeRect(index);
  TFloatRect margins{MarginPixels(ChildrenMarginLeftSizeType, ChildrenMarginLeft, rect.Width()),
                     MarginPixels(ChildrenMarginTopSizeType, ChildrenMarginTop, rect.Height()),
                     MarginPixels(ChildrenMarginRightSizeType, ChildrenMarginRight, rect.Width()),
                     MarginPixels(ChildrenMarginBottomSizeType, ChildrenMarginDown, rect.Height())};
  // When the two sides would cross, the left one takes the full width and the right one none: at
  // width 100, 70 and 50 become 100 and 0. Margins that just meet, such as 60 and 40, stay as they
  // are.
  if (margins.Left + rect.Left > rect.Right - margins.Right) {
    margins.Left = rect.Width();
    margins.Right = 0;
  }
  if (margins.Top + rect.Top > rect.Bottom - margins.Bottom) {
    margins.Top = rect.Height();
    margins.Bottom = 0;
  }
  return margins;
}

// Gives the measure that a node's size is compared by: a length where one axis is fixed, otherwise
// an area. Bar-like methods measure across their direction, so dirY yields the width.
double TTreeLevel::NodeExtent(int32_t index) const {
  if (DivideMethod == divWaterfall || DivideMethod == divBar || DivideMethod == divGanttChart) {
    const TFloatRect& rect = NRect[static_cast<uint64_t>(index)];
    return NDirection[static_cast<uint64_t>(index)] == dirY ? rect.Width() : rect.Height();
  }
  const bool horizontalFixed = ChildrenMarginLeftFixed && ChildrenMarginRightFixed;
  const bool verticalFixed = ChildrenMarginTopFixed && ChildrenMarginDownFixed;
  const TFloatRect rect = NodeRect(index);
  // Margins fixed on both axes or on neither leave the area as the measure. For a node of 200 by
  // 50 that is 10000, while margins fixed at top and bottom only give the width, 200.
  if (horizontalFixed == verticalFixed) return Area(rect);
  return verticalFixed ? rect.Width() : rect.Height();
}

double TTreeLevel::ChildrenArea(int32_t index) const {
  if (Down == nullptr) return 0;
  const auto i = static_cast<uint64_t>(index);
  // Merged children all report this same rectangle, so it is counted once; a sum over them would
  // multiply it by their number.
  if (Down->DivideMethod == divMergeAllNodes) return Area(NInnerRect[i]);
  double area = 0;
  const int32_t first = NFirstChild[i];
  // Sums the children's own rectangles, so gaps between them don't count.
  for (int32_t child = first; child < first + NChildCount[i]; ++child)
    area += Area(Down->NRect[static_cast<uint64_t>(child)]);
  return area;
}

// The order of these calls is the stored format: a field added, removed or moved here shifts all
// that follow it in data already stored. The same calls read and write, depending on ls.
void TTreeLevel::tofromStream(const TLoadSave& ls, TStream& stream) {
  TViewLevel::tofromStream(ls, stream);
  tofromBool(ls, stream, NormalizedStatsReady);
  ls.tofromBinary64(stream, MaxPositiveRatio);
  ls.tofromBinary64(stream, MaxNegativeRatio);
  ls.tofromBinary64(stream, MaxPositiveValue);
  ls.tofromBinary64(stream, MaxNegativeValue);
  ls.tofromBinary64(stream, PositiveShare);
  ls.tofromBinary64(stream, NegativeShare);
  ls.tofromArray(stream, DownMaxdivisionSize);
  ls.tofromArray(stream, DownMindivisionSize);
  ls.tofromBinary64(stream, DownMaxValue);
  ls.tofromBinary64(stream, DownMinValue);
  ls.tofromBinary64(stream, DownMaxEnd);
  ls.tofromBinary64(stream, DownMinStart);
  tofromBool(ls, stream, DownMinMaxCalculated);
  ls.tofromArray(stream, NColor);
  ls.tofromArray(stream, NRecord);
  ls.tofromArray(stream, NUserSize);
  tofromBool(ls, stream, UserSizeCalculated);
  ls.tofromArray(stream, NRenderSize);
  ls.tofromArray(stream, NRect);
  ls.tofromArray(stream, NInnerRect);
  ls.tofromArray(stream, NDirection);
  ls.tofromArray(stream, NChildrenRenderSize);
  ls.tofromArray(stream, NLeafCount);
  ls.tofromArray(stream, NSelectedCount);
  SelectedLeaves.tofromStream(ls, stream);
  ls.tofromBinary32(stream, VisibleNodesCount);
  VisibleNodes.tofromStream(ls, stream);
  ls.tofromArray(stream, NFixedWidth);
  ls.tofromArray(stream, NFixedHeight);
  ls.tofromArray(stream, NValueIndex);
  ls.tofromArray(stream, NKeep);
  ls.tofromArray(stream, NParent);
  ls.tofromArray(stream, NChildCount);
  ls.tofromArray(stream, NFirstChild);
  ls.tofromArray(stream, NCompactIndex);
  ls.tofromArray(stream, NSortOrder);
  ls.tofromArray(stream, NCompactParent);
  ls.tofromArray(stream, NCompactValueIndex);
  ls.tofromArray(stream, NCompactRecord);
  ls.tofromArray(stream, NEmitted);
  ls.tofromArray(stream, AutoWidthPerValue);
  ls.tofromArray(stream, AutoHeightPerValue);
  tofromBool(ls, stream, EmitChildren);
  tofromAxisTransforms(ls, stream);
  ls.tofromArray(stream, NMaxExtent);
  ls.tofromArray(stream, NMinExtent);
  ls.tofromBinary32(stream, MatrixColumns);
  ls.tofromBinary32(stream, MatrixRows);
  ls.tofromBinary32(stream, KeptNodesCount);
  tofromBool(ls, stream, VisibilityFilterApplied);
  tofromItem(ls, stream, View, DivisionAttribute);
  tofromItem(ls, stream, View, SecondaryAttribute);
  tofromItem(ls, stream, View, BackgroundColorAttribute);
  // Comes after the arrays, so while loading, nothing above this line can rely on the node count
  // that belongs to them.
  ls.tofromBinary32(stream, LevelNodesCount);
  tofromBool(ls, stream, HasStackOverlay);
  tofromBool(ls, stream, DeepOverlayFlag);
  tofromBool(ls, stream, HasChildrenMargins);
  tofromBool(ls, stream, NodesTransformed);
  tofromBool(ls, stream, ChildrenTransformed);
  ls.tofromBinary32(stream, TransformationMask);
  tofromBool(ls, stream, HasTransformation);
  ls.tofromBinary32(stream, LevelScaleX);
  ls.tofromBinary32(stream, LevelScaleY);
  tofromBool(ls, stream, ChildrenHidden);
  tofromBitmaps(ls);
  ls.tofromBinary32(stream, AutoMarginsState);
  tofromRect(ls, stream, SavedChildrenMargins);
  tofromStreamTableRef(ls, stream, Table);
}

void TTreeLevel::tofromAxisTransforms(const TLoadSave& ls, TStream& stream) {
  // The current size is what saving writes; loading overwrites it with the stored number, which
  // then controls how many pairs are read.
  auto count = static_cast<int32_t>(NAxisTransform.size());
  ls.tofromBinary32(stream, count);
  if (IsSavingContext(ls)) {
    for (TAxisTransform& t : NAxisTransform) {
      ls.tofromBinary64(stream, t.Offset);
      ls.tofromBinary64(stream, t.Scale);
    }
    return;
  }
  // Loading into a level that already has transforms has to replace them, not append to them.
  NAxisTransform.clear();
  for (int32_t i = 0; i < count; ++i) {
    TAxisTransform t;
    ls.tofromBinary64(stream, t.Offset);
    ls.tofromBinary64(stream, t.Scale);
    NAxisTransform.push_back(t);
  }
}

// Bitmaps take no space in the stream. Saving requires that none is present, and loading drops
// those the level had, since they no longer match the loaded content.
void TTreeLevel::tofromBitmaps(const TLoadSave& ls) {
  if (IsSavingContext(ls)) {
    LU_ASSERT_MSG(LevelBitmap == nullptr, "!LevelBitmap");
    LU_ASSERT_MSG(TmpLevelBitmap == nullptr, "!TmpLevelBitmap");
    return;
  }
  LevelBitmap = nullptr;
  delete TmpLevelBitmap;
  TmpLevelBitmap = nullptr;
}

}  // namespace DudizezAzevoz
