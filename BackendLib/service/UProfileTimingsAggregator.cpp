/*
 * Replays the flat event list against a stack of open scopes to get a tree of timing records, then
 * writes that tree as CSV. The build derives durations and takes UIDs from enclosing scopes;
 * completion then looks up in the application what the scopes did not name, so it has to run
 * between build and write. Records own each other only through the result vector: parent and child
 * links are plain pointers, valid as long as that vector keeps its records.
 */
#include "service/UProfileTimingsAggregator.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UEnumTables.h"
#include "UFileStreams.h"
#include "UStreams.h"
#include "lu/assert_not_null.h"
#include "text/UStringRoutines.h"

#include <set>
#include <unordered_map>
#include <utility>

namespace DudizezAzevoz {
namespace {

std::unique_ptr<TProfileTimingRecord> NewRecord(const TProfileTimingEvent& event, size_t position) {
  auto record = std::make_unique<TProfileTimingRecord>();
  record->Event = event;
  record->TimingId = static_cast<uint32_t>(position);
  return record;
}

void Adopt(TProfileTimingRecord* parent, TProfileTimingRecord* child) {
  if (!parent) return;
  child->Parent = parent;
  parent->Children.push_back(child);
}

// Reason and UIDs from the scopes around the record, innermost first.
void CollectFromEnclosingScopes(TProfileTimingRecord& record) {
  // The walk starts at the record itself, so its own category and activity count too, and ends at
  // the root.
  for (const TProfileTimingRecord* scope = &record; scope; scope = scope->Parent) {
    const TProfileTimingEvent& event = scope->Event;
    switch (event.Category) {
      case ptcInitializeTable:
      case ptcInitializeTableItem:
        // The first UID is kept once set, while the last is overwritten at every match. With table
        // A around item B around the record, the walk meets B first: first becomes B, last ends as
        // A.
        if (record.FirstAttributeUID.empty()) record.FirstAttributeUID = event.UID;
        record.LastAttributeUID = event.UID;
        break;
      default:
        break;
    }
    std::string step = event.MainActivity;
    if (!event.SubActivity.empty()) step += "." + event.SubActivity;
    // Prepended because the walk goes outwards. A record "Query" inside "Render.Table" first gets
    // "Query->", then "Render.Table->Query->".
    record.Reason = step + "->" + record.Reason;
    switch (event.Category) {
      case ptcRenderDashboard:
        // Assigned at every match, so with nested scopes of one category the outermost UID wins.
        record.DashboardUID = event.UID;
        break;
      case ptcRenderDashboardItem:
        record.DashboardItemUID = event.UID;
        break;
      case ptcRenderLevel:
        record.LevelUID = event.UID;
        break;
      case ptcRenderOverlay:
        record.OverlayUID = event.UID;
        break;
      default:
        break;
    }
  }
}

// Durations pass through the same formatting as timestamps: half a day, 0.5, is written as a
// date-time text and not as a number.
std::string TimeCell(double days) { return QuotedStr(DateTimeToStr(days, StandardFormatSettings)); }

}  // namespace

// The stack holds the open scopes, innermost last. It can keep raw pointers while the result
// grows, because the vector moves only the owning pointers and not the records.
TProfileTimingRecords BuildProfileTimingRecords(const std::vector<TProfileTimingEvent>& events) {
  TProfileTimingRecords result;
  std::vector<TProfileTimingRecord*> stack;
  for (const TProfileTimingEvent& event : events) {
    switch (event.Type) {
      case pttStart: {
        // The size before the push is the new record's index, so TimingId equals its position in
        // the result.
        result.push_back(NewRecord(event, result.size()));
        Adopt(stack.empty() ? nullptr : stack.back(), result.back().get());
        stack.push_back(result.back().get());
        break;
      }
      case pttEnd: {
        LU_ASSERT(!stack.empty());
        stack.back()->InclusiveTime = event.Timestamp - stack.back()->Event.Timestamp;
        stack.pop_back();
        break;
      }
      case pttNext: {
        // Closes one step of the activity and opens the next with the same category, UID and properties.
        LU_ASSERT(!stack.empty());
        TProfileTimingRecord* top = stack.back();
        // The next event brings only a sub activity and a time; everything else has to be copied
        // from the step it closes.
        TProfileTimingEvent start = top->Event;
        start.SubActivity = event.SubActivity;
        start.Timestamp = event.Timestamp;
        result.push_back(NewRecord(start, result.size()));
        // The new step becomes a sibling of the old one, so its parent is the scope below the top.
        // With a single open scope there is none and the step is another root.
        Adopt(stack.size() >= 2 ? stack[stack.size() - 2] : nullptr, result.back().get());
        top->InclusiveTime = event.Timestamp - top->Event.Timestamp;
        // Replaced, not pushed: the depth stays the same, so the scope's single end event closes
        // its latest step.
        stack.back() = result.back().get();
        break;
      }
    }
  }
  // A second pass, since a parent's inclusive time is known only after its children have been
  // replayed. An inclusive time of 10 with children of 3 and 4 leaves a duration of 3.
  for (const auto& record : result) {
    double childTime = 0.0;
    for (const TProfileTimingRecord* child : record->Children) childTime += child->InclusiveTime;
    record->Duration = record->InclusiveTime - childTime;
    CollectFromEnclosingScopes(*record);
  }
  return result;
}

// The three lookups depend on their order: overlay gives level, level gives dashboard item, item
// gives dashboard. A record that knows only its overlay can thus be filled up to the dashboard in
// one pass. UIDs already found from the scopes are kept.
void CompleteProfileTimingRecords(const TProfileTimingRecords& records, const IProfiledApplication& app) {
  std::unordered_map<TUID, TProfiledLevel> levels;
  // Indexed once to avoid a search through all levels for each record; emplace keeps the first
  // entry if a UID occurs twice.
  for (TProfiledLevel& level : app.ProfiledLevels()) levels.emplace(level.UID, std::move(level));
  std::unordered_map<TUID, TProfiledOverlay> overlays;
  for (TProfiledOverlay& overlay : app.ProfiledOverlays()) overlays.emplace(overlay.UID, std::move(overlay));

  for (const auto& record : records) {
    if (!record->OverlayUID.empty() && record->LevelUID.empty()) {
      const auto overlay = overlays.find(record->OverlayUID);
      if (overlay != overlays.end()) {
        LU_ASSERT_MSG(overlay->second.LevelUID.has_value(), "Found overlay without level");
        record->LevelUID = *overlay->second.LevelUID;
      }
    }
    if (!record->LevelUID.empty() && record->DashboardItemUID.empty()) {
      const auto level = levels.find(record->LevelUID);
      if (level != levels.end()) {
        LU_ASSERT_MSG(level->second.HasView, "Found level without view");
        LU_ASSERT_MSG(level->second.DashboardItemUID.has_value(), "Found level without dashboard item");
        record->DashboardItemUID = *level->second.DashboardItemUID;
      } else {
        // A level that is gone must come from a table initialisation, which names the attributes.
        LU_ASSERT_REPORT(!record->FirstAttributeUID.empty() && !record->LastAttributeUID.empty(),
                         "!record->FirstAttribute.empty() && !record->LastAttribute.empty()", __LINE__, "");
      }
    }
    if (!record->DashboardItemUID.empty() && record->DashboardUID.empty()) {
      std::optional<TUID> dashboard;
      const bool found = app.FindDashboardOfItem(record->DashboardItemUID, dashboard);
      LU_ASSERT_MSG(found, "Dashboard item no longer exists. Was it deleted during the profile?");
      record->DashboardUID = *lu::assert_not_null(dashboard ? &*dashboard : nullptr);
    }
  }
}

std::vector<std::string> CollectProfilePropertyNames(const TProfileTimingRecords& records) {
  // Plain byte order: std::string compares its bytes as unsigned values.
  std::set<std::string> keys;
  for (const auto& record : records) {
    for (const auto& [key, value] : record->Event.Properties) keys.insert(key);
  }
  return {keys.begin(), keys.end()};
}

void WriteProfileTimingRecords(const TProfileTimingRecords& records, TStream& stream) {
  // The same sorted key list drives the header and every row, which keeps the property columns
  // aligned.
  const std::vector<std::string> keys = CollectProfilePropertyNames(records);
  std::string text =
      "Timestamp,Category,MainActivity,SubActivity,UID,InclusiveTime,Duration,TimingId,ParentTimingId,DashboardUID,"
      "DashboardItemUID,LevelUID,OverlayUID,FirstAttributeUID,LastAttributeUID,Reason,";
  for (auto key = keys.begin(); key != keys.end(); ++key) {
    if (key != keys.begin()) text += ',';
    text += QuotedStr(*key);
  }
  text += '\n';
  for (const auto& record : records) {
    const TProfileTimingEvent& event = record->Event;
    // The order of these cells must match the fixed column names in the header text above; nothing
    // checks it.
    const std::string cells[] = {
        TimeCell(event.Timestamp),
        QuotedStr(ProfileTimingCategoryNames.Lookup(event.Category)),
        QuotedStr(event.MainActivity),
        QuotedStr(event.SubActivity),
        QuotedStr(event.UID.ToString()),
        TimeCell(record->InclusiveTime),
        TimeCell(record->Duration),
        QuotedStr(std::to_string(record->TimingId)),
        QuotedStr(record->Parent ? std::to_string(record->Parent->TimingId) : std::string()),
        QuotedStr(record->DashboardUID.ToString()),
        QuotedStr(record->DashboardItemUID.ToString()),
        QuotedStr(record->LevelUID.ToString()),
        QuotedStr(record->OverlayUID.ToString()),
        QuotedStr(record->FirstAttributeUID.ToString()),
        QuotedStr(record->LastAttributeUID.ToString()),
        QuotedStr(record->Reason),
    };
    for (const std::string& cell : cells) text += cell + ",";
    for (auto key = keys.begin(); key != keys.end(); ++key) {
      if (key != keys.begin()) text += ',';
      const auto value = event.Properties.find(*key);
      // A record without this property gets a bare empty cell, whereas a property with empty text
      // is written as a pair of quotes.
      if (value != event.Properties.end()) text += QuotedStr(value->second);
    }
    text += '\n';
  }
  stream.WriteBuffer(text.data(), text.size());
}

void AggregateProfileTimings(const TProfilerSession& session, const IProfiledApplication* app) {
  LU_ASSERT(app);
  // Building and completing come before the file is created, so a check that fails there leaves an
  // earlier profile of the same name untouched.
  const TProfileTimingRecords records = BuildProfileTimingRecords(ProfileTimingEvents());
  CompleteProfileTimingRecords(records, *app);
  const std::string folder = IncludeTrailingPathDelimiter(session.ServerDataPath) + "profiledata/";
  // A folder that cannot be made shows as the file's open error.
  if (!DirectoryExists(folder)) ForceDirectories(folder);
  TFileStream file(folder + ProfileFileName(session), fmCreate);
  WriteProfileTimingRecords(records, file);
}

std::string ProfileFileName(const TProfilerSession& session) {
  // The name depends on the identity alone, so each new profile of that identity replaces the
  // previous one.
  return URLEncode(session.SuperAdminIdentity) + "_profile.csv";
}

std::string ProfilerUrl(const TProfilerSession& session) {
  std::string url = session.BaseUrlOverride + "?impersonate=" + URLEncode(session.LocalUserId) +
                    "&viewer=1&environment=VI-Vadedide&profiler-file=" + URLEncode(ProfileFileName(session)) +
                    "&module=VI-Vadedide";
  if (session.OrganizationCode != "_org" && session.OrganizationCode != session.DefaultOrganizationCode) {
    url += "&o=" + URLEncode(session.OrganizationCode);
  }
  return url;
}

}  // namespace DudizezAzevoz
