// The web view's nodes: the counter of the client's node cache, the portions of node entries and the
// interactive overlays of one node.

#include "rendering/URenderViewWeb.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "json/UJSONBuilder.h"
#include "model/UDependencyCallback.h"
#include "model/UIcon.h"
#include "service/UProfileTiming.h"
#include "ukiv/values/UKivVar.h"
#include "views/UOverlay.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayScale.h"
#include "views/UOverlayShapes.h"
#include "views/UTree.h"
#include "views/UTreeLevelOverlays.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace DudizezAzevoz {

namespace {

// The labels the node information carries: those shown on mouse-over, with an action or shortened.
constexpr int32_t NodeLabelFlags = 4;

// Rounds toward positive infinity for negative values too, so -1.5 becomes -1.
int32_t Ceil(float value) { return static_cast<int32_t>(std::ceil(value)); }

// Guards the level arrays, which can be empty or shorter than the level. A negative index has to
// be refused before the cast, which would turn it into a huge unsigned number.
template <class T>
bool Covers(const TMemoryMappedFileArray<T>& array, int32_t index) {
  return index >= 0 && static_cast<uint64_t>(index) < array.size();
}

// A node that NEmitted does not cover counts as not sent, so a level whose marks were never set up
// needs no special case.
bool IsSent(const TTreeLevel& level, int32_t index) { return Covers(level.NEmitted, index) && level.NEmitted[index]; }

// Sizes the marks on first use to one per node of the level. The index must be below
// LevelNodesCount, because the write after it has no check of its own.
void MarkSent(TTreeLevel& level, int32_t index) {
  if (!Covers(level.NEmitted, index)) level.NEmitted.SetLength(static_cast<uint64_t>(level.LevelNodesCount));
  level.NEmitted.WritableData()[index] = 1;
}

int32_t ChildCount(const TTreeLevel& level, int32_t index) {
  return level.Down && Covers(level.NChildCount, index) ? level.NChildCount[static_cast<uint64_t>(index)] : 0;
}

// A grouping node without records, which the client draws as empty.
bool HoldsNoRecords(const TTreeLevel& level, int32_t index) {
  if (!level.Down) return false;
  // Leaf counts decide when the level has them, and the child count is only the fallback. An index
  // beyond existing leaf counts is reported as not empty.
  if (!level.NLeafCount.empty()) return Covers(level.NLeafCount, index) && level.NLeafCount[index] == 0;
  return ChildCount(level, index) == 0;
}

}  // namespace

// Gives [left, top, width, height]. The size is the difference of the rounded edges, not the
// rounded size, so rectangles that share an edge still touch: from 10.2 to 20.5 gives left 11 and
// width 21 - 11 = 10, where rounding up the width of 10.3 would give 11.
TJSONArray TRenderViewWeb::RectToJSON(const TFloatRect& rect) {
  const int32_t left = Ceil(rect.Left);
  const int32_t top = Ceil(rect.Top);
  TJSONArray array;
  array.Add(left).Add(top).Add(Ceil(rect.Right) - left).Add(Ceil(rect.Bottom) - top);
  return array;
}

// Compares the client's cache number with NodesUuid and starts a new cache where needed. The
// second value tells the caller whether to go on: with false the answer holds only "invalid" and
// no nodes may be added or marked as sent.
std::pair<TJSONObject, bool> TRenderViewWeb::CheckNodesUuid(const std::string& nodesUuid) {
  if (!nodesUuid.empty() && StrToInt64(nodesUuid) != NodesUuid) {
    TJSONObject invalid;
    invalid.Add("invalid", true);
    return {invalid, false};
  }
  // A client without a number has nothing cached, and after a layout change the entries it has are
  // out of date. Both cases get a new number, so requests that still carry the previous one are
  // answered as invalid.
  const bool reset = nodesUuid.empty() || LayoutChanged;
  if (reset) {
    ++NodesUuid;
    // The marks for whole subtrees have to go together with the marks of single nodes, since both
    // describe what the same client cache holds.
    FSentBelow.clear();
    if (Tree && !IsNull(FRootNode))
      for (TTreeLevel* level = &LevelOf(FRootNode); level; level = level->Down) {
        level->NEmitted.SetLength(0);
        level->NEmitted.SetLength(static_cast<uint64_t>(level->LevelNodesCount));
      }
    // Cleared only after a reset. A request refused above leaves it set, so the next accepted
    // request still resets the cache.
    LayoutChanged = false;
  }
  TJSONObject answer;
  answer.Add("resetcache", reset);
  answer.Add("uuid", NodesUuid);
  return {answer, true};
}

