#pragma once

// Where loading, reading and exporting a data set report to the progress, request-timing and
// telemetry services. Those services are not part of the tree yet: each hook does nothing until
// they are, and then forwards to them here, so that the data-set code stays as it is.

#include <cstdint>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

// A progress entry of a long data-set step ("Loading records", "Saving Attributes").
class TDataSetProgress {
 public:
  TDataSetProgress(std::string_view title, int64_t maximum) {
    static_cast<void>(title);
    static_cast<void>(maximum);
  }
  void SetPosition(int64_t position) { static_cast<void>(position); }
};

// Request timings around a load: the pending note "-------------------- Start loading data" and a
// timing line of kind "Data", name "Load", event "Start loading data", Id "Classname : " + table.
inline void NoteDataLoadStart(const std::string& tableName) { static_cast<void>(tableName); }
// The lap of kind "Data", name "Load", event "Loading data", Id "Classname : " + table, then the
// pending note "-------------------- Stop  loading data".
inline void NoteDataLoadStop(const std::string& tableName) { static_cast<void>(tableName); }

// The telemetry event trQuarnetUsage with the version properties, started and stopped at once.
inline void SendSapUsageTelemetry() {}

}  // namespace DudizezAzevoz
