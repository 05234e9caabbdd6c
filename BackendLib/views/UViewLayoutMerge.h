#pragma once

// The merge conflict of one element of a view layout.

#include "merge/UMergeConflict.h"
#include "merge/UThreewayMerge.h"
#include "views/UViewLayout.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

// One layout element that the merge could not take from a single version; it stays while it has
// something to resolve.
class TViewLayoutElemConflict
    : public TMergeConflictPointersTemplate<TViewLayoutElemConflict, TViewlayoutElem, TMergeConflict> {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;

  // The ViewlevelID of the element, stored as "ElemID"; the tags from the parent conflict's XML to the
  // layout node that holds the groups, stored as "TreeXmlTagInParent".
  TUID ElemUID;
  std::vector<std::string> Path;

  // The element's node in the parent's XML; the first element that shows the level.
  TBXMLNodePtr GetParentXml() override;
  // Writes the element into the parent's XML (an absent node marks it deleted) and hands that on.
  void SetParentXml(const TBXMLNodePtr& node) override;
  void Resolve(TMergeResolveOption option) override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  using TMergeConflictPointersTemplate::ItemTypeName;
  std::string ItemTypeName(const TViewlayoutElem& elem) const override;
  // The element's own keys, one by one, for an element inserted or changed on both sides; true when
  // the conflict has children afterwards.
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TViewlayoutElem>& ptrs);

  // The conflict of the element with that ViewlevelID, shown by the name, added under parent when the
  // merge result leaves something to resolve.
  static void Create(const Pointers<TViewLayout>& layouts, const std::vector<std::string>& path,
                     TMergeConflict& parent, Nodes& elem, const TUID& uid, MergeResult result,
                     const std::string& name);

 private:
  // The element's node below the parent's XML; "ViewLayoutElem not found" when no element shows the level.
  TBXMLNodePtr Locate(const TBXMLNodePtr& parentXml) const;
};

}  // namespace DudizezAzevoz
