/*
 * Maps points between a level's own layout and the picture that the polar and mirror
 * transformations of the tree produce. WalkUp leads a point from a node up through its ancestors,
 * applying Forward with the frame of each node on the way. Backward undoes a single level, so the
 * inverse methods do not climb.
 */
#include "views/UTreeLevel.h"

#include "gr32/USoftwareRenderer.h"

namespace DudizezAzevoz {

namespace {

TFloatRect Transposed(const TFloatRect& r) { return {r.Top, r.Left, r.Bottom, r.Right}; }

// Reads of node rectangles outside their arrays give the empty rectangle: a level laid out only in
// part maps points as if its nodes had no extent.
TFloatRect RectAt(const TMemoryMappedFileArray<TFloatRect>& rects, int32_t index) {
  return Covers(rects, index) ? rects[static_cast<uint64_t>(index)] : TFloatRect{};
}

int32_t ParentAt(const TTreeLevel& level, int32_t index) {
  return Covers(level.NParent, index) ? level.NParent[static_cast<uint64_t>(index)] : -1;
}

// One level's transformation of a point within r.
TFloatPoint Forward(TTransformationMethod method, const TFloatRect& r, float x, float y) {
  TFloatPoint p{x, y};
  switch (method.ToInt()) {
    case trPolarXtoR:
      PolarFromLayout(x, y, r, p.X, p.Y);
      break;
    case trPolarYtoR:
      // Here x and y swap roles: coordinates, rectangle and outputs are all exchanged, so the one
      // polar routine serves both cases.
      PolarFromLayout(y, x, Transposed(r), p.Y, p.X);
      break;
    case trMirrorX:
      // With Left 10 and Right 20, x = 10 gives 19 and 19 gives 10. Applying it twice restores the
      // point, which is why Backward uses the same formula.
      p.X = r.Right - (x - r.Left) - 1;
      break;
    case trMirrorY:
      p.Y = r.Bottom - (y - r.Top) - 1;
      break;
    default:
      break;
  }
  return p;
}

// The inverse of Forward; false (with -1, -1 from the polar kinds) where the point has no preimage.
bool Backward(TTransformationMethod method, const TFloatRect& r, float x, float y, TFloatPoint& out) {
  switch (method.ToInt()) {
    case trIdentity:
      out = {x, y};
      return true;
    case trPolarXtoR:
      return LayoutFromPolar(x, y, out.X, out.Y, r);
    case trPolarYtoR:
      return LayoutFromPolarTransposed(x, y, out.X, out.Y, r);
    case trMirrorX:
      out = {r.Right - (x - r.Left) - 1, y};
      return true;
    case trMirrorY:
      out = {x, r.Bottom - (y - r.Top) - 1};
      return true;
    default:
      return false;
  }
}

TFloatPoint WalkUp(const TTreeLevel* level, int32_t index, float x, float y) {
  TFloatPoint p{x, y};
  while (level != nullptr) {
    if (level->TransformationMethod != trIdentity)
      p = Forward(level->TransformationMethod, level->FrameRect(index), p.X, p.Y);
    // The index belongs to the current level, so the frame is read before the index moves to the
    // parent, and the level follows after it. A -1 ends the walk with the point reached so far.
    index = ParentAt(*level, index);
    if (index == -1) break;
    level = level->Up;
  }
  return p;
}

}  // namespace

TFloatRect TTreeLevel::FrameRect(int32_t index) const {
  return Down != nullptr ? RectAt(NInnerRect, index) : NodeRect(index);
}

TCoordinateTransform TTreeLevel::TransFormCoordinatesRecord(int32_t index) const {
  TCoordinateTransform transform;
  transform.RecordIndex = index;
  // The map captures this level, which must outlive it. Each call uses the node it is given, not
  // RecordIndex.
  transform.Map = [this](int32_t node, float x, float y) { return WalkUp(this, node, x, y); };
  return transform;
}

TCoordinateTransform TTreeLevel::TransFormIdentityRecord(int32_t index) const {
  TCoordinateTransform transform;
  transform.RecordIndex = index;
  transform.Map = [](int32_t, float x, float y) { return TFloatPoint{x, y}; };
  return transform;
}

TAreaMapping TTreeLevel::InverseTransformMapping(const TRenderObject& renderer) const {
  // The renderer is captured by reference, so it must outlive the mapping; its Left and Top are
  // read at the time of the call.
  return [this, &renderer](int32_t node, float x, float y, const TFloatRect& area, bool clip, TFloatPoint& out) {
    if (clip && ParentAt(*this, node) != -1) {
      const TFloatPoint shifted{x + static_cast<float>(renderer.Left), y + static_cast<float>(renderer.Top)};
      const TFloatRect inner = RectAt(NInnerRect, node);
      // The edges count as inside. A point outside comes back shifted by the renderer's origin,
      // with false.
      if (!(shifted.X >= inner.Left && shifted.X <= inner.Right && shifted.Y >= inner.Top &&
            shifted.Y <= inner.Bottom)) {
        out = shifted;
        return false;
      }
    }
    return Backward(TransformationMethod, area, x, y, out);
  };
}

TFloatPoint TTreeLevel::TransformPoint(int32_t index, float x, float y) const { return WalkUp(this, index, x, y); }

bool TTreeLevel::InverseTransformPoint(int32_t index, float x, float y, TFloatPoint& out) const {
  const TFloatRect r = FrameRect(index);
  // A frame without extent has nothing to invert, so even an identity level answers false here.
  if (r.Width() == 0 || r.Height() == 0) {
    out = {x, y};
    return false;
  }
  return Backward(TransformationMethod, r, x, y, out);
}

TFloatPoint TTreeLevel::NodeCentre(int32_t index) const {
  const int32_t parent = ParentAt(*this, index);
  // An identity level passes the question to its parent node; without one the answer is (0, 0).
  if (TransformationMethod == trIdentity)
    return Up != nullptr && parent != -1 ? Up->NodeCentre(parent) : TFloatPoint{0, 0};
  const TFloatRect inner = RectAt(NInnerRect, index);
  const TFloatPoint centre{(inner.Left + inner.Right) / 2, (inner.Top + inner.Bottom) / 2};
  if (Up == nullptr || parent == -1 || !Covers(NInnerRect, index)) return centre;
  // A rectangle from 10 to 30 across and 20 to 60 down has its centre at (20, 40); the walk then
  // starts at the parent, so this level's own transformation is not applied.
  return Up->TransformPoint(parent, centre.X, centre.Y);
}

}  // namespace DudizezAzevoz
