/*
 * Decides node by node how a base, a mine and a theirs version of an XML tree combine into a
 * result tree, and also compares just two versions. MergeRemainingChildren pairs children by name
 * and calls MergeNode on each; whatever MergeNode can't settle is either descended into or added
 * to the parent as a conflict, with one side's copy kept in the result. SameXML decides what
 * counts as unchanged and CopyNode writes the chosen side. Result nodes must have no children
 * before a plain copy, so steps that start over clear them first.
 */
#include "merge/UThreewayMerge.h"

#include "UAssert.h"
#include "model/ULoadSaveContext.h"
#include "ukiv/UKivUtil.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

constexpr char Esc = '\x1b';

bool AbsentOrIgnored(const TBXMLNodePtr& node) { return !node || node->FMergeType == mtDontMerge; }

TBXMLNodePtr FirstChild(const TBXMLNodePtr& node, const std::string& name) {
  if (!node) return nullptr;
  for (const TBXMLNodePtr& child : node->FChildNodes)
    if (child->FName == name) return child;
  return nullptr;
}

// Stands in where a Nodes carries no SaveXml; built on the first call and then shared, so callers
// copy it before setting a context.
const TLoadSave& DefaultSaveXml() {
  static const TLoadSave save(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  return save;
}

// The children of a node by tag name; names must be unique among them.
using TChildMap = std::map<std::string, TBXMLNodePtr, std::less<>>;

TChildMap ChildrenByName(const TBXMLNodePtr& node) {
  TChildMap result;
  for (const TBXMLNodePtr& item : ChildNodesOf(node)) {
    LU_ASSERT_REPORT(!result.count(item->FName), "!result.count(item->NodeName())", __LINE__, "");
    result.emplace(item->FName, item);
  }
  return result;
}

void AppendNames(std::vector<std::string>& names, const TBXMLNodePtr& node) {
  for (const TBXMLNodePtr& child : ChildNodesOf(node))
    if (std::find(names.begin(), names.end(), child->FName) == names.end()) names.push_back(child->FName);
}

// Descends only into key-value lists. Any other type, and a base reference, is one indivisible
// value: it becomes a single conflict and the result holds mine, or is marked deleted when mine
// lacks the node.
void MergeRecursively(Nodes& child, std::vector<std::string>& path, TMergeConflict& parent) {
  const TBXMLNodePtr& any = child.Base ? child.Base : child.Mine ? child.Mine : child.Thrs;
  LU_ASSERT(any);
  if (any->FType != lutKeyValueList || any->FMergeType == mtBaseRef) {
    parent.AddChildConflict(
        std::make_unique<TBasicXMLMergeConflict>(&parent, path, std::string(), child.Base, child.Mine, child.Thrs));
    CopyNode(child.Mine, child.Result, true);
    return;
  }
  child.MergeRemainingChildren(path, {}, parent);
}

void MergeOneChild(Nodes& child, std::vector<std::string>& path, TMergeConflict& parent) {
  const MergeResult result = child.MergeNode();
  if (result == mrSucces) return;
  if (child.NodeMergeType() == mtColorRef) {
    // An added item compared without a substitute base already holds its copy in the result, and the
    // conflict fills the child afresh.
    if (!child.IsMerge()) child.Result->FChildNodes.clear();
    parent.AddChildConflict(std::make_unique<TColorRefConflict>(&parent, child, path));
    return;
  }
  // A comparison descends whichever kind of difference MergeNode reports, so a key-value list
  // missing on one side is reported through its children and not as one block.
  if (!child.IsMerge()) {
    child.Result->FChildNodes.clear();
    MergeRecursively(child, path, parent);
    return;
  }
  if (result == mrModifyModify) {
    MergeRecursively(child, path, parent);
    return;
  }
  parent.AddChildConflict(
      std::make_unique<TBasicXMLMergeConflict>(&parent, path, std::string(), child.Base, child.Mine, child.Thrs));
  // The result keeps the side that kept or added the child until the conflict is resolved.
  CopyNode(child.Mine ? child.Mine : child.Thrs, child.Result, true);
}

}  // namespace

std::string ItemReferenceLabel(const TUID& uid, const std::string& name) {
  // The braces matter: they make a two-character string, whereas parentheses would select the
  // count constructor and give 27 copies of '<'. The finished label reads ESC < uid ESC : name ESC
  // >.
  std::string label{Esc, '<'};
  label += uid.ToString();
  label += {Esc, ':'};
  label += name;
  label += {Esc, '>'};
  return label;
}

