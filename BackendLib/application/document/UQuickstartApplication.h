#pragma once

// The read-only catalogue of ready-made content (colours, charts, items) that the designer takes from.

#include <memory>

namespace DudizezAzevoz {

class TApplication;
class TCore;

// A new application without a parent, read in a workspace from the resources' "Quickstart.lup" when
// that has content (logged), else from the built-in ":/Quickstart.lup" followed by the chart templates;
// its tables and table tree are removed, the catalogue holds no data. The core may be null (no workspace). Reading errors propagate.
std::unique_ptr<TApplication> CreateQuickstartApplication(TCore* core);

}  // namespace DudizezAzevoz
