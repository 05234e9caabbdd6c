#include "merge/UThreewayMerge.h"

#include "UAssert.h"
#include "application/ULoadSaveContext.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace DudizezAzevoz {

namespace {

using TNodeList = std::vector<TBXMLNodePtr>;

bool AbsentOrIgnored(const TBXMLNodePtr& node) { return !node || node->FMergeType == mtDontMerge; }

TNodeList ChildrenNamed(const TBXMLNodePtr& node, const std::string& key) {
  TNodeList children;
  for (const TBXMLNodePtr& child : ChildNodesOf(node))
    if (child->FName == key) children.push_back(child);
  return children;
}

// The n-th of each list with the n-th of the other; a list that ends early goes on with missing nodes.
bool SameLists(const TNodeList& a, const TNodeList& b) {
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
    if (!SameXML(i < a.size() ? a[i] : nullptr, i < b.size() ? b[i] : nullptr)) return false;
  return true;
}

// The child keys of the nodes, each once, in the order in which they first occur (mine's order first).
std::vector<std::string> KeysOf(std::initializer_list<const TBXMLNodePtr*> nodes) {
  std::vector<std::string> keys;
  for (const TBXMLNodePtr* node : nodes)
    for (const TBXMLNodePtr& child : ChildNodesOf(*node))
      if (std::find(keys.begin(), keys.end(), child->FName) == keys.end()) keys.push_back(child->FName);
  return keys;
}

// Replaces the key's children of the result by the given nodes, where the first of them stood (appended
// for a key that the result does not have).
void SetKey(const TBXMLNodePtr& result, const std::string& key, const TNodeList& nodes) {
  std::vector<TBXMLNodePtr>& children = result->FChildNodes;
  const auto first = std::find_if(children.begin(), children.end(), [&](const auto& c) { return c->FName == key; });
  const auto position = static_cast<size_t>(first - children.begin());
  std::erase_if(children, [&](const TBXMLNodePtr& c) { return c->FName == key; });
  TNodeList copies;
  for (const TBXMLNodePtr& node : nodes) copies.push_back(CopyBXMLNode(*node, result));
  children.insert(children.begin() + static_cast<std::ptrdiff_t>(std::min(position, children.size())), copies.begin(),
                  copies.end());
}

// Both sides changed an element that base has too: its keys merge one by one.
bool MergesInside(const TNodeList& base, const TNodeList& mine, const TNodeList& thrs) {
  const auto element = [](const TNodeList& list) { return list.size() == 1 && list[0]->FType == lutKeyValueList; };
  return element(base) && element(mine) && element(thrs);
}

void MergeChildren(const TBXMLNodePtr& base, const TBXMLNodePtr& mine, const TBXMLNodePtr& thrs,
                   const TBXMLNodePtr& result, const std::vector<std::string>& keys, TMergeConflict& parent);

void MergeKey(const TBXMLNodePtr& base, const TBXMLNodePtr& mine, const TBXMLNodePtr& thrs, const TBXMLNodePtr& result,
              const std::string& key, TMergeConflict& parent) {
  const TNodeList b = ChildrenNamed(base, key), m = ChildrenNamed(mine, key), t = ChildrenNamed(thrs, key);
  if (SameLists(m, t) || SameLists(b, t)) {
    SetKey(result, key, m);
  } else if (SameLists(b, m)) {
    SetKey(result, key, t);
  } else if (MergesInside(b, m, t)) {
    TNodeList inside = ChildrenNamed(result, key);
    if (inside.size() != 1 || inside[0]->FType != lutKeyValueList) {
      SetKey(result, key, {});
      inside = {result->AddChild(key, lutKeyValueList, m[0]->FMergeType)};
    }
    MergeChildren(b[0], m[0], t[0], inside[0], KeysOf({&m[0], &t[0], &b[0]}), parent);
  } else {
    SetKey(result, key, m);
    const auto first = [](const TNodeList& list) { return list.empty() ? nullptr : list[0]; };
    parent.AddChildConflict(std::make_unique<TBasicXMLMergeConflict>(&parent, key, first(b), first(m), first(t)));
  }
}

void MergeChildren(const TBXMLNodePtr& base, const TBXMLNodePtr& mine, const TBXMLNodePtr& thrs,
                   const TBXMLNodePtr& result, const std::vector<std::string>& keys, TMergeConflict& parent) {
  for (const std::string& key : keys) MergeKey(base, mine, thrs, result, key, parent);
}

}  // namespace

TMergeConflict::TMergeConflict(TMergeConflict* parent) : FParent(parent), FRoot(parent ? parent->Root() : this) {}

TMergeConflict::~TMergeConflict() = default;

void TMergeConflict::AddChildConflict(std::unique_ptr<TMergeConflict> child) {
  LU_ASSERT(child && child.get() != this);
  child->Relink(this, FRoot);
  FChildConflicts.push_back(std::move(child));
}

void TMergeConflict::Relink(TMergeConflict* parent, TMergeConflict* root) {
  FParent = parent;
  FRoot = root;
  for (const auto& child : FChildConflicts) child->Relink(this, root);
}

TApplicationMergeConflict::TApplicationMergeConflict(TApplication* mine, TApplication* theirs)
    : FMine(mine), FTheirs(theirs) {}

TBasicXMLMergeConflict::TBasicXMLMergeConflict(TMergeConflict* parent, std::string key, TBXMLNodePtr base,
                                               TBXMLNodePtr mine, TBXMLNodePtr thrs)
    : TMergeConflict(parent), Key(std::move(key)), Base(std::move(base)), Mine(std::move(mine)), Thrs(std::move(thrs)) {
  FName = Key;
}