// An absent node equals an ignored one, but an absent node never equals one that takes part in the
// merge. The merge type is read from the first argument, so for expressions the order of arguments
// can matter.
bool SameXML(const TBXMLNodePtr& a, const TBXMLNodePtr& b) {
  if (!a && !b) return true;
  if (AbsentOrIgnored(a)) {
    if (AbsentOrIgnored(b)) return true;
    if (!a) return false;
  }
  if (!b) return false;
  if (a->FType != b->FType || a->FChildNodes.size() != b->FChildNodes.size()) return false;
  if (a->FValue.size() != b->FValue.size() || a->FValue != b->FValue) {
    if (a->FMergeType != mtMergeAsExpression || !SameExceptUserTexts(a->FValue, b->FValue)) return false;
  }
  if (a->FName != b->FName) return false;
  // Children are compared by position, so the same children in another order count as a change.
  for (size_t i = 0; i < a->FChildNodes.size(); ++i)
    if (!SameXML(a->FChildNodes[i], b->FChildNodes[i])) return false;
  return true;
}

// Copies type, value and children but leaves the target's name and merge type alone. A null source
// marks the target lutDeleted, which is how a deletion reaches the result. Without clearTarget, a
// target that already has children fails the assertion.
void CopyNode(const TBXMLNodePtr& source, const TBXMLNodePtr& target, bool clearTarget) {
  if (clearTarget) target->FChildNodes.clear();
  LU_ASSERT_REPORT(target->FChildNodes.empty(), "target->empty()", __LINE__, "");
  if (!source) {
    target->FType = lutDeleted;
    return;
  }
  target->FType = source->FType;
  target->FValue = source->FValue;
  target->FChildNodes.reserve(source->FChildNodes.size());
  for (const TBXMLNodePtr& child : source->FChildNodes) target->FChildNodes.push_back(CopyBXMLNode(*child, target));
}

// Climbs through the parents and puts each step in front. A "uid" in an unnamed item of the array
// "items" below the root gives "<root>.items.[].uid". The root's own name is left out; a named
// array member or an unnamed member elsewhere asserts.
std::string NodePath(const TBXMLNodePtr& node) {
  const TBXMLNodePtr& AnyNode = node;
  LU_ASSERT(AnyNode);
  std::string path;
  TBXMLNodePtr at = node;
  for (TBXMLNodePtr parent = at->FParent.lock(); parent; at = parent, parent = at->FParent.lock()) {
    if (parent->FType != lutArray && !at->FName.empty())
      path.insert(0, "." + at->FName);
    else if (parent->FType == lutArray && at->FName.empty())
      path.insert(0, ".[]");
    else
      LU_ASSERT(false);
  }
  return "<root>" + path;
}

Nodes::Nodes(TMergeCompareType compareType, const TLoadSave* loadXml, const TLoadSave* saveXml, TBXMLNodePtr base,
             TBXMLNodePtr mine, TBXMLNodePtr thrs, TBXMLNodePtr result)
    : FCompareType(compareType),
      LoadXml(loadXml),
      SaveXml(saveXml),
      Base(std::move(base)),
      Mine(std::move(mine)),
      Thrs(std::move(thrs)),
      Result(std::move(result)) {}

Nodes::Nodes(const Nodes& other, TBXMLNodePtr base, TBXMLNodePtr mine, TBXMLNodePtr thrs, TBXMLNodePtr result)
    : Nodes(other.FCompareType, other.LoadXml, other.SaveXml, std::move(base), std::move(mine), std::move(thrs),
            std::move(result)) {}

TMergeType Nodes::NodeMergeType() const {
  if (Base) return Base->FMergeType;
  if (Mine) return Mine->FMergeType;
  if (Thrs) return Thrs->FMergeType;
  LU_ASSERT(false);
  return mtDefault;
}

