#pragma once

// The console's instances page: the runs, instances, logs and status marks of an environment's
// instance folders, and their export as a data set.

#include "UStreams.h"

#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TSQLiteDatabase;

// The colour of a run from its log's text: "error" when a line reports "] Error: " or
// "] Exception: ", else "warning" for "] Warning: ", else empty. "] Error: Instance: " and
// "] Warning: Instance: " only report on instances and do not count.
std::string RunLogStatus(std::string_view log);

// What the instances' download holds: the cache files (source path, entry name), stored as they
// are, and the authentication database's bytes under their entry name.
struct TInstancesZipSource {
  std::vector<std::pair<std::string, std::string>> Files;
  std::string DatabaseEntry;
  std::string DatabaseBytes;
};
// Writes the zip of the instances (Zip64, for streams that cannot seek) into the stream.
void WriteInstancesZip(const TInstancesZipSource& source, TStream* output);

// A copy of the authentication database reduced to the organisations of the external codes
// ("_org" the default one) and without secrets; empty when the database has no file.
std::string ExportInstanceOrganizationsAuthentication(TSQLiteDatabase& database,
                                                      const std::vector<std::string>& organizationCodes);

}  // namespace DudizezAzevoz
