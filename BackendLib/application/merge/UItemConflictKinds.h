#pragma once

// The item conflicts of the application's UID-keyed lists that only the application reaches: colours
// and colour groups of the colour catalogue, table groups, and the attribute groups of a table.

#include "data/UTableMergeConflict.h"
#include "merge/UItemConflict.h"
#include "model/UUIDColor.h"
#include "storage/UGroupedList.h"
#include "tables/UTable.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {

// A named colour: "Color '<name>'".
class TColorConflict : public TMergeConflictPointersTemplate<TColorConflict, TUIDColor, TItemConflict> {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;

  using TMergeConflictPointersTemplate::ItemTypeName;
  std::string ItemTypeName(const TUIDColor&) const override { return "<notype>"; }
  // A colour new to one side of a difference is compared without its "UID".
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TUIDColor>& ptrs);
  std::unique_ptr<ISerializeBase> ItemSerializer() override;

 protected:
  std::string ItemJSONType() const override { return "color"; }
  // A colour with the version's UID, name and value, placed in the colour tree where the versions have it.
  void Recreate(const TBXMLNodePtr& node) override;
  void RemoveItem() override;
};

// A group of the colour catalogue: "Color group '<name>'".
class TColorGroupConflict
    : public TMergeConflictPointersTemplate<TColorGroupConflict, TColorGroup, TNamedGroupConflict> {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;

  using TMergeConflictPointersTemplate::ItemTypeName;
  std::string ItemTypeName(const TColorGroup&) const override { return "<notype>"; }
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TColorGroup>&) {
    return MergeGroupProperties(nodes, result);
  }
  std::unique_ptr<ISerializeBase> ItemSerializer() override;

 protected:
  void Recreate(const TBXMLNodePtr& node) override;
  // The group goes with its colours; every reference to them becomes a custom colour of the same value.
  void RemoveItem() override;
};

}  // namespace DudizezAzevoz