// The side that differs from base wins: with base 5, mine 5 and theirs 7 the result is 7, and if
// theirs is absent the result is marked deleted. Ignored nodes must be dealt with first, or their
// differences would be merged like others.
MergeResult Nodes::MergeNode() {
  const TMergeType mergeType = NodeMergeType();
  if (mergeType == mtDontMerge) {
    CopyNode(nullptr, Result, true);
    return mrSucces;
  }
  if (IsMerge() && SameXML(Thrs, Mine)) {
    CopyNode(Mine, Result, false);
    return mrSucces;
  }
  if (SameXML(Base, Mine)) {
    CopyNode(Thrs, Result, false);
    return mrSucces;
  }
  if (SameXML(Base, Thrs)) {
    CopyNode(Mine, Result, false);
    return mrSucces;
  }
  // The equal cases have returned by now, so in a three-way merge a missing side means that it
  // deleted what the other side changed.
  if (!Mine) return mrDeleteModify;
  if (!Thrs) return mrModifyDelete;
  if (!Base) return mrInsertInsert;
  if (mergeType == mtMergeAsExpression) return MergeExpressionValue();
  // A reference is judged by its UID child alone, so differences in its other children don't cause
  // a conflict. At least one version must have that child.
  if (mergeType == mtBaseRef) return Child("UID").MergeNode();
  return mrModifyModify;
}

MergeResult Nodes::MergeExpressionValue() {
  const auto text = [](const TBXMLNodePtr& node) { return node ? node->FValue : std::string(); };
  std::string merged = text(Mine);
  const bool same = MergeExpressionTexts(FCompareType.ToInt(), text(Base), text(Mine), text(Thrs), merged);
  // The merged text is stored even when the texts conflict; for a plain value MergeRecursively
  // then overwrites it with mine.
  Result->SetValue(std::move(merged));
  return same ? mrSucces : mrModifyModify;
}

// At least one version must have the child. A result child of that name is reused, otherwise one
// is added with the type found in mine, then theirs, then base.
Nodes Nodes::Child(const std::string& name) {
  TBXMLNodePtr rsltBase = FirstChild(Base, name), rsltMine = FirstChild(Mine, name), rsltThrs = FirstChild(Thrs, name);
  LU_ASSERT(rsltBase || rsltMine || rsltThrs);
  TBXMLNodePtr result = FirstChild(Result, name);
  if (!result) {
    const TBXMLNodePtr& kind = rsltMine ? rsltMine : rsltThrs ? rsltThrs : rsltBase;
    result = Result->AddChild(name, kind->FType, mtDefault);
  }
  return Nodes(*this, std::move(rsltBase), std::move(rsltMine), std::move(rsltThrs), std::move(result));
}

// Assumes both sides only append to base's list: base [a, b], mine [a, b, c] and theirs [a, b, d]
// give [a, b, c, d]. Changes within the first baseCount items are not looked at, and an item
// appended by both sides appears twice.
void Nodes::AppendNewChildren() {
  Result->FChildNodes.clear();
  const size_t baseCount = ChildNodesOf(Base).size();
  for (const TBXMLNodePtr& item : ChildNodesOf(Base)) Result->FChildNodes.push_back(CopyBXMLNode(*item, Result));
  for (const TBXMLNodePtr* side : {&Mine, &Thrs}) {
    const std::vector<TBXMLNodePtr>& items = ChildNodesOf(*side);
    for (size_t i = baseCount; i < items.size(); ++i) Result->FChildNodes.push_back(CopyBXMLNode(*items[i], Result));
  }
}

bool Nodes::HasChild(const std::string& name) const {
  return FirstChild(Base, name) || FirstChild(Mine, name) || FirstChild(Thrs, name);
}

void Nodes::MergeRemainingChildren(TMergeIgnoredKeys ignored, TMergeConflict& parent) {
  std::vector<std::string> path;
  MergeRemainingChildren(path, std::move(ignored), parent);
}

void Nodes::MergeRemainingChildren(std::vector<std::string>& path, TMergeIgnoredKeys IgnoreKeys,
                                   TMergeConflict& parent) {
  const TChildMap base = ChildrenByName(Base);
  // Called only for the check that names are unique, since Child finds just the first child of a
  // name.
  ChildrenByName(Mine);
  ChildrenByName(Thrs);
  std::vector<std::string> names;
  // In a three-way merge a name that only base has was deleted by both sides and is left out of
  // the result. A comparison needs it to show the removal.
  if (!IsMerge()) AppendNames(names, Base);
  AppendNames(names, Mine);
  AppendNames(names, Thrs);
  for (const std::string& name : names) {
    if (IgnoreKeys.erase(name) > 0) continue;
    Nodes child = Child(name);
    path.push_back(name);
    MergeOneChild(child, path, parent);
    path.pop_back();
  }
  // Keys that only base has were not visited by a three-way loop, so they are struck off here.
  // What remains exists in no version, such as a misspelt key, and asserts.
  for (const auto& entry : base) IgnoreKeys.erase(entry.first);
  LU_ASSERT_MSG(IgnoreKeys.empty(), "Some keys cannot be ignored, because they do not exist");
}

