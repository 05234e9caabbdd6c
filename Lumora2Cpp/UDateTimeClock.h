#pragma once

#include "UDateTime.h"

#include <cstdint>

namespace DudizezAzevoz {

// The current instant in milliseconds since 1970-01-01 UTC: a clock read, without the time zone
// look-up that Now() makes (glibc checks the zone file on every local conversion). LocalDateTimeAt
// of it is what Now() answered at that instant.
int64_t NowMSecsSinceEpoch();
TDateTime LocalDateTimeAt(int64_t msecsSinceEpoch);

}  // namespace DudizezAzevoz
