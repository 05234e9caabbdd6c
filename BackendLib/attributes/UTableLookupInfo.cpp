/*
 * Finds the attribute that a name, possibly with dotted prefixes, means in a tree of joined
 * tables. The tree lies flat in Entries, where an entry reaches its sides and its parent by
 * offsets from its own index. FindAttributeByName gathers the candidate tables and starts
 * FindLookupAttribute, which descends by prefix or searches both sides until it looks into a table
 * at a leaf. Index and the walks built on it need the entry's Container pointer, so AddPathEntry
 * and Assign set it.
 */
#include "attributes/UTableLookupInfo.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <functional>

namespace DudizezAzevoz {

namespace {

bool SameName(const std::string& a, const std::string& b) { return a.size() == b.size() && CompareText(a, b) == 0; }

// With the path prefix "A.", the sides X and Y and the name Price, the text is "A.[ X / Y
// ].Price".
std::string AmbiguityText(const TTableLookupPathEntry& entry, const std::string& left, const std::string& right,
                          const std::string& name) {
  return entry.PathPrefix() + "[ " + left + " / " + right + " ]." + name;
}

// The first candidate with the leaf's UID settles the search: if the name is missing or hidden
// there, the result is null and no further table is tried.
TTableItem* FindAtLeaf(const std::vector<TTable*>& candidates, const TTableLookupPathEntry& leaf,
                       const std::string& name) {
  if (leaf.TableName.UID.empty() || name.empty()) return nullptr;
  for (TTable* table : candidates) {
    if (table == nullptr || table->FUID != leaf.TableName.UID) continue;
    const int32_t index = table->IndexOfAttributeName(afUser, name);
    if (index < 0) return nullptr;
    TTableItem* item = table->AttributeAt(index);
    return item->Availability() == aaHidden ? nullptr : item;
  }
  return nullptr;
}

}  // namespace

// The index comes from the entry's address, so it works only for an entry stored inside its
// container's vector; a copy held elsewhere is reported and gives -1. The comparison goes through
// std::less because plain < gives no dependable order for pointers into unrelated objects.
int32_t TTableLookupPathEntry::Index() const {
  int32_t ret = -1;
  if (Container != nullptr && !Container->Entries.empty()) {
    const TTableLookupPathEntry* first = Container->Entries.data();
    const TTableLookupPathEntry* end = first + Container->Entries.size();
    if (std::less_equal<>()(first, this) && std::less<>()(this, end)) ret = static_cast<int32_t>(this - first);
  }
  LU_ASSERT_REPORT(ret >= 0 && Container != nullptr && ret < Container->size(), "ret >= 0 && ret < Container.size()",
                   __LINE__, "");
  return ret;
}

// For entry 3, an offset of -2 gives entry 1, while -4 leads to -1, outside the array, and gives
// null.
const TTableLookupPathEntry* TTableLookupPathEntry::Relative(int32_t offset) const {
  if (offset == 0) return nullptr;
  const int32_t target = Index() + offset;
  return target >= 0 && target < Container->size() ? &Container->Entry(target) : nullptr;
}

const TTableLookupPathEntry* TTableLookupPathEntry::Parent() const { return Relative(ParentOffset); }
const TTableLookupPathEntry* TTableLookupPathEntry::Left() const { return Relative(LeftOffset); }
const TTableLookupPathEntry* TTableLookupPathEntry::Right() const { return Relative(RightOffset); }

// An entry with a left side is a join and shows its label. A leaf shows its table's name, or an
// empty text when the data set, the UID or the table is missing.
std::string TTableLookupPathEntry::GetTableName() const {
  if (LeftOffset != 0) return PathLabel;
  const TMultiDataSet* dataSet = Container != nullptr ? Container->DataSet : nullptr;
  if (dataSet == nullptr || TableName.UID.empty()) return {};
  const TTable* table = dataSet->Tables.Find(TableName.UID);
  return table != nullptr ? table->Name() : std::string();
}

std::string TTableLookupPathEntry::DisplayName() const { return TableAlias.empty() ? GetTableName() : TableAlias; }

// Climbs to the top and puts each name in front of the text so far. The top entry has no parent
// and is left out: for Orders below Joined below the top, the result is "Joined.Orders.".
std::string TTableLookupPathEntry::PathPrefix() const {
  std::string prefix;
  // Offsets from a loaded file are not checked: a walk longer than the array has met a cycle.
  int32_t steps = Container != nullptr ? Container->size() : 0;
  for (const TTableLookupPathEntry* e = this; e != nullptr && steps-- > 0; e = e->Parent()) {
    if (e->ParentOffset != 0) prefix.insert(0, e->DisplayName() + ".");
  }
  return prefix;
}

// The reference holds only until the next entry is added, because a growing vector may move its
// elements. Fill one entry before adding another.
TTableLookupPathEntry& TTableLookupInfo::AddPathEntry() {
  TTableLookupPathEntry& entry = Entries.emplace_back();
  entry.Container = this;
  return entry;
}

void TTableLookupInfo::Assign(const TTableLookupInfo& other) {
  // Without this test, Clear would empty the source as well.
  if (&other == this) return;
  Clear();
  GlobalTable = other.GlobalTable;
  DataSet = other.DataSet;
  for (const TTableLookupPathEntry& source : other.Entries) {
    TTableLookupPathEntry& entry = AddPathEntry();
    entry = source;
    // The copy brought along the source's container pointer; left so, Index would look for this
    // entry in the other object's array and fail.
    entry.Container = this;
  }
}

TTableItem* TTableLookupInfo::FindAttributeByName(int32_t lookupIndex, const std::string& name, int32_t& path) const {
  path = -1;
  if (lookupIndex < 0 || lookupIndex >= size()) return nullptr;
  std::vector<TTable*> candidates;
  if (DataSet != nullptr) candidates = DataSet->GetTables();
  int32_t leaf = -1;
  TTableItem* found = FindLookupAttribute(candidates, *this, lookupIndex, name, leaf);
  // The leaf index can be set by a search that found nothing, so path takes it only together with
  // a result and otherwise stays -1.
  if (found != nullptr) path = leaf;
  return found;
}

// If the first dotted part names a side, it is dropped and only that side is searched: with the
// sides A and C, "A.B.x" goes on in A as "B.x". Otherwise both sides are searched with the whole
// name. The start index must be valid, as FindAttributeByName checks beforehand.
TTableItem* FindLookupAttribute(const std::vector<TTable*>& candidates, const TTableLookupInfo& info,
                                int32_t startIndex, const std::string& name, int32_t& leafIndex) {
  const TTableLookupPathEntry& entry = info.Entry(startIndex);
  // Without a left side the entry is a leaf, and what remains of the name is taken whole, dots
  // included.
  if (entry.LeftOffset == 0) {
    leafIndex = startIndex;
    return FindAtLeaf(candidates, entry, name);
  }
  const size_t dot = name.find('.');
  const std::string prefix = dot == std::string::npos ? std::string() : name.substr(0, dot);
  const std::string remainder = dot == std::string::npos ? name : name.substr(dot + 1);
  const int32_t leftIndex = startIndex + entry.LeftOffset;
  const int32_t rightIndex = entry.RightOffset != 0 ? startIndex + entry.RightOffset : -1;
  const TTableLookupPathEntry& left = info.Entry(leftIndex);
  const std::string leftName = left.DisplayName();
  const std::string rightName = rightIndex >= 0 ? info.Entry(rightIndex).DisplayName() : std::string();
  // Checked before any lookup: sides with equal names are refused even if only one of them has the
  // attribute, since a prefix could not choose between them.
  if (rightIndex >= 0 && SameName(leftName, rightName))
    throw AmbiguityError(AmbiguityText(entry, leftName, rightName, remainder));
  if (!prefix.empty() && SameName(prefix, leftName))
    return FindLookupAttribute(candidates, info, leftIndex, remainder, leafIndex);
  if (!prefix.empty() && rightIndex >= 0 && SameName(prefix, rightName))
    return FindLookupAttribute(candidates, info, rightIndex, remainder, leafIndex);

  int32_t leftLeaf = -1;
  int32_t rightLeaf = -1;
  // The name keeps its prefix here, because it may match an entry further down. Each side has its
  // own leaf variable, so the side that loses cannot overwrite the index of the one that wins.
  TTableItem* fromLeft = FindLookupAttribute(candidates, info, leftIndex, name, leftLeaf);
  TTableItem* fromRight =
      rightIndex >= 0 ? FindLookupAttribute(candidates, info, rightIndex, name, rightLeaf) : nullptr;
  if (fromLeft != nullptr && fromRight != nullptr) {
    const bool leftAliased = !left.TableAlias.empty();
    const bool rightAliased = !info.Entry(rightIndex).TableAlias.empty();
    // Two aliases, or none at all, give no ground for a preference. With an alias on the left side
    // only, the right side's attribute is taken.
    if (leftAliased == rightAliased) throw AmbiguityError(AmbiguityText(entry, leftName, rightName, name));
    // The side without alias is the one a plain name means.
    (leftAliased ? fromLeft : fromRight) = nullptr;
  }
  if (fromLeft != nullptr) {
    leafIndex = leftLeaf;
    return fromLeft;
  }
  if (fromRight != nullptr) {
    leafIndex = rightLeaf;
    return fromRight;
  }
  return nullptr;
}

}  // namespace DudizezAzevoz