// Turns the wanted names into an ignore list of all others present, so a wanted name that no
// version has does no harm.
void Nodes::MergeNamedChildren(const std::set<std::string>& names, TMergeConflict& parent) {
  TMergeIgnoredKeys ignored;
  for (const TBXMLNodePtr* node : {&Base, &Mine, &Thrs})
    for (const TBXMLNodePtr& child : ChildNodesOf(*node))
      if (!names.contains(child->FName)) ignored.insert(child->FName);
  MergeRemainingChildren(std::move(ignored), parent);
}

bool Nodes::MergePropertyGroup(TMergeIgnoredKeys& ignored, const std::set<std::string>& Properties,
                               const std::string& name, TMergeConflict& parent) {
  const auto countinskip = static_cast<size_t>(
      std::count_if(Properties.begin(), Properties.end(), [&](const std::string& key) { return ignored.contains(key); }));
  LU_ASSERT_MSG(countinskip == 0 || countinskip == Properties.size(),
                "Either the properties are handled all or none, but not half of them.");
  ignored.insert(Properties.begin(), Properties.end());
  std::set<std::string> unchangedMine, unchangedThrs;
  size_t agreed = 0;
  for (const std::string& property : Properties) {
    const TBXMLNodePtr b = FirstChild(Base, property), m = FirstChild(Mine, property), t = FirstChild(Thrs, property);
    if (SameXML(b, m)) unchangedMine.insert(property);
    if (SameXML(b, t)) unchangedThrs.insert(property);
    if (SameXML(t, m)) ++agreed;
  }
  const size_t n = Properties.size();
  if (agreed == n || unchangedMine.size() == n || unchangedThrs.size() == n) return true;
  // Both sides changed the same single property. Of {a, b, c}, changes to a on both sides leave
  // {b, c} unchanged twice, and 3 == 2 + 1. If mine changes a and theirs changes b, the sets
  // differ and the whole group conflicts, although no property was changed twice.
  if (unchangedMine == unchangedThrs && n == unchangedMine.size() + 1) return true;
  parent.AddChildConflict(
      std::make_unique<TMultiBasicXMLMergeConflict>(&parent, std::vector<std::string>(), name, Base, Mine, Thrs,
                                                    Properties));
  // Until the conflict is resolved the group stays consistent by taking every property from mine;
  // one that mine lacks is marked deleted.
  for (const std::string& property : Properties) {
    TBXMLNodePtr target = FirstChild(Result, property);
    if (!target) target = Result->AddChild(property);
    CopyNode(FirstChild(Mine, property), target, true);
  }
  return false;
}

void Nodes::MarkResultDeleted() {
  Result->FChildNodes.clear();
  Result->FType = lutDeleted;
}

// Gives an item without a base a substitute written by the serializer, so it can be compared
// member by member. Keys reported through the identity callback join the caller's ignored set
// while the serializer runs.
void DiffCreateFakeBaseNode(Nodes& nodes, TMergeIgnoredKeys& ignored, const TFakeBaseSerializer& serializer) {
  nodes.Result->FChildNodes.clear();
  nodes.Base = MakeBXMLNode("<tempnode>");
  TLoadSave copy = nodes.SaveXml ? *nodes.SaveXml : DefaultSaveXml();
  LU_ASSERT_REPORT(!copy.Context(), "false", __LINE__, "Context = SaveXml.Context; // need to make a copy of context");
  TLoadSaveContext describing;
  describing.WriteTypeInfo = true;
  describing.IdentityKeyCallback = [&ignored](const std::string& key) { ignored.insert(key); };
  // The context lives on this stack frame, so the serializer must not keep the save object or its
  // context beyond the call.
  copy.SetContext(&describing);
  serializer(copy, nodes.Base);
}

}  // namespace DudizezAzevoz