// Sends the node and its subtree, depth first, until the budget is used up. A level or index out
// of range is no error: the answer then carries an empty "newnodes".
TJSONObject TRenderViewWeb::NewNodesAtNode(int32_t level, int32_t index, const std::string& nodesUuid) {
  auto [answer, valid] = CheckNodesUuid(nodesUuid);
  if (!valid) return answer;
  TJSONArray nodes;
  int32_t budget = NewNodesBudget;
  if (Tree && level >= 0 && level < Tree->LevelCount()) {
    TTreeLevel& at = *Tree->TreeLevels[static_cast<size_t>(level)];
    if (index >= 0 && index < at.LevelNodesCount) AddNewNode(nodes, at.Node(index), 0, budget);
  }
  answer.AddArray("newnodes", nodes);
  return answer;
}

// Without a position, sends the root and its direct children. With one, walks from the root down
// to the deepest shown node under the point and sends a portion at each step.
TJSONObject TRenderViewWeb::NewNodesAtPosition(float x, float y, const std::string& nodesUuid) {
  auto [answer, valid] = CheckNodesUuid(nodesUuid);
  if (!valid) return answer;
  TJSONArray nodes;
  int32_t budget = NewNodesBudget;
  if (Tree && !IsNull(FRootNode)) {
    if (x == -1 || y == -1) {
      AddNewNode(nodes, FRootNode, 1, budget);
    } else {
      TTreeMapNodeConst at = FRootNode;
      for (;;) {
        // Each node on the path starts with a fresh budget. With a shared one, the large subtree
        // of an upper node could use it up before the walk reaches the nodes under the point.
        budget = NewNodesPathBudget;
        AddNewNode(nodes, at, 0, budget);
        TTreeLevel& level = LevelOf(at);
        const TTreeMapNode child = level.ChildAtPoint(at.NodeIndex, x, y);
        const TTreeMapNodeConst next{child.Index, child.TreeLevel};
        // Getting the same node back also ends the walk, which would otherwise never finish.
        if (IsNull(next) || next == at) break;
        // The child is shown when the level above it does not hide its children.
        if (next.TreeLevel->Up && next.TreeLevel->Up->ChildrenHidden) break;
        at = next;
      }
    }
  }
  answer.AddArray("newnodes", nodes);
  return answer;
}

// The entry for callers that know only the node: it looks up the level's number and the
// dependencies, and passes false for parentSent so that the ancestors are checked.
void TRenderViewWeb::AddNewNode(TJSONArray& array, TTreeMapNodeConst node, int32_t mode, int32_t& budget) {
  TTreeLevel& level = LevelOf(node);
  AddNewNodeAt(array, level, LevelNumberOf(&level), node.NodeIndex, mode, budget, false, Dependencies());
}

// Adds missing ancestors first, then the node, then its children, so a parent precedes its
// children in the array. Mode 0 takes the whole subtree, mode 1 the node and its direct children,
// mode 2 the node alone. The budget is shared by reference through the whole recursion, and nodes
// sent earlier cost nothing.
void TRenderViewWeb::AddNewNodeAt(TJSONArray& array, TTreeLevel& level, int32_t number, int32_t index, int32_t mode,
                                  int32_t& budget, bool parentSent, const TDependencyCallback& callback) {
  const int32_t i = index;
  if (level.Up && !parentSent) {
    const TTreeMapNodeConst parent = level.ParentNode(i);
    if (!IsNull(parent) && !IsSent(*parent.TreeLevel, parent.NodeIndex)) {
      // Every missing ancestor fits, whatever is left of the budget.
      budget = std::max(budget, number);
      AddNewNode(array, parent, 2, budget);
    }
  }
  // A node reached with no budget left stays unmarked, so a later request can still send it.
  if (!IsSent(level, i) && budget > 0) {
    MarkSent(level, i);
    --budget;
    array.AddArray(NodeEntry(level, number, i, callback));
  }
  // Getting past this line proves that the node is sent: an unsent node with budget left was added
  // just above, and one without budget returns here.
  if (mode == 2 || budget <= 0) return;
  if (!IsShownBelow(level) || !Covers(level.NFirstChild, i)) return;
  const int32_t first = level.NFirstChild[static_cast<uint64_t>(i)];
  const int32_t count = ChildCount(level, i);
  const int32_t childMode = mode == 1 ? 2 : mode;
  TTreeLevel& down = *level.Down;
  // The level below is the next one of the tree, and this node is sent by now: a child that names
  // it as its parent needs neither looked up again.
  const size_t below = static_cast<size_t>(number) + 1;
  // Where the level below is not the next entry of the tree, number + 1 would be wrong for it, so
  // each child goes through AddNewNode, which looks up its level and parent.
  if (below >= Tree->TreeLevels.size() || Tree->TreeLevels[below].get() != &down) {
    for (int32_t c = first; c < first + count; ++c) AddNewNode(array, down.Node(c), childMode, budget);
    return;
  }
  const bool ofThisLevel = down.Up == &level;
  // A child sent with its whole subtree adds nothing and leaves the budget: stepped over, so that an
  // answer does not grow with the nodes sent before it.
  bool whole = true;
  for (int32_t c = first; c < first + count; ++c) {
    const bool fromParent = ofThisLevel && Covers(down.NParent, c) && down.NParent[static_cast<uint64_t>(c)] == i;
    if (fromParent && IsSentBelow(down, number + 1, c)) continue;
    AddNewNodeAt(array, down, number + 1, c, childMode, budget, fromParent, callback);
    // A child on the lowest level only has to be sent itself, while any other child needs the mark
    // for its own subtree. A child left out for lack of budget therefore keeps this node unmarked,
    // and the next request visits it again.
    whole = whole && IsSent(down, c) && (down.Down == nullptr || IsSentBelow(down, number + 1, c));
  }
  // The list is fetched only now because the recursion may resize FSentBelow, which could leave an
  // earlier reference dangling.
  if (whole) SentBelow(level, number)[static_cast<size_t>(i)] = true;
}

