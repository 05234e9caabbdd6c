// The three-way merge of the complete view layouts that aggregate and lookup attributes keep.

#include "views/UViewLayoutMerge.h"

#include "UAssert.h"
#include "lu/exception.h"
#include "merge/UMergeSerializers.h"
#include "storage/document/UStreamLoadSave.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Introduces each marker that ElemDisplayName sets around an attribute's UID.
constexpr char Esc = '\x1b';

// An option other than mine or theirs selects the base. The result is null when that version has
// no layout, so callers test it.
TViewLayout* LayoutOf(const Pointers<TViewLayout>& layouts, TMergeResolveOption option) {
  if (option == mroMine) return layouts.Mine;
  if (option == mroTheirs) return layouts.Thrs;
  return layouts.Base;
}

// The pointer leads into the layout's own group lists and is valid only while that layout lives
// and its lists stay unchanged.
TViewlayoutElem* ElemIn(TViewLayout* layout, const TUID& uid) { return layout ? layout->FindElem(uid) : nullptr; }

// The layout as its stored name shows it, else as its place in the document.
std::string LayoutName(const TBXMLNodePtr& node) {
  const TBXMLNodePtr name = node->FindChild("ViewName");
  return name && !name->FValue.empty() ? name->FValue : NodePath(node);
}

}  // namespace

