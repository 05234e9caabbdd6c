#pragma once

#include "tables/UTable.h"
#include "tables/UVisualizationDataSet.h"

#include <memory>

namespace DudizezAzevoz {

// A table whose records the developer edits in the designer; it holds its own data set.
class TTableEdit : public TTable {
 public:
  std::unique_ptr<TVisualizationDataSet> FDataSet = std::make_unique<TVisualizationDataSet>();
};

}  // namespace DudizezAzevoz
