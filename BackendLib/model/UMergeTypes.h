#pragma once

// The vocabulary that the classes taking part in a three-way merge declare their merge operations in,
// without the merge machinery itself (merge/UThreewayMerge.h).

#include "lu/enums.h"

#include <functional>
#include <string>
#include <unordered_set>

namespace DudizezAzevoz {

// Merge, or a difference of two versions (for the designer, or internal).
LU_ENUM(TMergeCompareType, cpMerge, cpDiff, cpDiffInternal)
// What happened to one object between base, mine and theirs, as far as the merge of its node could tell.
LU_ENUM(MergeResult, mrSucces, mrDeleteModify, mrModifyDelete, mrInsertInsert, mrModifyModify)

// The version a resolution takes.
LU_ENUM(TMergeResolveOption, mroMine, mroTheirs, mroBase)

struct TSmallGroupedListItem;
// The display text of a group-tree node in a version; the node is null for the root or a node that
// version lacks.
using TNodeTreeMergeNameCallback = std::function<std::string(TMergeResolveOption, const TSmallGroupedListItem*)>;

// The keys of a node that a step of the merge has handled itself; the final generic merge skips them.
using TMergeIgnoredKeys = std::unordered_set<std::string>;

class TMergeConflict;
struct Nodes;

// The three versions of one object; null where a version has no such object.
template <class T>
struct Pointers {
  T* Base = nullptr;
  T* Mine = nullptr;
  T* Thrs = nullptr;
};

// Writes a fresh object of a class as the base node of a difference; each class that needs it
// specialises this.
template <class T>
void DiffCreateFakeBaseNode(Nodes& nodes, TMergeIgnoredKeys& ignored, T& fresh);

}  // namespace DudizezAzevoz
