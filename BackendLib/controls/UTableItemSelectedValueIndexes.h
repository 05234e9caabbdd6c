#pragma once

#include "storage/arrays/UValueIndex.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UTableItemDummy.h"

namespace DudizezAzevoz {

// The base of the companions that tell which value indexes a control selects, one class per kind;
// each derives its answer from the control's end-user state.
class TTableItemSelectedValueIndexes : public TTableItemDummy {
 public:
  using TTableItemDummy::TTableItemDummy;

  // The output of every kind answers for one value index.
  class TOutput : public TOutputBase {
   public:
    virtual bool IsSelected(TValueIndex valueIndex) const = 0;
  };

  // Initializes the item when needed and asks its output.
  virtual bool IsValueIndexSelected(TValueIndex valueIndex);
};

}  // namespace DudizezAzevoz