std::unique_ptr<TViewLayout> TViewLayout::LoadFromNode(const TBXMLNodePtr& node) {
  if (!node) return nullptr;
  auto layout = std::make_unique<TViewLayout>();
  // Set before the load because tofromXML branches on it: a complete layout skips the colour keys.
  layout->FullLayout = true;
  const TLoadSave load(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  // Loading can add to the node: tofromRecordList creates a missing "Groups" or "Elems" as an
  // empty array.
  layout->tofromXML(load, node);
  return layout;
}

TBXMLNodePtr TViewLayout::GroupNode(const TBXMLNodePtr& node, size_t index) {
  if (!node) return nullptr;
  const TBXMLNodePtr groups = node->FindChild("Groups");
  if (!groups) return nullptr;
  // Document data, not an invariant: a complete layout always has its two groups.
  if (groups->FChildNodes.size() != 2 || index >= 2)
    throw lu::exception("The view layout '" + LayoutName(node) + "' does not hold two groups.");
  // Index 0 holds the inner levels and index 1 the records level, the order in which
  // ApplyCompleteLayout reads them.
  return groups->FChildNodes[index];
}

std::string TViewLayout::ElemDisplayName(const Pointers<TViewLayout>& layouts, TMergeResolveOption option,
                                         const TUID& viewlevelID) {
  if (const TViewLayout* layout = LayoutOf(layouts, option)) {
    for (const TViewLayoutGroup& group : layout->Groups) {
      for (size_t i = 0; i < group.Elems.size(); ++i) {
        if (group.Elems[i].ViewlevelID != viewlevelID) continue;
        // The second element of a group named "Rows" has i = 1 and starts as "RowsLevel 2"; the
        // marked attribute UID follows.
        return group.Name + "Level " + std::to_string(i + 1) + Esc + ">: " + Esc + "<" +
               group.Elems[i].AttributeName.UID.ToString() + Esc + ":";
      }
    }
  }
  throw lu::exception("not found");
}

// The loaded layouts serve to look up and name elements, while the merge itself works on the
// nodes. They are destroyed when this method returns, so nothing attached to the parent may keep
// pointers into them.
void TViewLayout::MergeNodes(const Nodes& nodes, TMergeConflict& parent) {
  const std::unique_ptr<TViewLayout> base = LoadFromNode(nodes.Base);
  const std::unique_ptr<TViewLayout> mine = LoadFromNode(nodes.Mine);
  const std::unique_ptr<TViewLayout> thrs = LoadFromNode(nodes.Thrs);
  ThreewayMerge({base.get(), mine.get(), thrs.get()}, nodes, parent, true);
}

void TViewLayout::ThreewayMerge(const Pointers<TViewLayout>& layouts, Nodes nodes, TMergeConflict& parent,
                                bool groupsEnabled) {
  // Holds one tag, the name of the layout's node. Each element conflict keeps a copy, and Locate
  // later walks it down from the parent's node.
  std::vector<std::string> path{nodes.Result->FName};
  TMergeIgnoredKeys ignored;
  // A key is left out of the remaining children only when some version holds it: older layouts lack
  // the filter list.
  if (nodes.HasChild("ActiveFiltersList")) {
    ignored.insert("ActiveFiltersList");
    // Filters are matched by UID and their order is ignored, so the same filters listed in another
    // order do not conflict.
    Nodes filters = nodes.Child("ActiveFiltersList");
    filters.MergeUIDArray(TMergeItemCallback(), "UID", uidmrIgnoreOrder, parent,
                          TUIDVectorMergeOptions{uvmoIgnoreDuplicates, uvmoDiffOnlyList});
  }
  if (nodes.HasChild("Groups")) ignored.insert("Groups");
  nodes.MergeRemainingChildren(path, std::move(ignored), parent);
  if (!groupsEnabled) throw lu::exception("Handling of layout groups not implemented yet.");

  // The plain-key merge left the groups out; the merged layout holds exactly two.
  const TBXMLNodePtr groups = nodes.Result->AddChild("Groups", lutArray);
  const TMergeItemNameCallback name = [&layouts](TMergeResolveOption option, const TUID& uid) {
    return ElemDisplayName(layouts, option, uid);
  };
  for (size_t index = 0; index < 2; ++index) {
    // Added before the check for absent versions below, so the result gets two groups even when no
    // version has any; GroupNode refuses any other count.
    const TBXMLNodePtr merged = groups->AddChild("");
    const TBXMLNodePtr thrs = GroupNode(nodes.Thrs, index);
    const TBXMLNodePtr mine = GroupNode(nodes.Mine, index);
    const TBXMLNodePtr base = GroupNode(nodes.Base, index);
    Nodes group(nodes, base, mine, thrs, merged);
    if (!base && !mine && !thrs) continue;
    TMergeIgnoredKeys elems;
    // The element list is held back from the plain-key merge, which would otherwise treat it as
    // one more key of the group.
    if (group.HasChild("Elems")) elems.insert("Elems");
    group.MergeRemainingChildren(path, elems, parent);
    if (!group.HasChild("Elems")) continue;
    Nodes list = group.Child("Elems");
    // Unlike the filters, order counts here: ApplyCompleteLayout inserts the levels in element
    // order, so a different order means a different nesting of the view.
    list.MergeUIDArray(
        TMergeItemLabelCallback([&](Nodes& elem, const TUID& uid, MergeResult result, const std::string& label) {
          TViewLayoutElemConflict::Create(layouts, path, parent, elem, uid, result, label);
        }),
        "ViewlevelID", uidmrConflictOnOrder, parent, TUIDVectorMergeOptions{uvmoIgnoreDuplicates}, name);
  }
}

std::string TViewLayoutElemConflict::ItemTypeName(const TViewlayoutElem&) const { return "<notype>"; }

// Merges an element that both sides changed or both inserted, key by key. Conflicts in single keys
// become children of this one, and the result tells whether there are any.
bool TViewLayoutElemConflict::doRecursiveMerge_impl(Nodes& nodes, MergeResult result,
                                                    const Pointers<TViewlayoutElem>&) {
  LU_ASSERT_REPORT(result == mrModifyModify || result == mrInsertInsert,
                   "mergeresult & (mrModifyModify | mrInsertInsert)", __LINE__, "");
  TMergeIgnoredKeys ignored;
  TViewlayoutElem fresh;
  // When both sides inserted the element there is no common base. For a diff, a base is made from
  // a default element, so that the keys have something to be compared with.
  if (nodes.CompareType() == cpDiff && result == mrInsertInsert)
    DiffCreateFakeBaseNode(nodes, ignored, FakeBaseWriter(fresh));
  // The element's own node is what this conflict locates, so the keys' paths start there.
  nodes.MergeRemainingChildren(std::move(ignored), *this);
  return !ChildConflicts.empty();
}

// Finds the element's node below the parent's node. Tags of Path that are missing are created on
// the way, but a missing element is an error. Both groups are searched.
TBXMLNodePtr TViewLayoutElemConflict::Locate(const TBXMLNodePtr& parentXml) const {
  TBXMLNodePtr at = parentXml;
  for (const std::string& tag : Path) {
    const TBXMLNodePtr next = at->FindChild(tag);
    at = next ? next : at->AddChild(tag);
  }
  // The comparison is on text, so the stored ViewlevelID must be written exactly as ToString
  // writes it.
  const std::string wanted = ElemUID.ToString();
  for (const TBXMLNodePtr& group : ChildNodesOf(at->FindChild("Groups")))
    for (const TBXMLNodePtr& elem : ChildNodesOf(group->FindChild("Elems")))
      if (const TBXMLNodePtr id = elem->FindChild("ViewlevelID"); id && id->FValue == wanted) return elem;
  throw lu::exception("ViewLayoutElem not found");
}

// Returns the element's own node rather than its container, because the child conflicts' paths
// start at the element.
TBXMLNodePtr TViewLayoutElemConflict::GetParentXml() {
  LU_ASSERT(ParentConflict);
  return Locate(ParentConflict->GetParentXml());
}

void TViewLayoutElemConflict::SetParentXml(const TBXMLNodePtr& node) {
  LU_ASSERT(ParentConflict);
  // The element is replaced inside this tree and the same tree is then handed to the parent
  // conflict, which carries the change further up.
  const TBXMLNodePtr parentXml = ParentConflict->GetParentXml();
  CopyNode(node, Locate(parentXml), true);
  ParentConflict->SetParentXml(parentXml);
}

// Takes the chosen version's element as a whole, not key by key.
void TViewLayoutElemConflict::Resolve(TMergeResolveOption option) { SetParentXml(NodeOf(option)); }

void TViewLayoutElemConflict::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  // The base class's fields come first. ElemUID and Path are all that Locate needs besides the
  // parent, so a reloaded conflict finds its element without the layouts.
  TMergeConflict::tofromXML(ToFrom, node);
  ToFrom.tofromUIDOrNull(node, ElemUID, "ElemID");
  ToFrom.tofromStringList(node, Path, "TreeXmlTagInParent");
}

