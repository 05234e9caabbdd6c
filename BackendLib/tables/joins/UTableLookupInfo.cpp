/*
 * Keeps the tables of a join as a binary tree in one flat array and resolves dotted attribute
 * names against it. Entries refer to parent and children by offsets relative to their own
 * position, so navigation first works out an entry's index from its address in the array of its
 * Container; an entry without the right Container cannot navigate. Loading reads the whole array
 * and then checks that it forms one tree. Name lookup walks down from a start entry to leaves,
 * matches their table ids against the candidate tables, and merges the answers of two children on
 * the way back up. Two equally good answers raise an error instead of picking one.
 */
#include "tables/joins/UTableLookupInfo.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <array>
#include <functional>
#include <utility>

namespace DudizezAzevoz {

namespace {

// CompareText ignores case, so "Orders" and "ORDERS" are the same name; the length test settles
// most mismatches before it.
bool SameName(const std::string& a, const std::string& b) { return a.size() == b.size() && CompareText(a, b) == 0; }

// With the prefix "A.", children "k" and "K" and the attribute "Id" the text is "A.[ k / K ].Id".
std::string AmbiguityText(const TTableLookupPathEntry& entry, const std::string& left, const std::string& right,
                          const std::string& name) {
  return entry.PathPrefix() + "[ " + left + " / " + right + " ]." + name;
}

// The first candidate with the leaf's table id decides: if it lacks the attribute or hides it, the
// search ends with null and later candidates are not tried. A given filter has the last word and
// may return a different item or null.
TTableItem* FindAtLeaf(const TLookupLeafFilter& shown, const std::vector<TTable*>& candidates,
                       const TTableLookupPathEntry& leaf, const std::string& name) {
  if (leaf.TableName.UID.empty() || name.empty()) return nullptr;
  for (TTable* table : candidates) {
    if (table == nullptr || table->FUID != leaf.TableName.UID) continue;
    const int32_t index = table->IndexOfAttributeName(afUser, name);
    if (index < 0) return nullptr;
    TTableItem* item = table->AttributeAt(index);
    if (item->Availability() == aaHidden) return nullptr;
    return shown ? shown(leaf, item) : item;
  }
  return nullptr;
}

[[noreturn]] void Damaged(int32_t index, const std::string& what) {
  throw DamagedLookupInfo("The lookup paths of a join are damaged: entry " + std::to_string(index) + " " + what + ".");
}

// One tree rooted at entry 0: every other entry is a child of the entry its parent offset names, which
// stands before it, so walks up and down the tree end.
void CheckTree(const TTableLookupInfo& info) {
  const int32_t count = info.size();
  for (int32_t i = 0; i < count; ++i) {
    const TTableLookupPathEntry& entry = info.Entry(i);
    // A leaf is recognised elsewhere by LeftOffset 0 alone, so a right child without a left one
    // would be passed over, and two equal offsets would visit one child twice.
    if (entry.RightOffset != 0 && (entry.LeftOffset == 0 || entry.RightOffset == entry.LeftOffset))
      Damaged(i, "has a second child without a first");
    for (const int32_t offset : {entry.LeftOffset, entry.RightOffset}) {
      // Children stand after their parent. With 3 entries, entry 1 may have offset 1 at most,
      // since 1 + 2 would lie past the end. This pass must come first: the last loop indexes with
      // these offsets unchecked.
      if (offset < 0 || offset >= count - i) Damaged(i, "has a child outside the paths");
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    const TTableLookupPathEntry& entry = info.Entry(i);
    if (i == 0 && entry.ParentOffset != 0) Damaged(i, "is the root but has a parent");
    if (i == 0) continue;
    // The second half keeps the index of the next access from going below 0.
    if (entry.ParentOffset >= 0 || i + entry.ParentOffset < 0) Damaged(i, "has no parent before it");
    const TTableLookupPathEntry& parent = info.Entry(i + entry.ParentOffset);
    // The link must hold in both directions: if entry 2 has parent offset -2, entry 0 must have 2
    // as its left or right offset.
    if (parent.LeftOffset != -entry.ParentOffset && parent.RightOffset != -entry.ParentOffset)
      Damaged(i, "is not a child of its parent");
  }
  // A child claimed by two entries would be walked twice.
  for (int32_t i = 0; i < count; ++i) {
    const TTableLookupPathEntry& entry = info.Entry(i);
    for (const int32_t offset : {entry.LeftOffset, entry.RightOffset}) {
      if (offset > 0 && info.Entry(i + offset).ParentOffset != -offset) Damaged(i, "is not the parent of its child");
    }
  }
}

}  // namespace

// Copies everything except the owner. Taking over the other entry's Container would make Index()
// measure this entry against a foreign array.
void TTableLookupPathEntry::Assign(const TTableLookupPathEntry& other) {
  TTableLookupInfo* container = Container;
  *this = other;
  Container = container;
}

void TTableLookupPathEntry::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromUID(node, PathId, "PathId");
  ToFrom.tofromTableRefNode(node, TableName, "TableName");
  ToFrom.tofromString(node, TableAlias, "TableAlias", "");
  // A missing offset loads as 1; the check of the loaded tree refuses one that leaves no tree.
  ToFrom.tofromInt(node, LeftOffset, "LeftOffset", 1);
  ToFrom.tofromInt(node, RightOffset, "RightOffset", 1);
  ToFrom.tofromInt(node, ParentOffset, "ParentOffset", 1);
  ToFrom.tofromString(node, PathLabel, "TablePath", "");
  ToFrom.tofromBool(node, isUnion, "isUnion", false);
  ToFrom.tofromBool(node, BreaksLinks, "BreaksLinks", false);
}

int32_t TTableLookupPathEntry::Index() const {
  int32_t ret = -1;
  if (Container != nullptr && !Container->Entries.empty()) {
    const TTableLookupPathEntry* first = Container->Entries.data();
    const TTableLookupPathEntry* end = first + Container->Entries.size();
    // The address may lie outside the array, for instance for a copy held elsewhere. The std::less
    // function objects give a total order even for unrelated pointers, which the built-in
    // operators do not promise.
    if (std::less_equal<>()(first, this) && std::less<>()(this, end)) ret = static_cast<int32_t>(this - first);
  }
  LU_ASSERT_REPORT(ret >= 0 && Container != nullptr && ret < Container->size(), "ret >= 0 && ret < Container.size()",
                   __LINE__, "");
  return ret;
}

// Offset 0 stands for "no relative", as an entry is never its own parent or child. From index 4,
// offset -3 leads to entry 1; a target outside the array gives null.
const TTableLookupPathEntry* TTableLookupPathEntry::Relative(int32_t offset) const {
  if (offset == 0) return nullptr;
  const int32_t target = Index() + offset;
  return target >= 0 && target < Container->size() ? &Container->Entry(target) : nullptr;
}

const TTableLookupPathEntry* TTableLookupPathEntry::Parent() const { return Relative(ParentOffset); }
const TTableLookupPathEntry* TTableLookupPathEntry::Left() const { return Relative(LeftOffset); }
const TTableLookupPathEntry* TTableLookupPathEntry::Right() const { return Relative(RightOffset); }

// An inner entry has no table of its own and answers with its label. A leaf asks the data set by
// id, so a renamed table shows its current name; without data set, id or table the result is
// empty.
std::string TTableLookupPathEntry::GetTableName() const {
  if (LeftOffset != 0) return PathLabel;
  const TMultiDataSet* dataSet = Container != nullptr ? Container->DataSet : nullptr;
  if (dataSet == nullptr || TableName.UID.empty()) return {};
  const TTable* table = dataSet->Tables.Find(TableName.UID);
  return table != nullptr ? table->Name() : std::string();
}

std::string TTableLookupPathEntry::DisplayName() const { return TableAlias.empty() ? GetTableName() : TableAlias; }

// Joins display names from below the root down to this entry, each followed by a dot: entry "B"
// under "A" under the root gives "A.B.". The root adds nothing.
std::string TTableLookupPathEntry::PathPrefix() const {
  std::string prefix;
  // Offsets from a loaded file are not checked: a walk longer than the array has met a cycle.
  int32_t steps = Container != nullptr ? Container->size() : 0;
  for (const TTableLookupPathEntry* e = this; e != nullptr && steps-- > 0; e = e->Parent()) {
    if (e->ParentOffset != 0) prefix.insert(0, e->DisplayName() + ".");
  }
  return prefix;
}

// Unlike PathPrefix(), this uses aliases alone: entries without one are skipped, and an alias on
// the root counts.
std::string TTableLookupPathEntry::TablePath() const {
  std::string path;
  int32_t steps = Container != nullptr ? Container->size() : 0;
  for (const TTableLookupPathEntry* e = this; e != nullptr && steps-- > 0; e = e->Parent()) {
    if (!e->TableAlias.empty()) path.insert(0, e->TableAlias + ".");
  }
  return path;
}

std::vector<const TTableLookupPathEntry*> TTableLookupPathEntry::Leaves() const {
  std::vector<const TTableLookupPathEntry*> leaves;
  std::vector<const TTableLookupPathEntry*> pending = {this};
  while (!pending.empty()) {
    const TTableLookupPathEntry* e = pending.back();
    pending.pop_back();
    if (e->LeftOffset == 0) {
      leaves.push_back(e);
      continue;
    }
    // The right child is pushed first so that the left one is popped first, which yields the
    // leaves from left to right.
    if (const TTableLookupPathEntry* right = e->Right()) pending.push_back(right);
    if (const TTableLookupPathEntry* left = e->Left()) pending.push_back(left);
  }
  return leaves;
}

// A union entry is not a branch itself, even inside another union; its non-union children are. A
// root that is no union counts as the single branch of its tree.
bool TTableLookupPathEntry::isUnionBranch() const {
  if (isUnion) return false;
  const TTableLookupPathEntry* parent = Parent();
  return parent == nullptr || parent->isUnion;
}

// The entry's own flag counts as well as those of its ancestors.
bool TTableLookupPathEntry::BreaksLinksOnPath() const {
  int32_t steps = Container != nullptr ? Container->size() : 0;
  for (const TTableLookupPathEntry* e = this; e != nullptr && steps-- > 0; e = e->Parent()) {
    if (e->BreaksLinks) return true;
  }
  return false;
}

// Climbs to the topmost entry below the nearest union. With a union at 0, branches at 1 and 4 and
// entry 2 below 1, entry 2 gives 1 and entry 4 gives itself.
int32_t TTableLookupPathEntry::UnionBranchIndex() const {
  const TTableLookupPathEntry* e = this;
  // A walk longer than the tree has met a cycle of a tree built in memory.
  for (int32_t steps = Container != nullptr ? Container->size() : 0; steps >= 0; --steps) {
    LU_ASSERT_REPORT(!e->isUnion, "!isUnion", __LINE__, "");
    const TTableLookupPathEntry* parent = e->Parent();
    if (parent == nullptr || parent->isUnion) return e->Index();
    e = parent;
  }
  throw DamagedLookupInfo("The lookup paths of a join are damaged: entry " + std::to_string(Index()) +
                          " reaches itself.");
}

// Numbers branches from 1 in array order. With a union at 0, branches at 1 and 4 and entries 2 and
// 3 below 1, entry 4 gets number 2. Entries are compared by address, so this must be the element
// in the container, not a copy.
int32_t TTableLookupPathEntry::UnionBranchNumber() const {
  LU_ASSERT_REPORT(isUnionBranch(), "isUnionBranch()", __LINE__, "");
  int32_t number = 1;
  if (Container != nullptr) {
    for (const TTableLookupPathEntry& e : Container->Entries) {
      if (&e == this) return number;
      if (e.isUnionBranch()) ++number;
    }
  }
  LU_ASSERT_REPORT(false, "false", __LINE__, "");
  return -1;
}

// The returned reference holds until the next entry is added, as the array may then move. Links
// between entries survive such a move because they are offsets, not pointers.
TTableLookupPathEntry& TTableLookupInfo::AddPathEntry() {
  TTableLookupPathEntry& entry = Entries.emplace_back();
  entry.Container = this;
  return entry;
}

void TTableLookupInfo::Assign(const TTableLookupInfo& other) {
  // Clearing first would otherwise empty the source of a self-assignment.
  if (&other == this) return;
  Clear();
  GlobalTable = other.GlobalTable;
  DataSet = other.DataSet;
  for (const TTableLookupPathEntry& source : other.Entries) {
    TTableLookupPathEntry& entry = AddPathEntry();
    entry = source;
    // The plain copy has just brought along the source's Container, so the owner is set again.
    entry.Container = this;
  }
}

// An empty id matches nothing, not even entries whose own id is empty; among duplicates the first
// entry wins.
const TTableLookupPathEntry* TTableLookupInfo::FindByPathId(const TUID& pathId) const {
  if (pathId.empty()) return nullptr;
  for (const TTableLookupPathEntry& entry : Entries) {
    if (entry.PathId == pathId) return &entry;
  }
  return nullptr;
}

void TTableLookupInfo::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  if (ToFrom.isSaving()) {
    // The node order must equal the array order, since the offsets count positions.
    for (TTableLookupPathEntry& entry : Entries) entry.tofromXML(ToFrom, node->AddChild(""));
    return;
  }
  Clear();
  try {
    for (const TBXMLNodePtr& item : node->FChildNodes) AddPathEntry().tofromXML(ToFrom, item);
    // The check has to wait until all entries are read, because children stand behind their
    // parents.
    CheckTree(*this);
  } catch (const DamagedLookupInfo&) {
    // Emptied before the error goes on, so that a caller who catches it does not keep a refused
    // tree.
    Clear();
    throw;
  }
}

