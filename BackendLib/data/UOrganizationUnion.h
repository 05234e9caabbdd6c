#pragma once

// The parts of a table that several organisations share: where each organisation's part lies below
// the shared data root, which organisation codes may name such a folder, and the scheduled load of
// a cache generation run that announces the own part, waits for the others and unites them.

#include "UDateTime.h"
#include "database/UOrganizationUnionSchedule.h"

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class IDataRunContext;
class TVisualizationDataSet;

// Whether a code may become a folder name: only ASCII letters, digits, "-" and "_", not empty.
// Anything else ("/", "..", blanks, "*") could leave the shared data folder or match every entry.
bool IsValidOrganizationCode(const std::string& code);

// The place of one table's parts below the shared data root.
struct TSharedDataLayout {
  // The shared data root of the table's share id, ending in "/".
  std::string Root;
  // Empty, or the shared folder below the root that holds the parts of every organisation.
  std::string ShareId;
  std::string Environment;
  std::string ApplicationCode;
  std::string TableName;
};

// The folder of an organisation's part relative to the root, ending in "LUNCache/": with a share
// id ShareId/code/environment/, else code/environment/application/. Refuses a share id that is no
// harmless relative path ("Invalid ShareId") and an unusable code ("Invalid organization code for:
// " + table + ": " + code); the folder up to the code must exist ("Shared directory not found for:
// " + table + ": " + path). With a share id the environment's folder is created when missing.
std::string SharedDataFolder(const TSharedDataLayout& layout, const std::string& code);

// The file of an organisation's part relative to the root.
std::string SharedDataFile(const TSharedDataLayout& layout, const std::string& code);

// Everything a scheduled union load needs besides the codes.
struct TOrganizationUnionLoad {
  ISchedulerContext* Scheduler = nullptr;
  const IDataRunContext* Run = nullptr;
  TOrganizationUnionParticipant Self;
  TSharedDataLayout Layout;
  bool AddOrganizationCodeAttr = false;
  TOrganizationUnionWaitLimits Limits;
};

// The united parts and the latest query stop time among them.
struct TOrganizationUnionData {
  std::unique_ptr<TVisualizationDataSet> Data;
  TDateTime QueryStopTime;
};

// Drops the codes "_none"; the others keep their order.
std::vector<std::string> WithoutNoneCodes(const std::vector<std::string>& codes);

// Announces the own part, waits for every other code's part, then loads the parts in code order
// and unites them. A part that does not load fails with "Failed to load lun in organizationunion
// for: " + table + ": " + code, a part of another data run with "Wrong datarunid in
// organizationunion for: " + table + ": " + code. However it fails, no wait entry of this process
// for the table stays in the scheduler database.
TOrganizationUnionData LoadOrganizationUnionScheduled(const TOrganizationUnionLoad& load,
                                                      const std::vector<std::string>& codes);

}  // namespace DudizezAzevoz
