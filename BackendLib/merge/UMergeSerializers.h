#pragma once

// Small serialisation pieces that conflict kinds and the per-type merges share: the save function of
// a fake base node, and sets of texts as members (one object on its own is ISerializableToFrom of the
// serialization visitors).

#include "merge/UThreewayMerge.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UStreamLoadSave.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// The save function with which DiffCreateFakeBaseNode writes a freshly made object of a class: the
// object's own serialisation, given a copy of the prepared context.
template <class T>
TFakeBaseSerializer FakeBaseWriter(T& fresh) {
  return [&fresh](const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
    const TLoadSave copy = ToFrom;
    fresh.tofromXML(copy, node);
  };
}

// A set of texts as an array member: saved in ascending byte order, one unnamed value per text.
inline void tofromTextSet(const TLoadSave& ToFrom, const TBXMLNodePtr& node, std::set<std::string>& set,
                          const std::string& name) {
  std::vector<std::string> list(set.begin(), set.end());
  ToFrom.tofromStringList(node, list, name);
  if (ToFrom.isLoading()) set = std::set<std::string>(list.begin(), list.end());
}

class TTableItem;

// The table-item merge's step for map attributes: when mine and theirs are both maps, their cluster
// engines merge on the child "Map" (base's engine only when base is a map too), then the item's names
// and settings with "Map" among the ignored keys; true then. False for any other pair: the caller
// merges the item the ordinary way.
bool ThreewayMergeAttributeMap(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result,
                               TMergeConflict& parent, TMergeIgnoredKeys& ignored);

}  // namespace DudizezAzevoz
