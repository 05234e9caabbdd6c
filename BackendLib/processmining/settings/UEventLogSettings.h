#pragma once

#include "uid/UUIDAndName.h"

namespace DudizezAzevoz {

// The six attribute references of a process graph's event log; case, timestamp and activity are
// required, the others optional.
struct TEventLogSettings {
  TTableItemRef CaseId;
  TTableItemRef Timestamp;
  TTableItemRef TimestampStart;
  TTableItemRef Activity;
  TTableItemRef Size;
  TTableItemRef EventOrder;
};

}  // namespace DudizezAzevoz
