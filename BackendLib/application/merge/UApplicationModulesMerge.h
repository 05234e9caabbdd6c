#pragma once

// The merge of an application's modules: a list keyed by UID, one conflict per module that the two
// sides changed apart.

#include "merge/UItemConflict.h"
#include "merge/UMergeConflict.h"
#include "model/UApplicationModules.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {

// One module that needs a decision: "Module '<name>'", the name taken from mine, else theirs, else base.
class TApplicationModuleConflict
    : public TMergeConflictPointersTemplate<TApplicationModuleConflict, TModuleSettings, TItemConflict> {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;

  using TMergeConflictPointersTemplate::ItemTypeName;
  std::string ItemTypeName(const TModuleSettings& item) const override;
  // Every key of the module merged generically; true when that left a conflict.
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TModuleSettings>& ptrs);
  std::unique_ptr<ISerializeBase> ItemSerializer() override;

 protected:
  std::string ItemJSONType() const override { return "module"; }
  // Appended to the module list, whose own checks refuse an empty or a taken UID.
  void Recreate(const TBXMLNodePtr& node) override;
  void RemoveItem() override;
};

}  // namespace DudizezAzevoz
