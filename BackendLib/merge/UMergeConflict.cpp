/*
 * Keeps the tree of merge conflicts: builds it, lists it as JSON, stores and reloads it, and
 * applies a chosen version to the merged application. Parents own their children; the pointers to
 * parent and root are refreshed whenever a child is added or a tree is loaded. A property conflict
 * resolves by fetching its parent's XML, overwriting the place its tags lead to and handing the
 * XML back, so a change climbs to the item that can store it. In stored form conflicts refer to
 * version nodes by number, which the root converts before saving and after loading.
 */
#include "merge/UMergeConflict.h"

#include "UAssert.h"
#include "UBase64.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "merge/UMergeConflictTypes.h"
#include "merge/UMergeSerializers.h"
#include "merge/UThreewayMerge.h"
#include "model/ULUColor.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelReader.h"
#include "model/UModelSettings.h"
#include "model/UNodeTree.h"
#include "storage/UGroupedList.h"
#include "storage/document/UBXMLContainer.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

namespace DudizezAzevoz {

namespace {

// Introduces each of the three marks of a label: Esc and "<", the UID text, Esc and ":", the
// fallback, then Esc and ">".
constexpr char Esc = '\x1b';

// One item-reference label found in a text: where it starts and ends, its UID text and fallback.
struct TLabel {
  // End is one past the closing ">", so the next search can start there.
  size_t Begin = 0, End = 0;
  std::string_view UIDText, Fallback;
};

// The first complete label at from or later. A label opener without its closing parts ends the search:
// nothing after it can be a label of the same shape that starts before its parts.
bool FindLabel(std::string_view text, size_t from, TLabel& label) {
  for (size_t at = text.find(Esc, from); at != std::string_view::npos; at = text.find(Esc, at + 1)) {
    if (at + 1 >= text.size() || text[at + 1] != '<') continue;
    const size_t colon = text.find(Esc, at + 2);
    if (colon == std::string_view::npos) return false;
    // An Esc without ":" rules out this opener only. The search goes on at the next Esc, which may
    // itself open a label.
    if (colon + 1 >= text.size() || text[colon + 1] != ':') continue;
    const size_t close = text.find(Esc, colon + 2);
    if (close == std::string_view::npos) return false;
    if (close + 1 >= text.size() || text[close + 1] != '>') continue;
    // With the UID text "U1" and the fallback "Name" in a label at 0, colon is 4 and close is 10,
    // which gives Begin 0 and End 12.
    label = {at, close + 2, text.substr(at + 2, colon - at - 2), text.substr(colon + 2, close - colon - 2)};
    return true;
  }
  return false;
}

std::string Hex8(uint32_t value) {
  // Eight digits and the terminating zero; 255 becomes "000000FF".
  char buffer[9];
  std::snprintf(buffer, sizeof buffer, "%08X", value);
  return buffer;
}

// Pre-order walk of the nodes of a tree without recursion: a document may be deeper than the stack
// allows a recursive walk.
template <class F>
void ForEachPreOrder(const TBXMLNodePtr& root, F&& f) {
  if (!root) return;
  std::vector<const TBXMLNode*> stack{root.get()};
  while (!stack.empty()) {
    const TBXMLNode* node = stack.back();
    stack.pop_back();
    f(node);
    // Pushed in reverse so that the first child is popped first. Saving and loading number the
    // nodes in this order, so another order would make the references in stored data point at
    // other nodes.
    for (auto child = node->FChildNodes.rbegin(); child != node->FChildNodes.rend(); ++child)
      stack.push_back(child->get());
  }
}

// Visits a conflict before its children. The loop runs over the live child list, so f may change a
// conflict's fields but must not add or remove its siblings.
void ForEachConflict(TMergeConflict& conflict, const std::function<void(TMergeConflict&)>& f) {
  f(conflict);
  for (const auto& child : conflict.ChildConflicts) ForEachConflict(*child, f);
}

// Searches without adding anything, and takes the first of several children with the same name. A
// null node gives null, so lookups can be chained.
TBXMLNodePtr FirstChild(const TBXMLNodePtr& node, const std::string& name) {
  if (!node) return nullptr;
  for (const TBXMLNodePtr& child : node->FChildNodes)
    if (child->FName == name) return child;
  return nullptr;
}

}  // namespace

// ---- TMergeConflict

TMergeConflict::TMergeConflict(TMergeConflict* parent, std::string message, TBXMLNodePtr base, TBXMLNodePtr mine,
                               TBXMLNodePtr thrs)
    : ParentConflict(parent),
      AllConflicts(parent ? parent->AllConflicts : nullptr),
      FMessage(std::move(message)),
      BaseNode(std::move(base)),
      MineNode(std::move(mine)),
      ThrsNode(std::move(thrs)) {
  // Loading replaces this UID with the stored one. The root pointer taken from the parent may
  // still be null at this point; AddChildConflict sets it again through Relink.
  FUID = TUID::CreateUnique();
}

TMergeConflict::TMergeConflict(TMergeConflict* parent) : TMergeConflict(parent, {}, nullptr, nullptr, nullptr) {}

TMergeConflict::~TMergeConflict() {
  // A conflict without a parent may have children only when it is the root of its own tree.
  // ExtractChildConflict clears the parent pointer, so an extracted conflict that still has
  // children needs a new parent before it is destroyed.
  const bool consistent = static_cast<const TMergeConflict*>(AllConflicts) == this || ParentConflict ||
                          ChildConflicts.empty();
  if (consistent) return;
  // A destructor must not throw: the reporter has shown the broken invariant once it returns by throwing.
  try {
    LU_ASSERT_REPORT(false, "AllConflicts == this || ParentConflict || ChildConflicts.empty()", __LINE__,
                     "A conflict should add to its parent if it has children");
  } catch (const lu::AssertionFailure&) {
  }
}

// Lists just the conflicts without children, in tree order; one with children stands for them and
// is skipped. TMultiBasicXMLMergeConflict overrides this to be listed as a whole.
void TMergeConflict::CollectConflicts(std::vector<TMergeConflict*>& list) {
  if (ChildConflicts.empty()) list.push_back(this);
  for (const auto& child : ChildConflicts) child->CollectConflicts(list);
}

// Kinds that do not override this report an empty UID, so a search by item UID must be given a
// real one: an empty UID matches the first such conflict.
TUID TMergeConflict::ItemUID() const { return {}; }

std::string TMergeConflict::DisplayName() const {
  // One pass from left to right, not a rescan until no label is left: a name put in is never scanned
  // again, since a name holding label characters would otherwise be replaced without end (a hang).
  std::string_view text = FMessage;
  std::string shown;
  // Everything in text before this position has already gone into shown, either as it was or as a
  // name.
  size_t copied = 0;
  TLabel label;
  for (size_t from = 0; FindLabel(text, from, label); from = label.End) {
    shown.append(text.substr(copied, label.Begin - copied));
    copied = label.End;
    const TUID uid = TUID::FromString(label.UIDText);
    TApplicationMergeConflict* root = AllConflicts;
    const std::string name = root ? LookupItemName(root->VersionReader(mroBase), root->VersionReader(mroMine),
                                                   root->VersionReader(mroTheirs), uid)
                                  : LookupItemName(nullptr, nullptr, nullptr, uid);
    // LookupItemName answers an unknown UID with the UID's own text. A name equal to the label's
    // UID text therefore means that nothing was found, and the label's fallback is shown unless it
    // is empty.
    if (name != label.UIDText || label.Fallback.empty())
      shown += name;
    else
      shown.append(label.Fallback);
  }
  shown.append(text.substr(copied));
  return shown;
}

int32_t TMergeConflict::SortIndex() const { return -1; }

// Kinds that can be resolved override this; for the others the caller gets an error naming the
// kind.
void TMergeConflict::Resolve(TMergeResolveOption) { throw lu::exception("Cannot resolve " + KindName()); }

TJSONObject TMergeConflict::DetailsJSON() const { return {}; }

// Property conflicts below this one call it to reach the item's XML, so a kind that gets such
// children has to override both this and SetParentXml.
TBXMLNodePtr TMergeConflict::GetParentXml() {
  throw lu::exception("TODO: implement Set/GetParentXml for " + KindName());
}

void TMergeConflict::SetParentXml(const TBXMLNodePtr&) {
  throw lu::exception("TODO: implement Set/GetParentXml for " + KindName());
}

void TMergeConflict::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  const TLoadSaveContext* context = ToFrom.Context();
  // The type name is left out while the context carries an identity key callback. Otherwise it
  // goes in with the conflict, since loading must know the class before it can create the object.
  if (!(context && context->IdentityKeyCallback)) ToFrom.SaveTypeName(node, KindName(), MergeConflictRegistry());
  FUID.tofromXML(ToFrom, node->GetOrAddChild("UID"));
  ToFrom.tofromString(node, FMessage, "FMessage", "");
  // The version nodes are stored as numbers only. The root has to fill these fields before saving,
  // and turns them back into nodes once the whole tree is loaded.
  ToFrom.tofromInt64(node, BaseRef, "BaseRef");
  ToFrom.tofromInt64(node, MineRef, "MineRef");
  ToFrom.tofromInt64(node, ThrsRef, "ThrsRef");
  tofromMergeConflictList(ToFrom, node, ChildConflicts, "Children");
}