TMultiBasicXMLMergeConflict::TMultiBasicXMLMergeConflict(TMergeConflict* parent, std::string name,
                                                         std::vector<std::string> keys, TBXMLNodePtr base,
                                                         TBXMLNodePtr mine, TBXMLNodePtr thrs)
    : TMergeConflict(parent),
      Keys(std::move(keys)),
      Base(std::move(base)),
      Mine(std::move(mine)),
      Thrs(std::move(thrs)) {
  FName = std::move(name);
}

TModifyModifyTypesConflict::TModifyModifyTypesConflict(TMergeConflict* parent, std::string baseType,
                                                       std::string mineType, std::string thrsType)
    : TMergeConflict(parent),
      BaseType(std::move(baseType)),
      MineType(std::move(mineType)),
      ThrsType(std::move(thrsType)) {}

bool SameXML(const TBXMLNodePtr& a, const TBXMLNodePtr& b) {
  if (AbsentOrIgnored(a) && AbsentOrIgnored(b)) return true;
  if (!a || !b || a->FType != b->FType || a->FValue != b->FValue) return false;
  if (a->isArray()) return SameLists(a->FChildNodes, b->FChildNodes);
  for (const std::string& key : KeysOf({&a, &b}))
    if (!SameLists(ChildrenNamed(a, key), ChildrenNamed(b, key))) return false;
  return true;
}

bool Nodes::MergeProperties(TMergeIgnoredKeys& ignored, const std::vector<std::string>& keys, const std::string& name,
                            TMergeConflict& parent) {
  const auto countinskip = static_cast<size_t>(
      std::count_if(keys.begin(), keys.end(), [&](const std::string& key) { return ignored.contains(key); }));
  LU_ASSERT_MSG(countinskip == 0 || countinskip == keys.size(),
                "Either the properties are handled all or none, but not half of them.");
  if (countinskip == keys.size()) return false;
  ignored.insert(keys.begin(), keys.end());
  std::vector<std::string> unchangedMine, unchangedThrs;
  bool agree = true;
  for (const std::string& key : keys) {
    const TNodeList b = ChildrenNamed(Base, key), m = ChildrenNamed(Mine, key), t = ChildrenNamed(Thrs, key);
    agree = agree && SameLists(m, t);
    if (SameLists(b, m)) unchangedMine.push_back(key);
    if (SameLists(b, t)) unchangedThrs.push_back(key);
  }
  const bool oneChangedOnBoth = unchangedMine == unchangedThrs && unchangedMine.size() + 1 == keys.size();
  if (agree || unchangedMine.size() == keys.size() || unchangedThrs.size() == keys.size() || oneChangedOnBoth)
    return true;
  parent.AddChildConflict(std::make_unique<TMultiBasicXMLMergeConflict>(&parent, name, keys, Base, Mine, Thrs));
  for (const std::string& key : keys) SetKey(Result, key, ChildrenNamed(Mine, key));
  return false;
}

void Nodes::MergeOnlyChildren(const std::vector<std::string>& keys, TMergeConflict& parent) {
  MergeChildren(Base, Mine, Thrs, Result, keys, parent);
}

void Nodes::MergeRemainingChildren(const TMergeIgnoredKeys& ignored, TMergeConflict& parent) {
  std::vector<std::string> keys = KeysOf({&Mine, &Thrs, &Base});
  std::erase_if(keys, [&](const std::string& key) { return ignored.contains(key); });
  MergeChildren(Base, Mine, Thrs, Result, keys, parent);
}

void Nodes::MarkResultDeleted() {
  Result->FChildNodes.clear();
  Result->FType = lutDeleted;
}

void DiffCreateFakeBaseNode(Nodes& nodes, TMergeIgnoredKeys& ignored, const TFakeBaseSerializer& serializer) {
  LU_ASSERT_MSG(!nodes.SaveContext.Context(), "The save context of a difference must not carry a context.");
  nodes.Result->FChildNodes.clear();
  nodes.Base = MakeBXMLNode(nodes.Mine ? nodes.Mine->FName : nodes.Result->FName);
  TLoadSaveContext describing;
  describing.WriteTypeInfo = true;
  describing.IdentityKeyCallback = [&ignored](const std::string& key) { ignored.insert(key); };
  TLoadSave copy = nodes.SaveContext;
  copy.SetContext(&describing);
  serializer(copy, nodes.Base);
}

TMergeConflictPointersBase::~TMergeConflictPointersBase() = default;

void TMergeConflictPointersBase::StoreNodes(const Nodes& nodes) {
  FBaseNode = nodes.Base;
  FMineNode = nodes.Mine;
  FThrsNode = nodes.Thrs;
}

void TMergeConflictPointersBase::AddTypesConflict(TMergeConflict& conflict, Nodes& nodes, std::string baseType,
                                                  std::string mineType, std::string thrsType) {
  conflict.AddChildConflict(std::make_unique<TModifyModifyTypesConflict>(&conflict, std::move(baseType),
                                                                         std::move(mineType), std::move(thrsType)));
  nodes.Result->FChildNodes.clear();
  for (const TBXMLNodePtr& child : ChildNodesOf(nodes.Mine))
    nodes.Result->FChildNodes.push_back(CopyBXMLNode(*child, nodes.Result));
}

}  // namespace DudizezAzevoz
