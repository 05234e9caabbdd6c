#pragma once

#include "uid/UUID.h"

#include <string>

namespace DudizezAzevoz {

// A reference record: the target's identifier and its name. Only the
// identifier identifies the target; the name serves old files and display.
struct TUIDAndName {
  TUID UID;
  std::string Name;

  bool operator==(const TUIDAndName&) const = default;
};

struct TTableItemRef : TUIDAndName {};
struct TControlRef : TUIDAndName {};
struct TActionRef : TUIDAndName {};
struct TDashboardItemRef : TUIDAndName {};
struct TTableRef : TUIDAndName {};
struct TChartRef : TUIDAndName {};

inline void CopyUIDAndName(TUIDAndName& target, const TUIDAndName& source) {
  target.UID = source.UID;
  target.Name = source.Name;
}

}  // namespace DudizezAzevoz