void TMergeConflict::RemoveConflict(const TUID& uid) {
  // A copy: the caller's UID often lies in the very conflict this removes.
  const TUID target = uid;
  // Each child cleans its own subtree first and is then judged. A conflict that loses its last
  // child goes too: if A holds only B and B only the target, removing the target empties B, which
  // empties A. A conflict that had no children to begin with stays unless it is the target.
  std::erase_if(ChildConflicts, [&](const std::unique_ptr<TMergeConflict>& child) {
    const bool hadChildren = !child->ChildConflicts.empty();
    child->RemoveConflict(target);
    return child->FUID == target || (hadChildren && child->ChildConflicts.empty());
  });
  // A conflict cannot erase itself, since its parent owns it. Called on the target itself, this
  // just drops the children.
  if (FUID == target) ChildConflicts.clear();
}

void TMergeConflict::WriteItemJSON(TJSONObject& object) const { object.Add("itemid", ItemUID().ToString()); }

// Takes ownership of the child, which must not be null or this conflict itself.
void TMergeConflict::AddChildConflict(std::unique_ptr<TMergeConflict> child) {
  LU_ASSERT(child && child.get() != this);
  ChildConflicts.push_back(std::move(child));
  // The child may have been built with a subtree of its own before this conflict knew its root, so
  // the pointers are renewed all the way down.
  Relink();
}

// Copies this conflict's AllConflicts downwards, so that pointer must be right before the call.
// The conflict's own parent pointer is left alone.
void TMergeConflict::Relink() {
  for (const auto& child : ChildConflicts) {
    child->ParentConflict = this;
    child->AllConflicts = AllConflicts;
    child->Relink();
  }
}

// Searches this conflict first and then its children depth first; null when no conflict has the
// UID.
TMergeConflict* TMergeConflict::FindConflict(const TUID& uid) {
  if (FUID == uid) return this;
  for (const auto& child : ChildConflicts)
    if (TMergeConflict* found = child->FindConflict(uid)) return found;
  return nullptr;
}

// The outermost match wins, so the conflict of an item is found before one below it that reports
// the same item.
TMergeConflict* TMergeConflict::FindConflictByItemUID(const TUID& uid) {
  if (ItemUID() == uid) return this;
  for (const auto& child : ChildConflicts)
    if (TMergeConflict* found = child->FindConflictByItemUID(uid)) return found;
  return nullptr;
}

// Removes the first match and goes by that conflict's own UID, so further conflicts of the same
// item stay. Parents emptied by this go as in RemoveConflict, and an unknown item UID changes
// nothing.
void TMergeConflict::RemoveConflictByItemUID(const TUID& uid) {
  if (TMergeConflict* target = FindConflictByItemUID(uid)) {
    const TUID targetId = target->FUID;
    RemoveConflict(targetId);
  }
}

