#pragma once

#include "tableitems/UTableItem.h"

#include <memory>

namespace DudizezAzevoz {

// A table item without values of its own: the base of actions and of the items made on demand.
class TTableItemDummy : public TTableItem {
 public:
  explicit TTableItemDummy(TTable* table = nullptr, std::unique_ptr<TSettings> settings = nullptr);

  // Nothing to give each record: the item is initialized as it is.
  void OverrideInitialized(int32_t valueIndex) override;
  int32_t UniqueValueCount() const override;
  // Every record shows the empty value.
  int32_t ValueIndexOfRecord(int32_t record) const override;
};

}  // namespace DudizezAzevoz
