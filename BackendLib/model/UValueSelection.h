#pragma once

#include "storage/arrays/UValueIndex.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TTableItem;
struct TDependencyCallback;
struct TFormatSettings;

// What the engines read of a control's selection without knowing the control's class; a control
// hands it out (TTableItem::AsValueSelection).
class IValueSelection {
 public:
  // The selected values as texts in value-index order: the filter attribute's values that the
  // control selects; none without a selection or a filter attribute. The callback learns the items
  // the texts come from.
  virtual std::vector<std::string> GetSelectedValueTexts(const TFormatSettings& settings,
                                                         const TDependencyCallback& callback) const = 0;
  // New whenever the selection changes, and never the same for two controls of the process.
  virtual uint64_t SelectionGeneration() const = 0;
  // Whether the control selects anything at all.
  virtual bool HasActiveSelection() const = 0;
  // The attribute the control filters on; null when it filters on none.
  virtual TTableItem* FindFilterAttribute() const = 0;
  // Whether the control selects the filter attribute's value.
  virtual bool IsValueIndexSelected(TValueIndex v) const = 0;

 protected:
  ~IValueSelection() = default;
};

}  // namespace DudizezAzevoz
