#pragma once

#include "storage/document/UBXMLDocument.h"
#include "tableitems/UTableItemDummy.h"

namespace DudizezAzevoz {

// Stands in a table for an item that others still refer to but that was removed or cannot be
// resolved; keeps its UID, qualified name, availability and category.
class TTableItemGhost : public TTableItemDummy {
 public:
  // The category of the missing item; F-named because Category() is the item's virtual that answers it.
  AttributeCategory FCategory = catBasic;

  // With catUnknown the ghost takes the missing item's category and qualified short name; it always
  // takes its availability. Without a missing item the ghost is named "Ghost". The UID is the creator's.
  explicit TTableItemGhost(TTable* table, const TTableItem* missing = nullptr, AttributeCategory category = catUnknown);

  AttributeCategory Category() const override { return FCategory; }
  // The part after the last "."; the whole name without one.
  std::string_view ShortName() const override;
  // The part up to and including the last "."; empty without one.
  std::string JoinPathDescription() const override;
  // The base keys, then "Category".
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;

 protected:
  // Computes nothing: ends with one fatal error that names the missing item.
  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz
