// The clean-up of old instances, right after a new one ended, and of old run records at the end
// of a cache generation.

#include "dataserver/UInstanceCleanup.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UDateTime.h"
#include "UExceptions.h"
#include "UTextHelpers.h"
#include "core/UCore.h"
#include "database/UInstances.h"
#include "dataserver/UDataServer.h"
#include "dataserver/UInstanceFolders.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"
#include "osapi/OSFileLock.h"
#include "storage/UDirectory.h"
#include "storage/UJsonMarkedFile.h"
#include "storage/streams/UFileToString.h"

#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <memory>
#include <thread>
#include <vector>

namespace DudizezAzevoz {

namespace {

constexpr double KeepDays = 7;

struct TCandidate {
  std::string Id;
  std::string RunId;
  size_t StatusClass = 2;
};

size_t StatusClass(const std::string& status) {
  if (status == "ok" || status == "fixed") return 0;
  if (status == "error" || status == "blocked") return 1;
  return 2;
}

// Only a folder strictly below the organisation folder may be moved away: an id such as "./"
// (a "runid.txt" in the organisation folder itself) would take the whole organisation along.
bool IsFolderBelow(const std::string& id) {
  if (id.size() < 2 || id.back() != '/') return false;
  size_t start = 0;
  while (start < id.size()) {
    const size_t slash = id.find('/', start);
    if (!IsPathComponent(id.substr(start, slash - start))) return false;
    start = slash + 1;
  }
  return true;
}

std::vector<std::string> NamesIn(const std::string& folder, const QStringList& patterns, QDir::Filters filters) {
  std::vector<std::string> names;
  for (const QString& name : QDir(QString::fromStdString(folder)).entryList(patterns, filters | QDir::Hidden))
    names.push_back(name.toStdString());
  return names;
}

std::set<std::string> InstancesInUse(const std::string& organizationFolder) {
  std::set<std::string> inUse;
  // Reading a family without a marker would start one in a folder that is only read here.
  if (!ListJsonMarkers(organizationFolder, "index").empty())
    CollectInstancesInUse(inUse, ReadJsonMarkedFile(organizationFolder, "index"));
  for (const std::string& name : NamesIn(organizationFolder, {"*.index.json"}, QDir::Files))
    // Through the stream: an index version that cannot be read ends the clean-up instead of protecting nothing.
    CollectInstancesInUse(inUse, ParseJSONToStringMap(FileToBytes(organizationFolder + name)));
  return inUse;
}

// The ids to delete, from the newest run to the oldest: beyond each class's quota, error
// instances more than a week older than the oldest kept ok one, and instances without a status
// that are older than a kept instance with one.
std::set<std::string> ChooseInstancesToDelete(std::vector<TCandidate> candidates, std::array<int32_t, 3> keep) {
  std::stable_sort(candidates.begin(), candidates.end(), [](const TCandidate& a, const TCandidate& b) {
    return NaturalCompare(a.RunId, b.RunId, CompareText) < 0;
  });
  std::reverse(candidates.begin(), candidates.end());
  std::set<std::string> chosen;
  double okDate = 0;
  for (const TCandidate& candidate : candidates) {
    int32_t& counter = keep[candidate.StatusClass];
    if (counter == 0) {
      chosen.insert(candidate.Id);
      continue;
    }
    --counter;
    if (candidate.StatusClass == 0 && counter == 0) okDate = InstanceDate(candidate.Id).Val();
    if (okDate != 0 && candidate.StatusClass == 1 && InstanceDate(candidate.Id).Val() < okDate - KeepDays)
      chosen.insert(candidate.Id);
    if (candidate.StatusClass != 2) keep[2] = 0;
  }
  return chosen;
}

void MoveInstanceAway(TTempDir& trash, const std::string& organizationFolder, const std::string& id) {
  LU_ASSERT_REPORT(id.back() == '/', "instid.back() == '/'", __LINE__, "");
  const std::string folder = organizationFolder + id.substr(0, id.size() - 1);
  bool removable = false;
  // Held across the move: a user that waits for the folder finds it gone once it gets it.
  const std::unique_ptr<OSApi::TFileUseLock> lock = LockInstanceForRemoval(folder, removable);
  if (!removable || !trash.MoveIntoForDeletion(folder))
    Log("Warning: deletion failed for " + id + ". Is it still in use?");
}

}  // namespace

TDateTime InstanceDate(const std::string& instanceId) {
  if (instanceId.size() < 8) return 0;
  uint16_t fields[3] = {0, 0, 0};
  const size_t widths[3] = {4, 2, 2};
  size_t at = 0;
  for (size_t f = 0; f < 3; ++f) {
    for (size_t i = 0; i < widths[f]; ++i, ++at) {
      const char c = instanceId[at];
      if (c < '0' || c > '9') return 0;
      fields[f] = static_cast<uint16_t>(fields[f] * 10 + (c - '0'));
    }
  }
  TDateTime date(0);
  return TryEncodeDate(fields[0], fields[1], fields[2], date) ? date : TDateTime(0);
}

void CollectInstancesInUse(std::set<std::string>& inUse, const std::map<std::string, std::string>& index) {
  for (auto it = index.lower_bound("instance-"); it != index.end() && it->first.starts_with("instance-"); ++it)
    inUse.insert(it->second);
}

void TDataServer::DeleteOldInstances(std::string environmentFolder, std::string orgCode, std::string module) {
  const std::string root = environmentFolder.ends_with('/') || environmentFolder.ends_with('\\')
                               ? environmentFolder
                               : environmentFolder + "/";
  const std::string organizationFolder = root + OrganizationFolderName(orgCode) + "/";
  std::array<int32_t, 3> keep{Core.ServerSettings.KeepInstancesOk, Core.ServerSettings.KeepInstancesError, 1};

  std::vector<TCandidate> candidates;
  for (const TInstanceEntry& inst : ListInstances(root, orgCode, module)) {
    LU_ASSERT_REPORT(inst.Module == module, "inst.modcode == module", __LINE__, "");
    if (IsFolderBelow(inst.InstId)) candidates.push_back({inst.InstId, inst.RunId, StatusClass(inst.Status)});
  }

  if (keep[0] == 1) {
    // With a single ok instance the one just superseded may still be read through an index
    // version that is about to expire: let it age first, and have an update drop it.
    std::this_thread::sleep_for(InstanceIndexSettleTime);
    UpdateJsonMarkedFile(organizationFolder, "index", [](std::map<std::string, std::string>&) {});
  }
  const std::set<std::string> inUse = InstancesInUse(organizationFolder);
  const std::set<std::string> chosen = ChooseInstancesToDelete(std::move(candidates), keep);

  TTempDir trash("instance-delete");
  for (const std::string& id : chosen) {
    if (inUse.count(id) == 0) MoveInstanceAway(trash, organizationFolder, id);
  }
  for (const std::string& name : NamesIn(organizationFolder, {}, QDir::Dirs | QDir::NoDotAndDotDot))
    RemoveDir(organizationFolder + name);
}

void TDataServer::DeleteOldRunRecords() {
  const std::string folder = InstancesEnvironmentFolder(Core);
  std::set<std::string> referenced;
  QDirIterator runIds(QString::fromStdString(folder), {"runid.txt"}, QDir::Files | QDir::Hidden,
                      QDirIterator::Subdirectories);
  while (runIds.hasNext()) {
    const std::string path = runIds.next().toStdString();
    try {
      referenced.insert("run-" + FileToBytes(path) + ".json");
    } catch (const lu::exception&) {
      // An unreadable reference protects nothing; the record's age still decides.
    } catch (const FileError&) {
    }
  }

  const double threshold = Now().Val() - KeepDays;
  for (const std::string& name : NamesIn(folder, {"run-*.json"}, QDir::Files)) {
    if (referenced.count(name) != 0) continue;
    const std::string path = folder + name;
    if (FileAge(path).Val() > threshold) continue;
    try {
      const std::map<std::string, std::string> record = ParseJSONToStringMap(FileToString(path));
      const auto written = record.find("datetime");
      if (written != record.end() && StrToDateTime(written->second).Val() <= threshold) DeleteFile(path);
    } catch (const lu::exception&) {
      // A record that cannot be read or dated stays; the next clean-up looks again.
    } catch (const FileError&) {
    }
  }
}

}  // namespace DudizezAzevoz