// Creates the list of a level on demand and starts it afresh when the tree's stamp or the level's
// node count has changed, since old marks would then belong to other nodes.
std::vector<bool>& TRenderViewWeb::SentBelow(const TTreeLevel& level, int32_t number) {
  const auto at = static_cast<size_t>(number);
  if (FSentBelow.size() <= at) FSentBelow.resize(at + 1);
  TSentBelow& sent = FSentBelow[at];
  const uint64_t stamp = Tree->NodesStamp();
  if (sent.Stamp != stamp || sent.Nodes != level.LevelNodesCount) {
    sent = TSentBelow{stamp, level.LevelNodesCount, {}};
    // A negative count would become a huge size in the cast, so it is taken as zero.
    sent.Done.assign(static_cast<size_t>(std::max(level.LevelNodesCount, 0)), false);
  }
  return sent.Done;
}

bool TRenderViewWeb::IsSentBelow(const TTreeLevel& level, int32_t number, int32_t index) {
  // The mark alone is not trusted: the node itself must still be sent in this cache.
  if (!IsSent(level, index)) return false;
  const std::vector<bool>& done = SentBelow(level, number);
  return static_cast<size_t>(index) < done.size() && done[static_cast<size_t>(index)];
}

// The values are told apart by position alone: index, level number, empty flag, parent, child
// count, rectangle, node information, record. Their order must stay as it is.
TJSONArray TRenderViewWeb::NodeEntry(TTreeLevel& level, int32_t number, int32_t index,
                                     const TDependencyCallback& callback) {
  const int32_t i = index;
  const auto n = static_cast<uint64_t>(i);
  TJSONArray entry;
  entry.Add(i);
  entry.Add(number);
  entry.Add(HoldsNoRecords(level, i));
  entry.Add(level.Up && Covers(level.NParent, i) ? level.NParent[n] : -1);
  entry.Add(ChildCount(level, i));
  entry.AddArray(RectToJSON(level.NodeRect(i)));
  entry.AddObject(NodeInfoJSON(level, i, callback));
  // Only nodes of the lowest level name a record; grouping nodes send -1.
  entry.Add(level.Down || !Covers(level.NRecord, i) ? -1 : level.NRecord[n].Index);
  // A ninth element, the inner rectangle, follows only on levels without records, so the length of
  // an entry depends on its level.
  if (level.NRecord.empty()) entry.AddArray(RectToJSON(Covers(level.NInnerRect, i) ? level.NInnerRect[n] : TFloatRect{}));
  return entry;
}

// An overlay with a visibility expression is hidden for the node when the value is 0 or the
// evaluation fails. One with vbSelect also needs something selected under the node.
bool TRenderViewWeb::IsOverlayShownForNode(TTreeLevel& level, int32_t index, const TOverlay& overlay,
                                           const TDependencyCallback& callback) {
  if (!overlay.IsInteractive()) return false;
  if (overlay.VisibilityExpressionObj) {
    TValueIndex code = 0;
    const double value = level.EvaluateNodeNumber(index, overlay.VisibilityExpressionObj.get(), &callback, &code);
    if (code == KivCodeError || value == 0) return false;
  }
  return overlay.Visibility != vbSelect || level.SelectedCount(index) > 0;
}

TJSONObject TRenderViewWeb::NodeInfoJSON(TTreeMapNodeConst node) {
  return NodeInfoJSON(LevelOf(node), node.NodeIndex, Dependencies());
}

