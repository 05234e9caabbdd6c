/*
 * Keeps a string map in versioned JSON files, where the name of a marker file tells which version
 * is current. An update reads the current version, writes the changed map to a new file and then
 * renames the marker from the old version to the new one. That rename is the point of decision
 * between processes: whoever finds the old marker gone drops its file and starts again from the
 * new state. "create" stands for the version before the first one, and a tombstone file guards the
 * making of that initial marker.
 */
#include "storage/UJsonMarkedFile.h"

#include "SysUtils.h"
#include "UDateTime.h"
#include "UExceptions.h"
#include "UFileStreams.h"
#include "UStreams.h"
#include "json/UJSONRoutines.h"
#include "lu/exception.h"
#include "osapi/OSApi.h"
#include "log/USleep.h"
#include "storage/UInitializeError.h"
#include "uid/UUID.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <chrono>
#include <random>

namespace DudizezAzevoz {

// In milliseconds, so two minutes. It is read when a deadline is made, so a change does not move
// the end of a wait already running.
std::atomic<int64_t> JsonMarkerWaitLimit{120000};

namespace {

using TStringMap = std::map<std::string, std::string>;

// A version name is 32 hexadecimal digits, "-" and 8 random characters.
constexpr size_t VersionLength = 41;

// One engine per thread, because the engine must not be shared without a lock.
std::mt19937& Random() {
  thread_local std::mt19937 engine(std::random_device{}());
  return engine;
}

// Ends a waiting loop that has lasted beyond the limit. A loop that retries after
// failures names the last one, which is usually why it never got through.
class TWaitDeadline {
 public:
  // The steady clock keeps the limit independent of changes to the system time.
  TWaitDeadline() : FEnd(std::chrono::steady_clock::now() + std::chrono::milliseconds(JsonMarkerWaitLimit.load())) {}
  // The loops call this after a failed attempt, so even a limit of 0 allows one try.
  void Check(const std::string& what, const std::string& folder, const std::string& name,
             const std::string& lastCause = {}) const {
    if (std::chrono::steady_clock::now() < FEnd) return;
    throw lu::exception("Timed out after " + std::to_string(JsonMarkerWaitLimit.load()) + " ms " + what + " for '" +
                        name + "' in " + folder + (lastCause.empty() ? "" : "; last error: " + lastCause));
  }