// Sets path to the leaf's index on success and to -1 in every other case without an exception.
// Without a data set there are no candidates and nothing is found, yet an ambiguity between child
// names still throws.
TTableItem* TTableLookupInfo::FindAttributeByName(int32_t lookupIndex, const std::string& name, int32_t& path) const {
  path = -1;
  if (lookupIndex < 0 || lookupIndex >= size()) return nullptr;
  std::vector<TTable*> candidates;
  if (DataSet != nullptr) candidates = DataSet->GetTables();
  int32_t leaf = -1;
  TTableItem* found = FindLookupAttribute(candidates, *this, lookupIndex, name, leaf);
  // The search may report a leaf even when the attribute was not found there, so its index is
  // passed on only together with an item.
  if (found != nullptr) path = leaf;
  return found;
}

// The walk keeps its own stack, so that a deep tree from a file cannot exhaust the thread's stack. In a
// tree each entry is entered at most once per lookup; more steps than that mean the offsets of a tree
// built in memory form a cycle, which is refused instead of being walked for ever.
TTableItem* FindLookupAttribute(const std::vector<TTable*>& candidates, const TTableLookupInfo& info,
                                int32_t startIndex, const std::string& name, int32_t& leafIndex,
                                const TLookupLeafFilter& shown) {
  // What one entry answers: the attribute, and the leaf when the rules above write it.
  struct TAnswer {
    TTableItem* Item = nullptr;
    int32_t Leaf = -1;
    bool LeafWritten = false;
  };
  // One entry under way: its name, and once its first child answered, that answer.
  struct TFrame {
    TFrame(int32_t index, std::string name) : Index(index), Name(std::move(name)) {}
    int32_t Index;
    std::string Name;
    bool FirstDone = false;
    bool SecondDone = false;
    TAnswer First;
  };
  std::vector<TFrame> stack;
  stack.emplace_back(startIndex, name);
  TAnswer answer;
  // An inner entry is handled up to three times: on entry, after its left child and after its
  // right child. A root with two leaves takes 3 + 1 + 1 = 5 steps of the 12 allowed.
  int64_t steps = 3 * static_cast<int64_t>(info.size()) + 3;
  while (!stack.empty()) {
    if (steps-- <= 0)
      throw DamagedLookupInfo("The lookup paths of a join are damaged: entry " + std::to_string(startIndex) +
                              " reaches itself.");
    TFrame& frame = stack.back();
    const TTableLookupPathEntry& entry = info.Entry(frame.Index);
    if (entry.LeftOffset == 0) {
      // The leaf index is reported even when the item is null; an inner entry above drops it again
      // when it merges.
      answer = {FindAtLeaf(shown, candidates, entry, frame.Name), frame.Index, true};
      stack.pop_back();
      continue;
    }
    const int32_t leftIndex = frame.Index + entry.LeftOffset;
    const int32_t rightIndex = entry.RightOffset != 0 ? frame.Index + entry.RightOffset : -1;
    const TTableLookupPathEntry& left = info.Entry(leftIndex);
    const std::string leftName = left.DisplayName();
    const std::string rightName = rightIndex >= 0 ? info.Entry(rightIndex).DisplayName() : std::string();
    if (!frame.FirstDone) {
      const size_t dot = frame.Name.find('.');
      const std::string prefix = dot == std::string::npos ? std::string() : frame.Name.substr(0, dot);
      const std::string remainder = dot == std::string::npos ? frame.Name : frame.Name.substr(dot + 1);
      // Checked before any search, and even if the name has a prefix, because equal child names
      // would leave a prefix undecided.
      if (rightIndex >= 0 && SameName(leftName, rightName))
        throw AmbiguityError(AmbiguityText(entry, leftName, rightName, remainder));
      // A prefix that names a child continues there alone, with the rest of the name.
      if (!prefix.empty() && SameName(prefix, leftName)) {
        // The frame is reused for the child, so the other child is never tried if this one finds
        // nothing. "B.C.x" goes on in child B as "C.x".
        frame.Index = leftIndex;
        frame.Name = remainder;
        continue;
      }
      if (!prefix.empty() && rightIndex >= 0 && SameName(prefix, rightName)) {
        frame.Index = rightIndex;
        frame.Name = remainder;
        continue;
      }
      // No prefix matched: both children get the whole name, dots included, so a prefix can still
      // match deeper down. The flag is set and the name copied before the push, since growing the
      // stack may move the frame and leave the reference dangling.
      frame.FirstDone = true;
      std::string childName = frame.Name;
      stack.emplace_back(leftIndex, std::move(childName));
      continue;
    }
    if (!frame.SecondDone) {
      // The shared answer holds the left child's result here and is overwritten by the right
      // child's, so it is saved first.
      frame.First = answer;
      frame.SecondDone = true;
      if (rightIndex >= 0) {
        std::string childName = frame.Name;
        stack.emplace_back(rightIndex, std::move(childName));
        continue;
      }
      answer = TAnswer();
    }
    TAnswer fromLeft = frame.First;
    TAnswer fromRight = rightIndex >= 0 ? answer : TAnswer();
    if (fromLeft.Item != nullptr && fromRight.Item != nullptr) {
      const bool leftAliased = !left.TableAlias.empty();
      const bool rightAliased = !info.Entry(rightIndex).TableAlias.empty();
      // If both sides or neither have an alias, nothing ranks one above the other. If just the
      // left one is aliased, say as "k", then "Id" means the right table and "k.Id" reaches the
      // left.
      if (leftAliased == rightAliased) throw AmbiguityError(AmbiguityText(entry, leftName, rightName, frame.Name));
      // The side without alias is the one a plain name means.
      (leftAliased ? fromLeft : fromRight).Item = nullptr;
    }
    if (fromLeft.Item != nullptr) {
      answer = {fromLeft.Item, fromLeft.Leaf, true};
    } else if (fromRight.Item != nullptr) {
      answer = {fromRight.Item, fromRight.Leaf, true};
    } else {
      answer = TAnswer();
    }
    stack.pop_back();
  }
  // The caller's variable stays untouched if an inner entry ended the search empty-handed, so it
  // should be initialised beforehand.
  if (answer.LeafWritten) leafIndex = answer.Leaf;
  return answer.Item;
}

}  // namespace DudizezAzevoz
