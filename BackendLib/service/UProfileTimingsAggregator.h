#pragma once

// The aggregation of profiler events into timing records and the profile file that the profiler
// application reads, one file per super-administrator below the server data folder.

#include "service/UProfileTiming.h"
#include "uid/UUID.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TStream;

// What the aggregation reads of the session's core object.
struct TProfilerSession {
  // The server data folder; the profile goes to its "profiledata/".
  std::string ServerDataPath;
  // The session's super-administrator identity; empty for end-user sessions.
  std::string SuperAdminIdentity;
  std::string LocalUserId;
  // "_org" when the session has no organisation.
  std::string OrganizationCode;
  // The server setting "DefaultOrganizationCode".
  std::string DefaultOrganizationCode;
  // The base URL override of the mail settings.
  std::string BaseUrlOverride;
};

// A level of a view of the application's dashboards.
struct TProfiledLevel {
  TUID UID;
  bool HasView = true;
  // The dashboard item of the level's view, when the view has one.
  std::optional<TUID> DashboardItemUID;
};

struct TProfiledOverlay {
  TUID UID;
  // The overlay's level, when it has one.
  std::optional<TUID> LevelUID;
};

// What the aggregation reads of the open application; the application model implements it.
class IProfiledApplication {
 public:
  virtual ~IProfiledApplication() = default;
  // The levels and overlays of all views of the application's dashboards.
  virtual std::vector<TProfiledLevel> ProfiledLevels() const = 0;
  virtual std::vector<TProfiledOverlay> ProfiledOverlays() const = 0;
  // False when the application has no such dashboard item; dashboard stays empty when the item
  // has no dashboard.
  virtual bool FindDashboardOfItem(const TUID& dashboardItem, std::optional<TUID>& dashboard) const = 0;
};

struct TProfileTimingRecord {
  TProfileTimingRecord* Parent = nullptr;
  std::vector<TProfileTimingRecord*> Children;
  // The position in creation order, from 0.
  uint32_t TimingId = 0;
  // In days; 0 for a scope that never ended.
  double InclusiveTime = 0.0;
  // The inclusive time less the children's inclusive times.
  double Duration = 0.0;
  TUID DashboardUID;
  TUID DashboardItemUID;
  TUID LevelUID;
  TUID OverlayUID;
  // Of the innermost and the outermost table (item) initialisation around the record.
  TUID FirstAttributeUID;
  TUID LastAttributeUID;
  // The activities from the outermost record to this one, each followed by "->".
  std::string Reason;
  TProfileTimingEvent Event;
};
using TProfileTimingRecords = std::vector<std::unique_ptr<TProfileTimingRecord>>;

// The record tree of the events, in creation order, with durations, reasons and the UIDs of the
// enclosing render and initialisation scopes. An end or next event without an open scope is a
// broken invariant.
TProfileTimingRecords BuildProfileTimingRecords(const std::vector<TProfileTimingEvent>& events);
// Fills the missing level, dashboard item and dashboard UIDs from the application. Records that
// contradict the application (an overlay without level, a level without view or dashboard item,
// a vanished dashboard item) are broken invariants.
void CompleteProfileTimingRecords(const TProfileTimingRecords& records, const IProfiledApplication& app);
// Every property key of the records once, in byte order (upper case before lower case, a prefix first).
std::vector<std::string> CollectProfilePropertyNames(const TProfileTimingRecords& records);
// The CSV text of the records: a header line with the sorted union of the property keys, then
// one line per record, every cell in single quotes.
void WriteProfileTimingRecords(const TProfileTimingRecords& records, TStream& stream);

// Builds, completes and writes the recorded events into ProfileFileName in "profiledata/" of the
// server data folder, creating it. Leaves the event list alone. Throws FileError when the file
// cannot be written.
void AggregateProfileTimings(const TProfilerSession& session, const IProfiledApplication* app);
// The URL-encoded super-administrator identity and "_profile.csv".
std::string ProfileFileName(const TProfilerSession& session);
// The link that opens the profiler application on the session's profile.
std::string ProfilerUrl(const TProfilerSession& session);

}  // namespace DudizezAzevoz
