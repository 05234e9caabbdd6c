#pragma once

// Where loading, reading and exporting a data set report to the progress, request-timing and
// telemetry services. Only the data-set units include this header.

#include "service/UProgressIndicator.h"
#include "service/UTelemetry.h"
#include "service/UTimings.h"
#include "tables/UVisualizationDataSet.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

// A progress entry of a long data-set step ("Loading records", "Saving Attributes"), open while
// the object lives. The steps run to their end: a cancel request does not stop them.
class TDataSetProgress {
 public:
  TDataSetProgress(std::string_view title, int64_t maximum) : FIndicator(PushProgress(maximum, std::string(title))) {}
  void SetPosition(int64_t position) { FIndicator.SetPosition(position); }

 private:
  TProgressIndicator FIndicator;
};

// Request timings around a load: the pending note "-------------------- Start loading data" and a
// timing line of kind "Data", name "Load", event "Start loading data", Id "Classname : " + table.
// The line does not move the mark, so the lap at the end measures from the mark before the load.
inline void NoteDataLoadStart(const std::string& tableName) {
  TTimings& timings = Timings();
  if (!timings.Running()) return;
  timings.Note = "-------------------- Start loading data";
  timings.AddLine(timings.MillisecondsSinceLastMark(), -1, "Data", "Load", "Start loading data",
                  "Classname : " + tableName);
}

// The lap of kind "Data", name "Load", event "Loading data", Id "Classname : " + table, then the
// pending note "-------------------- Stop  loading data" for the next line.
inline void NoteDataLoadStop(const std::string& tableName) {
  TTimings& timings = Timings();
  if (!timings.Running()) return;
  timings.Lap("Data", "Load", "Loading data", "Classname : " + tableName);
  timings.Note = "-------------------- Stop  loading data";
}

// Set at start and cleared by the first SAP load of the process, which sends the usage event.
inline std::atomic<bool> SapUsageNotYetSent{true};

// The telemetry event trQuarnetUsage with the version properties, on a telemetry of its own that is
// started and stopped at once: the core's telemetry may be collecting the running request's event.
// A load outside a core sends nothing.
inline void SendSapUsageTelemetry(const IDataRunContext& run) {
  const ITelemetryContext* context = run.TelemetryContext();
  if (context == nullptr) return;
  TTelemetry telemetry(*context);
  telemetry.Start();
  telemetry.QuarnetUsage();
  telemetry.Stop();
}

}  // namespace DudizezAzevoz
