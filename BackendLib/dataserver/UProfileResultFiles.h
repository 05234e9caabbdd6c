#pragma once

// The project profiler's result files: the summary, attribute, view and timing files of one run,
// written as ";" rows through save files that replace their targets only when the run completes.

#include "UDateTime.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TStream;
class TSaveFileStream;
struct THash128;

// One field of the summary row.
struct TProfileField {
  std::string Text;
  bool Quoted = false;
};

// "YYYYMMDD HHMMSS" of the local time under "nl_nl".
std::string ProfileTimeStamp(TDateTime localNow);

// One row of the attribute file: twelve quoted fields, the sample cut to its first 100 characters.
void WriteProfileItemRow(TStream& stream, const std::string& runId, const std::string& kind,
                         const std::string& typeName, const std::string& name, const std::string& uid,
                         const THash128& outputHash, const THash128& inputHash, int64_t size, bool flag,
                         int64_t count, const std::string& sample);

// The four files of a run in folder (ending in "/"), named with the time stamp.
class TProfileResultFiles {
 public:
  TProfileResultFiles(const std::string& folder, const std::string& timeStamp);
  ~TProfileResultFiles();
  TProfileResultFiles(const TProfileResultFiles&) = delete;
  TProfileResultFiles& operator=(const TProfileResultFiles&) = delete;

  // Each field followed by ";", or the last one of the row by the line feed.
  void WriteSummaryFields(const std::vector<TProfileField>& fields, bool endsRow);
  // The view row of a view, native chart or process graph; the name is quoted for a process graph only.
  void WriteViewRow(const std::string& runId, int64_t milliseconds, const std::string& dashboardPath,
                    const std::string& itemUid, const std::string& name, bool quoteName, const std::string& sha1,
                    const std::string& dashboardUid);
  void WriteTimingLines(const std::vector<std::string>& lines);
  TStream& AttributeFile();
  // Completes V1_Timings, V1_TestsView, V1_TestsAttribute and V1_TestsMain, in this order.
  void Commit();

 private:
  std::unique_ptr<TSaveFileStream> FMain;
  std::unique_ptr<TSaveFileStream> FAttribute;
  std::unique_ptr<TSaveFileStream> FView;
  std::unique_ptr<TSaveFileStream> FTimings;
};

}  // namespace DudizezAzevoz