void TViewLayoutElemConflict::Create(const Pointers<TViewLayout>& layouts, const std::vector<std::string>& path,
                                     TMergeConflict& parent, Nodes& elem, const TUID& uid, MergeResult result,
                                     const std::string& name) {
  // An entry is null where that version lacks the layout or the element, as for the base of a
  // newly inserted level.
  const Pointers<TViewlayoutElem> ptrs{ElemIn(layouts.Base, uid), ElemIn(layouts.Mine, uid),
                                       ElemIn(layouts.Thrs, uid)};
  auto conflict = std::make_unique<TViewLayoutElemConflict>(&parent);
  conflict->FMessage = name;
  // Mine is preferred, then theirs, then the base: an element that only theirs inserted is taken
  // from theirs. With none found, the UID passed in is used.
  const TViewlayoutElem* shown = ptrs.Mine ? ptrs.Mine : ptrs.Thrs ? ptrs.Thrs : ptrs.Base;
  conflict->ElemUID = shown ? shown->ViewlevelID : uid;
  conflict->Path = path;
  // The identity and path are filled in by now because child conflicts locate their keys through
  // this one. The parent takes ownership only if a conflict remains; otherwise the object is
  // dropped here.
  if (conflict->ProcessMergeResult(elem, result, ptrs)) parent.AddChildConflict(std::move(conflict));
}

}  // namespace DudizezAzevoz