// Looks at direct children only and hands ownership to the caller, or null when none matches. The
// other children keep their order, and a parent left empty stays, unlike in RemoveConflict.
std::unique_ptr<TMergeConflict> TMergeConflict::ExtractChildConflict(const TUID& uid) {
  std::unique_ptr<TMergeConflict> extracted;
  std::vector<std::unique_ptr<TMergeConflict>> kept;
  for (auto& child : ChildConflicts) {
    if (child->FUID == uid)
      extracted = std::move(child);
    else
      kept.push_back(std::move(child));
  }
  ChildConflicts = std::move(kept);
  // Only the parent pointer is cleared; AllConflicts still points to the old root until the
  // conflict is added somewhere else.
  if (extracted) extracted->ParentConflict = nullptr;
  return extracted;
}

// Starts at the children, so a conflict without any gives an empty list and not itself.
std::vector<TMergeConflict*> TMergeConflict::LeafConflicts() {
  std::vector<TMergeConflict*> list;
  for (const auto& child : ChildConflicts) child->CollectConflicts(list);
  return list;
}

// Counts this conflict too: a root with two childless children gives 3.
int64_t TMergeConflict::CountConflicts() const {
  int64_t count = 1;
  for (const auto& child : ChildConflicts) count += child->CountConflicts();
  return count;
}

std::string TMergeConflict::NodePath() const {
  // Any version that has the node can name the place. Mine goes first, and base comes last, so
  // that a property deleted on both sides still has a path.
  const TBXMLNodePtr& AnyNode = MineNode ? MineNode : ThrsNode ? ThrsNode : BaseNode;
  LU_ASSERT(AnyNode);
  std::string suffix;
  TBXMLNodePtr at = AnyNode;
  // Climbs to the top node and puts each step in front of the suffix. For "Name" in an unnamed
  // entry of the array "Items" below "Root", the suffix grows from ".Name" to ".[].Name" to
  // ".Items.[].Name", and the top node's name follows the fixed prefix. Entries of an array have
  // no index here, so their paths can be equal. A named array entry, or an unnamed node elsewhere,
  // breaks an invariant.
  for (TBXMLNodePtr parent = at->FParent.lock(); parent; at = parent, parent = at->FParent.lock()) {
    if (parent->FType != lutArray && !at->FName.empty())
      suffix.insert(0, "." + at->FName);
    else if (parent->FType == lutArray && at->FName.empty())
      suffix.insert(0, ".[]");
    else
      LU_ASSERT(false);
  }
  return "<root>." + at->FName + suffix;
}

TApplication* TMergeConflict::MergedApplication() const {
  LU_ASSERT(AllConflicts);
  return AllConflicts->FMergedApplication;
}

void TMergeConflict::WriteJSON(TJSONObject& object, const std::string& parentId) const {
  // The status depends on base and mine alone; theirs plays no part. The empty text is left for a
  // conflict that is neither added nor deleted and has children, which carry the changes
  // themselves.
  const char* status = BaseNode && !MineNode   ? "Deleted"
                       : !BaseNode && MineNode ? "Added"
                       : ChildConflicts.empty() ? "Changed"
                                                : "";
  object.Add("status", status);
  object.Add("itemid", FUID.ToString());
  object.Add("nodeid", FUID.ToString());
  object.Add("parentid", parentId);
  object.Add("type", "mergeconflict");
  object.Add("subtype", KindName());
  object.Add("name", DisplayName());
  object.Add("sortindex", SortIndex());
  object.AddObject("details", DetailsJSON());
  object.Add("message", FMessage);
  // "itemid" above is the conflict's own UID; the UID of the item it concerns goes into this
  // nested object.
  TJSONObject item;
  WriteItemJSON(item);
  object.AddObject("ProjectItem", item);
}

// Flattens the tree into one array, parents before children; the client can rebuild the tree from
// "parentid".
void TMergeConflict::WriteJSONList(TJSONArray& array, const std::string& parentId) const {
  TJSONObject object;
  WriteJSON(object, parentId);
  array.AddObject(object);
  // The children of this kind are already inside its "multiconflicts" details and would otherwise
  // show twice.
  if (dynamic_cast<const TMultiBasicXMLMergeConflict*>(this)) return;
  const std::string ownId = FUID.ToString();
  for (const auto& child : ChildConflicts) child->WriteJSONList(array, ownId);
}

std::string TMergeConflict::LookupItemName(IModelReader* base, IModelReader* mine, IModelReader* thrs,
                                           const TUID& uid) {
  // Mine comes first, so an item renamed on both sides shows the name from mine, and base helps
  // only for items that both sides lost. Within a version, attributes are tried before tables.
  // Null versions are skipped.
  for (IModelReader* application : {mine, thrs, base}) {
    if (!application) continue;
    if (const TTableItem* item = application->MultiDataSet().GetAttributeByUIDNoCreate(uid)) return item->ListName();
    if (const TTable* table = application->MultiDataSet().Tables.Find(uid)) return table->Name();
  }
  // Callers compare the result with the UID's text to tell that no name was found, so this must
  // stay the plain UID.
  return uid.ToString();
}

// Any option other than mine and base means theirs. The result refers to a member of this
// conflict, so it must not be used after the conflict is destroyed, and it holds null when that
// version lacks the item.
const TBXMLNodePtr& TMergeConflict::NodeOf(TMergeResolveOption option) const {
  if (option == mroMine) return MineNode;
  if (option == mroBase) return BaseNode;
  return ThrsNode;
}

std::string TMergeConflict::KindName() const { return MergeConflictRegistry().TypeNameOf(this); }

std::string ConflictListJSON(const TApplicationMergeConflict* root) {
  if (!root) return "[]";
  TJSONArray list;
  // The root has no parent, so its "parentid" is the text of an empty UID.
  root->WriteJSONList(list, TUID().ToString());
  return list.GetJSON();
}

