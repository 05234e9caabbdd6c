#pragma once

// The node-information column settings of an application. The column lists and widths per table will
// be kept as user settings ("nodeinfo::columns", "nodeinfo::columnwidth"); that storage is not built yet.

#include <cstdint>

namespace DudizezAzevoz {

class TApplication;

class TNodeInfoColumns {
 public:
  explicit TNodeInfoColumns(TApplication& application) : FApplication(&application) {}

  // The width of a column without a stored one.
  int32_t DefaultColumnWidth = 100;

  TApplication& Application() const { return *FApplication; }

 private:
  TApplication* FApplication;
};

}  // namespace DudizezAzevoz