TJSONObject TRenderViewWeb::NodeInfoJSON(TTreeLevel& level, int32_t index, const TDependencyCallback& callback) {
  const int32_t i = index;
  const std::vector<TLabelResult> labels = level.LabelResults(level.LabelOverlaysForWeb(NodeLabelFlags), Renderer, i,
                                                              BackgroundLayer.get(), NodeLabelFlags, callback);
  // The labels create the object and the three writers add to it. They use the overlay's position
  // in level.Overlays as the key, so that order is part of the answer's meaning.
  TJSONObject info = labels.empty() ? TJSONObject() : LabelsJSON(level.Node(i), labels);
  WriteIcons(info, level, i, callback);
  WriteRectangles(info, level, i, callback);
  WriteHints(info, level, i, callback);
  return info;
}

void TRenderViewWeb::WriteIcons(TJSONObject& info, TTreeLevel& level, int32_t index,
                                const TDependencyCallback& callback) {
  // [number, x, y, width, height] of the icon's picture of that kind for the node; false without one.
  const auto placed = [&](TOverlayIcon& icon, int32_t kind, TJSONArray& picture) {
    const TIcon* image = level.GetOverlayIconPicture(icon, index, kind, callback);
    TRect placement;
    if (!image || !level.RenderIcon(Renderer, index, BackgroundLayer.get(), icon, callback, 0, &placement, true, kind))
      return false;
    picture.Add(image->Id()).Add(placement.Left).Add(placement.Top);
    picture.Add(placement.Right - placement.Left).Add(placement.Bottom - placement.Top);
    return true;
  };
  for (size_t k = 0; k < level.Overlays.size(); ++k) {
    auto* icon = dynamic_cast<TOverlayIcon*>(level.Overlays[k]);
    if (!icon || !IsOverlayShownForNode(level, index, *icon, callback)) continue;
    TProfileTiming profile("Overlay", "Icon", ptcRenderOverlay, icon->FUID);
    TJSONArray picture;
    // Without a first picture the overlay is left out entirely, even if it has a second one.
    if (!placed(*icon, 1, picture)) continue;
    // The address becomes the sixth element, after the picture's five numbers, and only the first
    // picture carries it.
    if (const std::optional<std::string> url = ActionUrlForNode(*icon, level, index)) picture.Add(*url);
    TJSONArray pictures;
    pictures.AddArray(picture);
    // An action's second picture, shown while the mouse is over the icon.
    if (TJSONArray second; icon->ImageMethod == acAction && placed(*icon, 2, second)) pictures.AddArray(second);
    info.AddRaw(std::to_string(k), pictures.GetJSON());
  }
}

void TRenderViewWeb::WriteRectangles(TJSONObject& info, TTreeLevel& level, int32_t index,
                                     const TDependencyCallback& callback) {
  for (size_t k = 0; k < level.Overlays.size(); ++k) {
    auto* rectangle = dynamic_cast<TOverlayRectangle*>(level.Overlays[k]);
    if (!rectangle || !IsOverlayShownForNode(level, index, *rectangle, callback)) continue;
    TProfileTiming profile("Overlay", "Rectangle", ptcRenderOverlay, rectangle->FUID);
    const TFloatRect bounds = level.OverlayAreaRect(index, *rectangle, callback);
    TJSONArray value;
    // These are the four edges, not a position and size as in RectToJSON and the icons. An
    // action's address follows as the fifth element.
    value.Add(Ceil(bounds.Left)).Add(Ceil(bounds.Top)).Add(Ceil(bounds.Right)).Add(Ceil(bounds.Bottom));
    if (const std::optional<std::string> url = ActionUrlForNode(*rectangle, level, index)) value.Add(*url);
    info.AddArray(std::to_string(k), value);
  }
}

void TRenderViewWeb::WriteHints(TJSONObject& info, TTreeLevel& level, int32_t index,
                                const TDependencyCallback& callback) {
  for (size_t k = 0; k < level.Overlays.size(); ++k) {
    auto* hint = dynamic_cast<TOverlayHint*>(level.Overlays[k]);
    if (!hint || !IsOverlayShownForNode(level, index, *hint, callback)) continue;
    TProfileTiming profile("Overlay", "Hint", ptcRenderOverlay, hint->FUID);
    std::string error;
    // The tree compiles the hints of its overlays; a hint it could not compile shows its error.
    std::string text = hint->ExpressionObj
                           ? level.EvaluateExpressionText(index, error, hint->ExpressionObj.get(), true, &callback)
                           : level.EvaluateNodeExpression(index, error, hint->Expression.Text(), true, &callback);
    TJSONArray value;
    // An error takes the place of the text, so the client gets one string either way. An empty
    // text is still written.
    value.Add(error.empty() ? text : error);
    info.AddRaw(std::to_string(k), value.GetJSON());
  }
}

}  // namespace DudizezAzevoz