void tofromMergeConflict(const TLoadSave& ToFrom, const TBXMLNodePtr& node, std::unique_ptr<TMergeConflict>& conflict) {
  if (ToFrom.isSaving()) {
    const TMergeConflict* Value = conflict.get();
    LU_ASSERT_REPORT(Value, "Value", __LINE__, "");
    conflict->tofromXML(ToFrom, node);
    return;
  }
  // The object must exist before it can read its own fields, so its class is taken from the node
  // here. Whatever conflict held before is replaced.
  const TBXMLNodePtr type = node->GetOrAddChild("$type");
  conflict = MergeConflictRegistry().CreateByTypeName(type->FValue);
  conflict->tofromXML(ToFrom, node);
}

void tofromMergeConflictList(const TLoadSave& ToFrom, const TBXMLNodePtr& node,
                             std::vector<std::unique_ptr<TMergeConflict>>& list, const std::string& name) {
  if (ToFrom.isSaving()) {
    const TBXMLNodePtr array = node->AddChild(name, lutArray);
    for (auto& conflict : list) tofromMergeConflict(ToFrom, array->AddChild(""), conflict);
    return;
  }
  list.clear();
  for (const TBXMLNodePtr& item : ChildNodesOf(node->FindChild(name))) {
    // The slot is added empty and then filled through the reference, because tofromMergeConflict
    // creates the object itself.
    list.emplace_back();
    tofromMergeConflict(ToFrom, item, list.back());
  }
}

// A warning has nothing to apply. Doing nothing, instead of throwing as the base does, lets
// ResolveAndRemove go on and drop it.
void TMergeWarning::Resolve(TMergeResolveOption) {}

// ---- TApplicationMergeConflict

int64_t TApplicationMergeConflict::NumberOf(const TBXMLNodePtr& node) const {
  // A null node is found as well, since saving registers null as number 0. A node that is missing
  // belongs to none of the three version trees and could not be restored on loading.
  const auto found = NodeNumbers.find(node.get());
  if (found == NodeNumbers.end()) throw lu::exception("Invalid application.");
  return found->second;
}

TBXMLNodePtr TApplicationMergeConflict::ConvertedNode(int64_t number) const {
  // Numbers come from the file: a negative one is as damaged as one past the end.
  if (number < 0 || number >= static_cast<int64_t>(NodeList.size())) throw lu::exception("Invalid application.");
  // Number 0 gives null, because loading puts an empty entry in front of the nodes.
  return NodeList[static_cast<size_t>(number)];
}

// Valid only while tofromXML holds the number tables filled. Both directions throw for a reference
// that has no counterpart, so none is silently turned into null.
void TApplicationMergeConflict::ConvertRefs(TMergeConflict& conflict, bool saving) {
  if (saving) {
    conflict.BaseRef = NumberOf(conflict.BaseNode);
    conflict.MineRef = NumberOf(conflict.MineNode);
    conflict.ThrsRef = NumberOf(conflict.ThrsNode);
  } else {
    conflict.BaseNode = ConvertedNode(conflict.BaseRef);
    conflict.MineNode = ConvertedNode(conflict.MineRef);
    conflict.ThrsNode = ConvertedNode(conflict.ThrsRef);
  }
}

void TApplicationMergeConflict::ConvertNodeRefs(const TLoadSave& ToFrom) {
  const bool saving = ToFrom.isSaving();
  ForEachConflict(*this, [&](TMergeConflict& conflict) { ConvertRefs(conflict, saving); });
}

std::string TApplicationMergeConflict::DisplayName() const { return "Application"; }

void TApplicationMergeConflict::ResolveAndRemove(TMergeConflict& conflict, TMergeResolveOption option) {
  // Copied first because resolving may change the tree and destroy the conflict. For the same
  // reason the UID is searched again afterwards, and conflict itself is not touched after Resolve.
  const TUID uid = conflict.FUID;
  conflict.Resolve(option);
  if (FindConflict(uid)) RemoveConflict(uid);
}

// Handed out by value, so a caller cannot change the stored context. It carries the version
// numbers that came with the loaded document, which the reading of its nodes depends on; without a
// stored context the current version applies.
TLoadSave TApplicationMergeConflict::LoadCopy() const {
  return LoadXML ? *LoadXML : TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
}

void TApplicationMergeConflict::Resolve(TMergeResolveOption option) {
  const TBXMLNodePtr& version = NodeOf(option);
  LU_ASSERT(version);
  // The whole application is replaced, so the chosen version must have a root node. Working on a
  // copy keeps the marker below out of the version tree, which this conflict still holds and may
  // save later.
  const TBXMLNodePtr copy = MakeBXMLNode(version->FName);
  CopyNode(version, copy, false);
  copy->AddChild("SkipConflicts")->SetValue("1");
  ReloadMerged(copy);
}

void TApplicationMergeConflict::SetParentXml(const TBXMLNodePtr& node) {
  node->RemoveDeletedNodes();
  ReloadMerged(node);
}