 private:
  std::chrono::steady_clock::time_point FEnd;
};

void CreateEmptyFile(const std::string& path, TFileMode mode) { TFileStream file(path, mode); }

std::string ReadWholeFile(const std::string& path) {
  TFileStream file(path, fmOpenRead);
  return StreamToString(file);
}

}  // namespace

std::vector<std::string> ListJsonMarkers(const std::string& folder, const std::string& name) {
  const QDir dir(QString::fromStdString(folder));
  // The tombstone ends in ".marker.create" and so does not match this pattern.
  const QStringList entries = dir.entryList(QStringList{QString::fromStdString("*." + name + ".marker")},
                                            QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  std::vector<std::string> result;
  result.reserve(static_cast<size_t>(entries.size()));
  for (const QString& entry : entries) result.push_back(entry.toStdString());
  return result;
}

// The tombstone stays after success. A process that misses the marker while it is being renamed
// then fails to create the tombstone and looks again, instead of adding a second marker.
void CreateInitialJsonMarker(const std::string& folderText, const std::string& name) {
  const std::string folder = IncludeTrailingPathDelimiter(folderText);
  if (!DirectoryExists(folder)) throw FileError("Directory does not exist: " + folderText);
  const TWaitDeadline deadline;
  std::string lastCause;
  for (;;) {
    try {
      if (!ListJsonMarkers(folder, name).empty()) return;
      // Only the process that creates the tombstone may create the initial marker.
      CreateEmptyFile(folder + "create." + name + ".marker.create", fmCreateExclusive);
      // A marker may have turned up between the first look and the creation of the tombstone.
      if (ListJsonMarkers(folder, name).empty())
        CreateEmptyFile(folder + "create." + name + ".marker", fmCreateExclusive);
      return;
    } catch (const FileError& e) {
      // Another process got there first, or is half-way; look again shortly.
      lastCause = e.what();
    }
    deadline.Check("waiting for the initial marker", folder, name, lastCause);
    SleepMilliseconds(1);
  }
}

std::string GetJsonMarkedFileVersion(const std::string& folderText, const std::string& name) {
  const std::string folder = IncludeTrailingPathDelimiter(folderText);
  if (!DirectoryExists(folder)) return {};
  const TWaitDeadline deadline;
  std::vector<std::string> markers;
  for (;;) {
    markers = ListJsonMarkers(folder, name);
    // Any other number is taken as a passing state: with none the initial marker is made, with
    // several the loop waits and lists again.
    if (markers.size() == 1) break;
    deadline.Check("waiting for a single marker", folder, name);
    if (markers.empty()) {
      CreateInitialJsonMarker(folder, name);
    } else {
      SleepMilliseconds(1);
    }
  }
  std::string marker = markers.front();
  // Nothing has been published yet, which callers see as the empty version.
  if (marker == "create." + name + ".marker") return {};
  for (char& c : marker) {
    if (c == '~') c = '/';
  }
  // The 8 counts the dot before the name and the 7 characters of ".marker". For "abc.users.marker"
  // 5 + 8 of 16 characters go and "abc" remains.
  return marker.substr(0, marker.size() - (name.size() + 8));
}

// An empty old version claims the first publication. If some version is already published, no
// "create" marker is made, and the rename has nothing to move.
bool MoveJsonMarker(const std::string& folderText, const std::string& name, const std::string& newVersion,
                    const std::string& oldVersionText) {
  const std::string folder = IncludeTrailingPathDelimiter(folderText);
  std::string oldVersion = oldVersionText;
  if (oldVersion.empty()) {
    CreateInitialJsonMarker(folder, name);
    oldVersion = "create";
  }
  return RenameFile(folder + oldVersion + "." + name + ".marker", folder + newVersion + "." + name + ".marker");
}

TStringMap ReadJsonMarkedFile(const std::string& folderText, const std::string& name) {
  const std::string folder = IncludeTrailingPathDelimiter(folderText);
  const std::string version = GetJsonMarkedFileVersion(folder, name);
  if (version.empty()) return {};
  // The file can still be read if a newer version is published after the lookup, since
  // DeleteOldVersions spares recently replaced versions.
  return ParseJSONToStringMap(ReadWholeFile(folder + version + "." + name + ".json"));
}

namespace {

// Deletes the versions older than the newest one that is more than a minute
// older than the version just published; later versions stay.
void DeleteOldVersions(const std::string& folder, const std::string& name, TDateTime published) {
  // With versions of 9:50, 9:58 and 9:59:30 and a publication at 10:00, the threshold is 9:58 and
  // only 9:50 is deleted. The 9:58 version was current until 9:59:30, so a reader may still be
  // about to open it.
  const QDir dir(QString::fromStdString(folder));
  const QStringList entries =
      dir.entryList(QStringList{QString::fromStdString("*." + name + ".json")}, QDir::Files | QDir::Hidden);
  std::vector<std::pair<std::string, double>> versions;
  for (const QString& entry : entries) {
    const std::string path = folder + entry.toStdString();
    const double t = FileAge(path);
    // Files without a usable time are left alone, and so are later ones, which another process may
    // be about to publish.
    if (t > 0 && t <= published.Val()) versions.emplace_back(path, t);
  }
  double threshold = 0;
  for (const auto& [path, t] : versions) {
    // Times are in days, so 1.0 / 1440 is one minute. If no version is that old, the threshold
    // stays 0 and nothing is deleted.
    if (t + 1.0 / 1440 < published.Val() && t > threshold) threshold = t;
  }
  for (const auto& [path, t] : versions) {
    if (t < threshold) DeleteFile(path);
  }
}

}  // namespace

// The callback may run several times, each time on a freshly read map, so it must not rely on
// being called once. AbortSignal from it ends the update without publishing; TimeOutSignal asks
// for a later retry.
void UpdateJsonMarkedFile(const std::string& folderText, const std::string& name,
                          const std::function<void(TStringMap&)>& update) {
  const std::string folder = IncludeTrailingPathDelimiter(folderText);
  int renameBudget = 1000;
  double waited = 0;
  TWaitDeadline deadline;
  for (;;) {
    const std::string version = GetJsonMarkedFileVersion(folder, name);
    const std::string tombstone = folder + "create." + name + ".marker.create";
    if (!FileExists(tombstone)) CreateEmptyFile(tombstone, fmCreate);
    TStringMap map = ParseJSONToStringMap(version.empty() ? std::string("{}")
                                                          : ReadWholeFile(folder + version + "." + name + ".json"));
    try {
      update(map);
    } catch (const AbortSignal&) {
      return;
    } catch (const TimeOutSignal& signal) {
      // Only the sleeps count, not the time spent in the callback. With Minutes 1 and Factor 1
      // each sleep lasts 1000 to 1999 ms, so the limit is reached after 31 to 60 of them.
      if (waited >= signal.Minutes * 60000) {
        throw InitializeError("UpdateJsonMarkedFile timed out (" + name + ")");
      }
      const double wait = static_cast<double>(Random()() % 1000 + 1000) * signal.Factor;
      waited += wait;
      SleepMilliseconds(static_cast<int64_t>(wait));
      // The waits the callback asked for do not use up the time allowed for the marker.
      deadline = TWaitDeadline();
      continue;
    }

    std::string path;
    std::string lastCause;
    for (;;) {
      const std::string fileTemplate = folder + TUID::CreateUnique().ToString() + "-XXXXXXXX." + name + ".json";
      try {
        path = CreateUniqueFile(fileTemplate);
      } catch (const FileError& e) {
        path.clear();
        lastCause = e.what();
      }
      if (!path.empty()) break;
      deadline.Check("creating a version file", folder, name, lastCause);
      SleepMilliseconds(1);
    }
    const std::string fileName = path.substr(path.find_last_of("/\\") + 1);
    // Cuts off "." and the name with its ending; 32 digits, the dash and 8 characters make the 41.
    const std::string newVersion = fileName.substr(0, VersionLength);
    // The version must be complete on disk before the marker names it.
    try {
      const std::string json = StringMapToJSON(map);
      {
        // The inner block closes the stream, so that the size check and the flush see the finished
        // file.
        TFileStream file(path, fmWrite);
        file.WriteString(json);
      }
      if (FileSize(path) != static_cast<int64_t>(json.size()) || !FlushFileToDisk(path)) {
        throw FileError("failed to flush file data to disk");
      }
    } catch (...) {
      // The marker still names the old version, so removing the new file leaves the published
      // state as it was.
      DeleteFile(path);
      throw;
    }
    // Taken from the file itself, so that it compares with the times of the other version files.
    const double published = FileAge(path);

    const std::string oldMarker = folder + (version.empty() ? std::string("create") : version) + "." + name + ".marker";
    if (RenameFile(oldMarker, folder + newVersion + "." + name + ".marker")) {
      DeleteOldVersions(folder, name, published);
      return;
    }
    // This version was built on a state that may be outdated; the next round reads the map anew,
    // so the winner's changes are kept.
    DeleteFile(path);
    // The marker is still there: the file system refused the rename, it was not a lost race.
    if (FileExists(oldMarker) && --renameBudget == 0) {
      throw FileError("UpdateJsonMarkedFile: Rename failed: Access denied.");
    }
    deadline.Check("publishing a new version", folder, name);
    SleepMilliseconds(1);
  }
}

}  // namespace DudizezAzevoz
