#pragma once

// The merge conflict of one overlay.

#include "merge/UMergeConflict.h"
#include "views/UOverlay.h"

#include <string>

namespace DudizezAzevoz {

class IModelReader;
class TView;

// One overlay that the merge could not take from a single version; it stays only while it has
// something to resolve. Its parent is the conflict of the level that holds the overlay, or of the
// item whose view holds it.
class TOverlayConflict : public TMergeConflictPointersTemplate<TOverlayConflict, TOverlay, TMergeConflict> {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;

  TUID OverlayID;

  TUID ItemUID() const override { return OverlayID; }
  // The overlay's name (merged application, else base), or "Overlayname not found".
  std::string DisplayName() const override;
  // The overlay's position among its level's overlays (merged application, else base); -1 when
  // neither has it.
  int32_t SortIndex() const override;
  // Takes the version's overlay into the level of the parent conflict, re-created there when the
  // level lacks it, or removes it.
  void Resolve(TMergeResolveOption option) override;
  TBXMLNodePtr GetParentXml() override;
  void SetParentXml(const TBXMLNodePtr& node) override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  void WriteItemJSON(TJSONObject& object) const override;

  // The conflict of the overlay with that UID in the three views, added under collected when the merge
  // result leaves something to resolve.
  static void Create(const Pointers<TView>& views, TMergeConflict& collected, Nodes& overlay, const TUID& uid,
                     MergeResult result);

  // The overlay in the application, through the parent conflict; none when it is not there.
  TOverlay* OverlayIn(IModelReader* application) const;

  using TMergeConflictPointersTemplate::ItemTypeName;
  // The overlay's type tag.
  std::string ItemTypeName(const TOverlay& overlay) const override;
  // The overlay merge; mine and theirs must both be there. True when the conflict has children afterwards.
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TOverlay>& ptrs);
};

}  // namespace DudizezAzevoz