void TApplicationMergeConflict::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  const bool saving = ToFrom.isSaving();
  if (!saving && ToFrom.excludesMajor(MajorConflictsStored))
    throw lu::exception("Application with conflicts is too old (resolve conflicts in an older software version).");
  // The trees come before the conflicts because the stored references are positions within them.
  try {
    ToFrom.tofromNodeTree(node, BaseRoot, "BaseRoot");
    ToFrom.tofromNodeTree(node, MineRoot, "MineRoot");
    ToFrom.tofromNodeTree(node, ThrsRoot, "ThrsRoot");
  } catch (const std::exception&) {
    // A version document that does not read back is a damaged file, whatever the reader tripped on.
    if (saving) throw;
    throw lu::exception("Invalid application.");
  }
  // Number 0 is kept for null in both directions, and the trees follow in the fixed order base,
  // mine, theirs. With trees of 3, 2 and 2 separate nodes, base gets 1 to 3, mine 4 and 5, theirs
  // 6 and 7. Changing the order on one side only would break the references.
  NodeNumbers.clear();
  NodeList.clear();
  if (saving)
    NodeNumbers.emplace(nullptr, 0);
  else
    NodeList.emplace_back();
  for (const TBXMLNodePtr* tree : {&BaseRoot, &MineRoot, &ThrsRoot}) {
    if (saving) {
      ForEachPreOrder(*tree, [&](const TBXMLNode* n) {
        NodeNumbers.emplace(n, static_cast<int64_t>(NodeNumbers.size()));
      });
    } else {
      ForEachPreOrder(*tree, [&](const TBXMLNode* n) {
        // The walk passes raw pointers; the owning pointer is fetched from the node, so that
        // conflicts loaded later share it with the tree.
        NodeList.push_back(std::const_pointer_cast<TBXMLNode>(n->shared_from_this()));
      });
    }
  }
  // Empties the number tables on every way out, also when a step below throws, so that the raw
  // pointers in them cannot outlive this call.
  struct TClear {
    TApplicationMergeConflict& root;
    ~TClear() {
      root.NodeNumbers.clear();
      root.NodeList.clear();
    }
  } clear{*this};
  // Saving needs the numbers before the conflicts are written, while loading can turn them into
  // nodes only after all conflicts have been read. The conversion therefore stands on either side
  // of the base call.
  if (saving) ConvertNodeRefs(ToFrom);
  TMergeConflict::tofromXML(ToFrom, node);
  if (!saving) {
    // The root's own pointers come first, because Relink copies AllConflicts from here to the
    // whole tree.
    ParentConflict = nullptr;
    AllConflicts = this;
    Relink();
    ConvertNodeRefs(ToFrom);
    LoadXML = std::make_unique<TLoadSave>(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  }
  if (!LoadXML)
    LoadXML = std::make_unique<TLoadSave>(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  LU_ASSERT_REPORT(LoadXML->Mode() == lseLoadXML, "LoadXML->EnumValue == lseLoadXML", __LINE__, "");
  // The stored context takes on the mode of this run so that the version numbers are written or
  // read as needed, and then returns to loading, which LoadCopy expects.
  LoadXML->SetMode(ToFrom.Mode());
  LoadXML->tofromVersion(node, "MajorVersion", "MinorVersion");
  LoadXML->SetMode(lseLoadXML);
}


// ---- XML property conflicts

TBasicXMLMergeConflict::TBasicXMLMergeConflict(TMergeConflict* parent, std::vector<std::string> tags,
                                               std::string name, TBXMLNodePtr base, TBXMLNodePtr mine,
                                               TBXMLNodePtr thrs)
    : TMergeConflict(parent, std::move(name), std::move(base), std::move(mine), std::move(thrs)),
      XmlTagsToConflict(std::move(tags)) {}

// Each tag leads one level down from the parent's XML, and a missing level is added, so a property
// that the merged item lacks still gets a place. The tags "A" and "B" lead to node B within A;
// without tags the parent's node itself is the place.
TBXMLNodePtr TBasicXMLMergeConflict::Locate(const TBXMLNodePtr& parentXml) const {
  TBXMLNodePtr at = parentXml;
  for (const std::string& tag : XmlTagsToConflict) {
    TBXMLNodePtr next = FirstChild(at, tag);
    at = next ? next : at->AddChild(tag);
  }
  return at;
}

// Property conflicts may be nested: each asks its parent in turn until an item conflict produces
// the XML.
TBXMLNodePtr TBasicXMLMergeConflict::GetParentXml() {
  LU_ASSERT(ParentConflict);
  return Locate(ParentConflict->GetParentXml());
}

void TBasicXMLMergeConflict::SetParentXml(const TBXMLNodePtr& node) {
  LU_ASSERT(ParentConflict);
  // The located node lies inside parentXml, so copying into it changes the parent's XML in place.
  // That XML is only a written-out form of the item: without the last call the merged application
  // would not see the change.
  const TBXMLNodePtr parentXml = ParentConflict->GetParentXml();
  CopyNode(node, Locate(parentXml), true);
  ParentConflict->SetParentXml(parentXml);
}

// Resolving is an edit whose new content is the chosen version's node.
void TBasicXMLMergeConflict::Resolve(TMergeResolveOption option) { SetParentXml(NodeOf(option)); }

namespace {

// The type text of the details: the JSON of the "<tag>-$type" sibling, or the quoted word for an icon.
std::string TypeText(const TBXMLNodePtr& node) {
  const TBXMLNodePtr parent = node->FParent.lock();
  // Without a parent there are no siblings that could describe the type.
  if (!parent) return {};
  if (const TBXMLNodePtr description = FirstChild(parent, node->FName + "-$type")) return description->WriteJSONText();
  if (const TBXMLNodePtr type = FirstChild(parent, "$type"); type && type->FValue == "IconImage")
    return "\"IconImage\"";
  return {};
}

std::string JSONString(const std::string& text) {
  std::string json;
  JSONAppendString(json, text);
  // Drops the last character that was appended, so that the result is a bare value that AddRaw can
  // take.
  json.pop_back();
  return json;
}

}  // namespace

void TBasicXMLMergeConflict::WriteXmlDetails(TJSONObject& object) const {
  const TBXMLNodePtr& AnyNode = MineNode ? MineNode : ThrsNode ? ThrsNode : BaseNode;
  LU_ASSERT(AnyNode);
  const std::string typeText = TypeText(AnyNode);
  if (!typeText.empty())
    object.AddRaw("$type", typeText);
  else if (AnyNode->isArray())
    object.Add("$type", "array");
  // Gives finished JSON text, not plain text, because the result goes through AddRaw. A reference
  // is shown by name: its own "Name" child first, then the name found for its UID in the three
  // versions, and the UID itself as a last resort. Reading may add an empty "Name" or "UID" child
  // to the version node.
  const auto versionText = [&](const TBXMLNodePtr& node) -> std::string {
    if (node->FMergeType == mtBaseRef) {
      std::string name = node->GetOrAddChild("Name")->FValue;
      if (name.empty() && AllConflicts) {
        const TUID uid = TUID::FromString(node->GetOrAddChild("UID")->FValue);
        name = LookupItemName(AllConflicts->VersionReader(mroBase), AllConflicts->VersionReader(mroMine),
                              AllConflicts->VersionReader(mroTheirs), uid);
      } else if (name.empty()) {
        name = TUID::FromString(node->GetOrAddChild("UID")->FValue).ToString();
      }
      return JSONString(name);
    }
    if (node->isArray()) return node->WriteJSONText();
    if (typeText == "\"IconImage\"") return JSONString(Base64Encode(node->FValue, 0));
    return JSONString(node->FValue);
  };
  const std::pair<const char*, const TBXMLNodePtr*> versions[] = {
      {"base", &BaseNode}, {"mine", &MineNode}, {"theirs", &ThrsNode}};
  // A version without the node gets no key at all, which keeps a missing property apart from an
  // empty one.
  for (const auto& [key, node] : versions)
    if (*node) object.AddRaw(key, versionText(*node));
  object.Add("nodename", NodePath());
  object.Add("textbaseddiff", AnyNode->FMergeType == mtMergeAsExpression || AnyNode->FMergeType == mtQueryString);
}

TJSONObject TBasicXMLMergeConflict::DetailsJSON() const {
  TJSONObject object;
  WriteXmlDetails(object);
  return object;
}

void TBasicXMLMergeConflict::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TMergeConflict::tofromXML(ToFrom, node);
  // Without the tags a reloaded conflict could not find its place in the parent's XML again.
  ToFrom.tofromStringList(node, XmlTagsToConflict, "XmlTagsToConflict");
}

