/*
 * Finds the files of a table's parts, one per organisation, and unites them in a scheduled load.
 * Codes are checked before they enter a path, and paths stay relative to the layout's root. The
 * load announces its own part before it waits for the others, so that processes needing each
 * other's parts don't all wait unannounced. Reading starts once every wait has ended.
 */
#include "data/UOrganizationUnion.h"

#include "SysUtils.h"
#include "database/UServerDataPaths.h"
#include "datasources/UDatasourceFile.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "tables/UVisualizationDataSet.h"

#include <exception>
#include <span>

namespace DudizezAzevoz {

namespace {

// Explicit ranges don't depend on the locale, and they refuse the bytes of non-ASCII UTF-8
// letters.
bool IsCodeCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Loads one organisation's part; the part must come from the current data run.
std::unique_ptr<TVisualizationDataSet> LoadPart(const TOrganizationUnionLoad& load, const std::string& code) {
  const std::string& table = load.Layout.TableName;
  TDatasourceNativeFile source;
  source.SetFilename(SharedDataFile(load.Layout, code));
  auto part = std::make_unique<TVisualizationDataSet>();
  if (!part->LoadData(*load.Run, load.Layout.Root, source, table)) {
    throw lu::exception("Failed to load lun in organizationunion for: " + table + ": " + code);
  }
  // A file can load well and still stem from another run; uniting it would mix the data of two
  // runs.
  if (part->FRunInformation.DataRunId != load.Self.RunId) {
    throw lu::exception("Wrong datarunid in organizationunion for: " + table + ": " + code);
  }
  if (load.AddOrganizationCodeAttr) part->AddOrganizationCodeColumn();
  return part;
}

}  // namespace

bool IsValidOrganizationCode(const std::string& code) {
  // The loop would accept an empty code, and the path would then lack the organisation's folder.
  if (code.empty()) return false;
  for (const char c : code) {
    if (!IsCodeCharacter(c)) return false;
  }
  return true;
}

// Example: share id "shared", code "org1" and environment "prod" give
// "shared/org1/prod/LUNCache/"; without a share id and with application "app" it is
// "org1/prod/app/LUNCache/".
std::string SharedDataFolder(const TSharedDataLayout& layout, const std::string& code) {
  if (!IsValidOrganizationCode(code)) {
    throw lu::exception("Invalid organization code for: " + layout.TableName + ": " + code);
  }
  std::string path;
  if (!layout.ShareId.empty()) {
    if (!IsValidServerDataPath(layout.ShareId)) throw lu::exception("Invalid ShareId");
    path = IncludeTrailingPathDelimiter(layout.ShareId) + code + "/";
  } else {
    path = code + "/" + layout.Environment + "/" + layout.ApplicationCode + "/";
  }
  // With a share id the path ends at the code here; without one it already includes environment
  // and application, which must then exist as well.
  if (!DirectoryExists(layout.Root + path)) {
    throw lu::exception("Shared directory not found for: " + layout.TableName + ": " + path);
  }
  if (!layout.ShareId.empty()) {
    path += layout.Environment + "/";
    // One level only: the organisation's folder exists, its environment's may not yet. A failure
    // shows when the part is written or read.
    static_cast<void>(CreateDir(layout.Root + path));
  }
  return path + "LUNCache/";
}

std::string SharedDataFile(const TSharedDataLayout& layout, const std::string& code) {
  return SharedDataFolder(layout, code) + layout.TableName + ".lun";
}

std::vector<std::string> WithoutNoneCodes(const std::vector<std::string>& codes) {
  std::vector<std::string> result;
  for (const std::string& code : codes) {
    // "_none" consists of permitted characters and would pass IsValidOrganizationCode, so it has
    // to be dropped before paths are built.
    if (code != "_none") result.push_back(code);
  }
  return result;
}

TOrganizationUnionData LoadOrganizationUnionScheduled(const TOrganizationUnionLoad& load,
                                                      const std::vector<std::string>& allCodes) {
  const std::vector<std::string> codes = WithoutNoneCodes(allCodes);
  ISchedulerContext& scheduler = *load.Scheduler;
  AnnounceOrganizationUnionPart(scheduler, load.Self);

  // A wait left behind by a failed load would count in the cycle checks of the other processes
  // (and keep them from seeing a real cycle end); it goes whatever ended the load.
  const int uncaught = std::uncaught_exceptions();
  const lu::on_leave removeWaits([&] {
    // Compared with the count at the start, not with 0, as the load may itself be called while
    // another exception unwinds. An equal count means a normal return.
    if (std::uncaught_exceptions() == uncaught) return;
    // An exception leaving the guard during unwinding would terminate the process; logging it lets
    // the load's own error go on.
    try {
      RemoveOwnOrganizationUnionWaits(scheduler, load.Self);
    } catch (const std::exception& e) {
      Log("Warning: Failed to remove the wait entries of " + load.Layout.TableName + ": " + e.what());
    }
  });
  for (const std::string& code : codes) {
    // The own part isn't waited for, but it is read from its file below like the others.
    if (code != load.Self.OrgCode) WaitForOrganizationUnionPart(scheduler, load.Self, code, load.Limits);
  }

  std::vector<std::unique_ptr<TVisualizationDataSet>> parts;
  TOrganizationUnionData result;
  for (const std::string& code : codes) {
    parts.push_back(LoadPart(load, code));
    const TDateTime stop = parts.back()->FRunInformation.QueryStopTime;
    // The first part sets the time unconditionally, so the default value never competes. Stop
    // times 10:05, 10:20 and 10:10 give 10:20.
    if (parts.size() == 1 || stop.Val() > result.QueryStopTime.Val()) result.QueryStopTime = stop;
  }
  // A single part is handed over as it is, without a union.
  if (parts.size() == 1) {
    result.Data = std::move(parts.front());
    return result;
  }
  std::vector<const TVisualizationDataSet*> sets;
  for (const auto& part : parts) sets.push_back(part.get());
  result.Data = std::make_unique<TVisualizationDataSet>();
  result.Data->Concatenate(std::span<const TVisualizationDataSet* const>(sets));
  return result;
}

}  // namespace DudizezAzevoz