// A property has no item of its own, so the parent describes the item and this conflict just adds
// its tags.
void TBasicXMLMergeConflict::WriteItemJSON(TJSONObject& object) const {
  if (ParentConflict)
    ParentConflict->WriteItemJSON(object);
  else
    TMergeConflict::WriteItemJSON(object);
  object.Add("xmltag", XmlTagsToConflict);
}

TBasicXMLMergeConflictNamed::TBasicXMLMergeConflictNamed(TMergeConflict* parent, std::string name,
                                                         const Nodes& nodes, std::vector<std::string> tags)
    : TBasicXMLMergeConflict(parent, std::move(tags), std::move(name), nodes.Base, nodes.Mine, nodes.Thrs) {}

TJSONObject TBasicXMLMergeConflictNamed::DetailsJSON() const {
  TJSONObject object;
  WriteXmlDetails(object);
  object.Add("customname", DisplayName());
  object.Add("onlyshowname", true);
  return object;
}

// Gives path and name only; the values of the versions are left out, so the client has nothing to
// compare side by side.
TJSONObject TSnapshotMappingListConflict::DetailsJSON() const {
  const TBXMLNodePtr& AnyNode = MineNode ? MineNode : ThrsNode ? ThrsNode : BaseNode;
  LU_ASSERT(AnyNode);
  TJSONObject object;
  object.Add("nodename", NodePath());
  object.Add("textbaseddiff", false);
  object.Add("customname", DisplayName());
  object.Add("onlyshowname", true);
  return object;
}

TMultiBasicXMLMergeConflict::TMultiBasicXMLMergeConflict(TMergeConflict* parent, std::vector<std::string> tags,
                                                         std::string name, TBXMLNodePtr base, TBXMLNodePtr mine,
                                                         TBXMLNodePtr thrs, std::set<std::string> settings)
    : TBasicXMLMergeConflict(parent, std::move(tags), name.empty() ? "Multi conflict" : std::move(name),
                             std::move(base), std::move(mine), std::move(thrs)),
      Settings(std::move(settings)) {
  // A version that has the item but lacks the setting gets an empty child, so choosing that
  // version copies an empty value. A version without the item stays null.
  const auto property = [](const TBXMLNodePtr& node, const std::string& key) -> TBXMLNodePtr {
    if (!node) return nullptr;
    TBXMLNodePtr child = FirstChild(node, key);
    return child ? child : node->AddChild(key);
  };
  // Each child has one setting as its only tag, and its place is found through this conflict's own
  // tags first. The set is sorted, so the children stand in the order of their setting names.
  for (const std::string& key : Settings)
    AddChildConflict(std::make_unique<TBasicXMLMergeConflict>(this, std::vector<std::string>{key}, std::string(),
                                                              property(BaseNode, key), property(MineNode, key),
                                                              property(ThrsNode, key)));
}

// Counts as one entry in spite of its children, so that its settings are decided together.
void TMultiBasicXMLMergeConflict::CollectConflicts(std::vector<TMergeConflict*>& list) { list.push_back(this); }

TJSONObject TMultiBasicXMLMergeConflict::DetailsJSON() const {
  TJSONObject object;
  object.Add("nodename", FMessage);
  TJSONArray details;
  for (const auto& child : ChildConflicts) details.AddObject(child->DetailsJSON());
  object.AddArray("multiconflicts", details);
  return object;
}

// Every child fetches, changes and stores the parent's XML by itself, so the second setting is
// applied on top of the first.
void TMultiBasicXMLMergeConflict::Resolve(TMergeResolveOption option) {
  for (const auto& child : ChildConflicts) child->Resolve(option);
}

void TMultiBasicXMLMergeConflict::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TBasicXMLMergeConflict::tofromXML(ToFrom, node);
  tofromTextSet(ToFrom, node, Settings, "Settings");
}

TColorRefConflict::TColorRefConflict(TMergeConflict* parent, const Nodes& nodes, std::vector<std::string> tags)
    : TBasicXMLMergeConflict(parent, std::move(tags), std::string(), nodes.Base, nodes.Mine, nodes.Thrs) {
  // Building the conflict also fills the merge result: mine stands there until the conflict is
  // resolved, or theirs when mine has no such node.
  CopyNode(nodes.Mine ? nodes.Mine : nodes.Thrs, nodes.Result, false);
}

TJSONObject TColorRefConflict::DetailsJSON() const {
  const TBXMLNodePtr& AnyNode = MineNode ? MineNode : ThrsNode ? ThrsNode : BaseNode;
  LU_ASSERT(AnyNode);
  TJSONObject object;
  object.Add("$type", "colorref");
  object.Add("uidwithnames", true);
  const auto colorText = [&](const TBXMLNodePtr& node, TMergeResolveOption which) -> std::string {
    TLUColor color;
    color.Color = 0xFF000000u;
    const TLoadSave load(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
    color.tofromXML(load, node, 0xFF000000u);
    node->FMergeType = mtColorRef;
    // A custom colour carries its own value. Any other is looked up in the settings of the version
    // it comes from, since one UID may have another name or value in each version.
    if (color.Type == cmCustom) return "Custom: #" + Hex8(color.Color);
    IModelSettings* application = AllConflicts ? AllConflicts->VersionSettings(which) : nullptr;
    if (!application) return "<error>";
    // The catalogue keeps each colour under its own UID.
    const auto found = application->NamedColor(color.UID);
    if (!found) return "<error>";
    // The fallback holds name and value, such as "Accent: #FF0080C0", and is shown when the UID
    // finds no name.
    return ItemReferenceLabel(color.UID, found->first + ": #" + Hex8(found->second));
  };
  const std::tuple<const char*, const TBXMLNodePtr*, TMergeResolveOption> versions[] = {
      {"base", &BaseNode, mroBase}, {"mine", &MineNode, mroMine}, {"theirs", &ThrsNode, mroTheirs}};
  for (const auto& [key, node, which] : versions)
    if (*node) object.Add(key, colorText(*node, which));
  object.Add("nodename", NodePath());
  return object;
}

// ---- Item conflicts

TModifyModifyTypesConflict::TModifyModifyTypesConflict(TMergeConflict* parent, std::string baseType,
                                                       std::string mineType, std::string thrsType)
    : TMergeConflict(parent),
      BaseType(std::move(baseType)),
      MineType(std::move(mineType)),
      ThrsType(std::move(thrsType)) {}

TJSONObject TModifyModifyTypesConflict::DetailsJSON() const {
  TJSONObject object;
  object.Add("nodename", "<root>.TModifyModifyTypesConflict.$type");
  object.Add("base", BaseType);
  object.Add("mine", MineType);
  object.Add("theirs", ThrsType);
  return object;
}

// Items of different types cannot be taken apart property by property, so a choice here takes over
// the parent's whole version.
void TModifyModifyTypesConflict::Resolve(TMergeResolveOption option) {
  LU_ASSERT(ParentConflict);
  ParentConflict->Resolve(option);
}

void TModifyModifyTypesConflict::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TMergeConflict::tofromXML(ToFrom, node);
  ToFrom.tofromString(node, BaseType, "BaseType", "");
  ToFrom.tofromString(node, MineType, "MineType", "");
  ToFrom.tofromString(node, ThrsType, "ThrsType", "");
}

TMergeConflictPointersBase::~TMergeConflictPointersBase() = default;

// Handles two kinds of run. In a difference, mine and theirs are the same version, and insertions,
// deletions and changes are reported against base. In a three-way merge the merge result decides
// what is reported and what goes into the result node. The version nodes are put into the conflict
// before either path starts, so they are set even when this returns false.
bool TMergeConflictPointersBase::ProcessMergeResult(TMergeConflict& conflict, Nodes nodes, MergeResult mergeresult,
                                                    void* Base, void* Mine, void* Thrs) {
  conflict.BaseNode = nodes.Base;
  conflict.MineNode = nodes.Mine;
  conflict.ThrsNode = nodes.Thrs;
  if (!nodes.IsMerge()) {
    if (Mine || Thrs)
      LU_ASSERT_REPORT((!Mine && !Thrs) || SameXML(nodes.Mine, nodes.Thrs),
                       "(!Mine && !Thrs) || (SameXML(nodes.mine, nodes.thrs))",
                       __LINE__, "Mine and theirs is the same for differences.");
    if (!Base) {
      if (!Mine) {
        LU_ASSERT_MSG(false, "This case should not happen.");
        return true;
      }
      LU_ASSERT(mergeresult == mrInsertInsert);
      CopyNode(nodes.Mine, nodes.Result, false);
      // The return value is not used: a new item is reported whatever the recursion finds.
      doRecursiveMerge(nodes, mergeresult, nullptr, Mine, Thrs);
      return true;
    }
    if (Mine) {
      LU_ASSERT_REPORT(mergeresult == mrModifyModify || mergeresult == mrSucces,
                       "mergeresult & (mrModifyModify | mrSucces)", __LINE__, "");
      if (mergeresult == mrSucces) return false;
      // The merge result says that the versions differ. When the recursion finds no difference,
      // the warning keeps the conflict from being left without an explanation.
      if (!doRecursiveMerge(nodes, mergeresult, Base, Mine, Thrs))
        conflict.AddChildConflict(std::make_unique<TMergeWarning>(
            &conflict, "Warning: doRecursiveMerge is inconsistent with mergeresult.", nullptr, nullptr, nullptr));
      return true;
    }
    // A deleted item shows as the insertion of its old state.
    nodes.Mine = nodes.Base;
    // Only the local copy of nodes changes. The conflict already holds the real ones, so WriteJSON
    // still sees base without mine and reports "Deleted".
    nodes.Thrs = nodes.Base;
    nodes.Base = nullptr;
    doRecursiveMerge(nodes, mrInsertInsert, nullptr, Base, Base);
    return true;
  }
  switch (mergeresult) {
    case mrDeleteModify:
    case mrModifyDelete:
      // Exactly one side has lost the item. The surviving one goes into the result until a version
      // is chosen.
      LU_ASSERT(Base && (Mine || Thrs) && (!Mine || !Thrs));
      conflict.FMessage += ", Modify/Delete";
      CopyNode(nodes.Mine ? nodes.Mine : nodes.Thrs, nodes.Result, false);
      return true;
    case mrInsertInsert:
      LU_ASSERT_REPORT(!SameXML(nodes.Mine, nodes.Thrs), "!SameXML(nodes.mine, nodes.thrs)", __LINE__,
                       "Corner case that should (almost) never happen, an insert/insert that still differs in XML");
      conflict.FMessage += ", insert/insert merge, this should not happen.";
      CopyNode(nodes.Mine, nodes.Result, false);
      return true;
    case mrModifyModify: {
      // Merging goes on only between items of one type. Otherwise a type conflict is added and
      // mine stands in the result for the time being. The base type stays empty when there is no
      // base item.
      std::string mineType = ItemTypeName(Mine), thrsType = ItemTypeName(Thrs);
      if (mineType != thrsType) {
        conflict.AddChildConflict(std::make_unique<TModifyModifyTypesConflict>(
            &conflict, Base ? ItemTypeName(Base) : std::string(), std::move(mineType), std::move(thrsType)));
        CopyNode(nodes.Mine, nodes.Result, false);
        return true;
      }
      return doRecursiveMerge(nodes, mrModifyModify, Base, Mine, Thrs);
    }
    case mrSucces:
    default:
      // An item without a base was added, which needs no conflict here; at least one side must
      // have it.
      if (!Base) {
        if (!Mine && !Thrs) LU_ASSERT(!Base && (Mine || Thrs));
        return false;
      }
      // One side deleted the item and the merge raised no conflict. It is still reported and
      // flagged, because something else may refer to the item.
      if (!Mine || !Thrs) {
        if (!Mine && !Thrs) LU_ASSERT(Base && (Mine || Thrs) && (!Mine || !Thrs));
        conflict.FMessage += ", deleted";
        DeletedButPossiblyUsed = true;
        return true;
      }
      return doRecursiveMerge(nodes, mrSucces, Base, Mine, Thrs);
  }
}


// ---- Text-based differences

TTextBasedDifference::TTextBasedDifference() {
  LU_ASSERT_MSG(false, "should not be needed as differences are never saved/loaded?");
}

TTextBasedDifference::TTextBasedDifference(TMergeConflict* parent, const Nodes& nodes, std::string kind,
                                           std::string baseText, std::string mineText)
    : TMergeConflict(parent, kind, nodes.Base, nodes.Mine, nodes.Thrs),
      Kind(std::move(kind)),
      BaseText(std::move(baseText)),
      MineText(std::move(mineText)) {}

TJSONObject TTextBasedDifference::DetailsJSON() const {
  TJSONObject object;
  object.Add("$type", Kind);
  object.Add("base", BaseText);
  object.Add("mine", MineText);
  // A difference compares just two versions, so the text of mine serves as theirs as well.
  object.Add("theirs", MineText);
  object.Add("ignore", Ignore);
  object.Add("textbaseddiff", true);
  object.Add("nodename", NodePath());
  // Labels without a name stand for UIDs whose names the client takes from here.
  std::map<TUID, std::string> names;
  // Joined so that one pass covers both texts; the map then keeps one entry for a UID that occurs
  // in both.
  const std::string both = BaseText + MineText;
  const std::string_view text = both;
  for (size_t at = text.find(Esc); at != std::string_view::npos; at = text.find(Esc, at + 1)) {
    if (at + 1 >= text.size() || text[at + 1] != '<') continue;
    const size_t colon = text.find(Esc, at + 2);
    if (colon == std::string_view::npos) break;
    // Accepts only a label whose fallback is empty, where the closing mark follows the colon mark
    // at once. One with a fallback already carries its own text.
    if (text.substr(colon, 4) != std::string_view("\x1b:\x1b>", 4)) continue;
    const std::string_view uidText = text.substr(at + 2, colon - at - 2);
    const TUID uid = TUID::FromString(uidText);
    IModelReader* mine = AllConflicts ? AllConflicts->VersionReader(mroMine) : nullptr;
    IModelReader* base = AllConflicts ? AllConflicts->VersionReader(mroBase) : nullptr;
    std::string name = LookupItemName(base, mine, nullptr, uid);
    // A name equal to the UID text means that the lookup failed, so the UID is left out.
    if (name != uidText) names[uid] = std::move(name);
    // Stops on the closing ">", four characters after the start of the colon mark counted
    // inclusively, so the next search begins right behind the label.
    at = colon + 3;
  }
  TJSONObject displayNames;
  for (const auto& [uid, name] : names) displayNames.Add(uid.ToString(), name);
  object.AddObject("displaynames", displayNames);
  return object;
}

void TTextBasedDifference::Resolve(TMergeResolveOption) { throw lu::exception("TODO"); }

// A text difference belongs to no item, so its "ProjectItem" object stays empty.
void TTextBasedDifference::WriteItemJSON(TJSONObject&) const {}

TNodeTreeDifference::TNodeTreeDifference(TMergeConflict* parent, const TNodeTree* base, const TNodeTree* mine,
                                         const Nodes& nodes, const TNodeTreeMergeNameCallback& name)
    : TTextBasedDifference(parent, nodes, "nodetreediff", std::string(), std::string()) {
  // Binds the naming callback to one version; without a callback a node is shown by its UID. The
  // callback is held by reference, so these functions must not be kept beyond this constructor.
  const auto namer = [&](TMergeResolveOption which) {
    return [&name, which](const TSmallGroupedListItem& node) {
      return name ? name(which, &node) : node.Item.UID.ToString();
    };
  };
  auto [baseText, baseHash] = GetFlattenedStringFromNodeTree(base, namer(mroBase));
  auto [mineText, mineHash] = GetFlattenedStringFromNodeTree(mine, namer(mroMine));
  BaseText = std::move(baseText);
  MineText = std::move(mineText);
  // The trees can flatten to the same text although the conflict was raised. The hashes are then
  // appended to both texts, so that a difference the names do not show can still be seen.
  if (BaseText == MineText) {
    BaseText += baseHash;
    MineText += mineHash;
  }
}

}  // namespace DudizezAzevoz
