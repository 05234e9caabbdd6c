// The idea-collection service's client, the idea document and the request that sends an activity.

#include "application/requests/UVentrix.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "application/document/UApplication.h"
#include "controls/UFilterPeriod.h"
#include "controls/UFilterProcess.h"
#include "controls/UTableItemControl.h"
#include "core/UCore.h"
#include "core/UServerSettings.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "database/SqlParams.h"
#include "database/USQLiteDatabase.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"
#include "processmining/items/UMineProcess.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "processmining/items/UProcessGraphTasks.h"
#include "service/UCredentialStore.h"
#include "service/UVersionInfo.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>

namespace DudizezAzevoz {

namespace {

// Sent with every call to the service, the GET lookups included.
const THttpHeaders JsonHeaders{{"Content-Type", "application/json"}};

// Only the reply's body survives this helper. A failed request leaves as an exception, which
// Lookup turns into one fixed message and PostDudizezAzevozIdea lets through.
std::string Call(const std::string& url, THttpQueryMethod method, const std::string& body,
                 const TOpenApiAuthentication& auth) {
  return HttpQuery(url, THttpQueryOptions(), VentrixTimeoutMs, body, JsonHeaders, method, nullptr, auth).Body;
}

// A lookup whose failure of any kind is reported as the one message, its own text logged.
std::string Lookup(const std::string& url, const char* name, const TOpenApiAuthentication& auth) {
  try {
    return Call(url, hqmGet, "", auth);
  } catch (const std::exception& error) {
    // The original text goes to the log only. What is thrown on is a plain runtime_error, so
    // HandleVentrixTasks answers a failed lookup with SendError and this message, not with a
    // localizationKey from the service.
    Log(std::string("Error: ") + name + ": " + error.what());
    throw std::runtime_error(VentrixLookupError);
  }
}

// A missing member and a member with an empty text look the same to the caller, which lets nested
// replies be read step by step without a check at each level.
std::string Member(const TStringMap& map, const std::string& name) {
  const auto found = map.find(name);
  return found == map.end() ? std::string() : found->second;
}

std::string PercentageText(int32_t count, int64_t total) {
  // The factor 100.0 makes the division a floating-point one: 2 of 3 gives 66.67, where integers
  // would give 66. The total must not be 0; callers pass the sum over the same entries, and each
  // counted user has at least one record.
  const double share = static_cast<double>(count) * 100.0 / static_cast<double>(total);
  return FloatToStrSep(share, 0, 2, StandardFormatSettings.FDecimalSeparator, StandardFormatSettings.ThousandSeparator);
}

int64_t TotalOf(const std::vector<TUserCount>& entries) {
  int64_t total = 0;
  // Summed in 64 bits, so adding many 32-bit counts cannot overflow.
  for (const TUserCount& entry : entries) total += entry.second;
  return total;
}

bool Matches(const std::string& activityValue, TTableItem& activity, int32_t record) {
  // An empty activity value stands for all activities and accepts every record. Otherwise the
  // record's text must equal the value exactly.
  return activityValue.empty() || activity.ValueStringOfRecord(record) == activityValue;
}

TTableItem* Resolved(TTableItem* item) { return item == nullptr ? nullptr : item->ResolvedItem(); }

TTableItem* AttributeOf(TApplication& application, const TUID& uid) {
  // Null means either that no attribute is configured or that the UID resolves to nothing. The
  // caller decides what that means: activity, user and processing time are required, the cost is
  // optional. A found item is initialized here because callers read its values straight away.
  if (uid.empty()) return nullptr;
  TTableItem* item = Resolved(application.MultiDataSet().GetAttributeByUID(uid));
  if (item != nullptr) item->EnsureInitialized();
  return item;
}

// The dashboard's filter controls in their order, each resolved without a table: a control of the
// global or of a joined table counts too. A UID that names nothing is refused.
template <class TVisit>
bool ForEachDashboardControl(TDashboardItemProcessGraph& item, TVisit&& visit) {
  // The visitor returns true to stop the walk, and that true becomes the result; false means that
  // no control was accepted or that there is no dashboard. Without a table there is no data set to
  // search, so the first control reference throws.
  TDashboard* dashboard = item.GetDashboard();
  if (dashboard == nullptr) return false;
  TMultiDataSet* dataSet = item.GetTable() ? item.GetTable()->MultiDataSet : nullptr;
  for (const TControlRef& ref : dashboard->GetFilterUIDs(false, NoDependencyTracking, false)) {
    TTableItem* found = dataSet ? dataSet->GetAttributeByUID(ref.UID) : nullptr;
    if (found == nullptr) throw std::runtime_error("Object is nullptr");
    TTableItem* resolved = found->ResolvedItem();
    if (resolved != nullptr && visit(*resolved)) return true;
  }
  return false;
}

std::string ErrorsReply(const std::vector<std::string>& errors) {
  // Failures reach the client as an ordinary reply holding a list of texts under "errors", usually
  // SendError followed by the specific reason.
  TJSONObject reply;
  reply.Add("errors", errors);
  return reply.GetJSON();
}

const char* SendError = "There was an issue when sending to Ventrix.";

}  // namespace

// --- The service client ---

std::vector<std::string> VxCategoryVectorJson(const std::string& baseUrl, const TOpenApiAuthentication& auth) {
  const std::string body = Lookup(baseUrl + "/api/v1/openapi/hierarchy", "VxCategoryVectorJson", auth);
  // The reply is unpacked level by level: the map holds a nested object or array as its JSON text,
  // so "data" is parsed again and "categories" is then split into one text per category.
  const TStringMap data = ParseJSONToStringMap(Member(ParseJSONToStringMap(body), "data"));
  return ParseJSONStringArray(Member(data, "categories"));
}

std::string ActiveTokenEmail(const std::string& baseUrl, const TOpenApiAuthentication& auth) {
  const std::string body = Lookup(baseUrl + "/api/v1/openapi/authinfo", "ActiveTokenEmail", auth);
  const TStringMap data = ParseJSONToStringMap(Member(ParseJSONToStringMap(body), "data"));
  const std::string user = Member(data, "user");
  // A JSON null arrives as the text "null", so both a missing user and a null one mean a token
  // bound to no user. SendToVentrix refuses such a token.
  if (user.empty() || user == "null") return "";
  return Member(ParseJSONToStringMap(user), "user_email");
}

std::string PostDudizezAzevozIdea(const std::string& baseUrl, const TOpenApiAuthentication& auth,
                                  const std::string& idea) {
  // Goes through Call and not Lookup, so that a refusal keeps its THttpQueryException and
  // HandleVentrixTasks can read the service's own error key from the body.
  return Call(baseUrl + "/api/v1/openapi/dudizezazevoz-idea", hqmPost, idea, auth);
}

std::string ScreenshotContent(const std::string& screenshot) {
  std::vector<std::string> screenshotParts;
  size_t start = 0;
  // The condition includes start == size so that an empty text still yields one empty part.
  // "data:image/png;base64,AAAA" gives two parts, "a,,b" gives "a" and "b", and ",AAAA" gives ""
  // and "AAAA". "a," gives only "a" and fails the assertion below.
  while (start <= screenshot.size()) {
    const size_t comma = screenshot.find(',', start);
    const size_t end = comma == std::string::npos ? screenshot.size() : comma;
    if (end > start || screenshotParts.empty()) screenshotParts.push_back(screenshot.substr(start, end - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  LU_ASSERT_MSG(screenshotParts.size() == 2, "Base64 encoded screenshot failed");
  return screenshotParts[1];
}

void UploadScreenshot(const std::string& baseUrl, const std::string& screenshot, const std::string& processId,
                      const TOpenApiAuthentication& auth, const std::string& submitter) {
  // Split outside the try block, so a malformed picture is not swallowed as a failed upload.
  // SendToVentrix has already run the same split before posting the idea.
  const std::string content = ScreenshotContent(screenshot);
  TJSONObject file;
  file.Add("file_name", "screenshot.png").Add("mimetype", "image/png").Add("file_content", content);
  file.Add("file_encoding", "base64");
  TJSONObject media;
  media.Add("submitter", submitter).AddObject("file", file);
  // The idea exists at the service by now, so a failed upload must not turn the whole request into
  // an error that invites a second submission.
  try {
    Call(baseUrl + "/api/v1/openapi/automations/" + processId + "/media", hqmPost, media.GetJSON(), auth);
  } catch (const std::runtime_error& error) {
    Log(std::string("log: Screenshot was not uploaded succesfully") + error.what());
  }
}

std::string VentrixAppTokenOf(const TServerSettings& settings, ICredentialStore& store) {
  if (settings.VentrixAppToken.empty()) return "";
  rapidjson::Document document;
  // The setting is JSON text in one of two forms: a string that is the token itself, or an object
  // whose "credential" member names an entry in the credential store. Anything else gives an empty
  // token, which HandleVentrixTasks refuses as not configured.
  document.Parse(settings.VentrixAppToken.c_str(), settings.VentrixAppToken.size());
  if (document.HasParseError()) return "";
  if (document.IsString()) return std::string(document.GetString(), document.GetStringLength());
  // The order of the tests matters: HasMember may only be asked of an object, and the member may
  // only be read once it is known to exist.
  if (document.IsObject() && document.HasMember("credential") && document["credential"].IsString()) {
    // The "0" is just the label under which the reference is asked for; the answer is read back
    // under the same label.
    const TStringMap answer = store.GetCredentials({{"0", document["credential"].GetString()}});
    return Member(answer, "0");
  }
  return "";
}

std::string VentrixTenantId(const std::string& token) { return token.substr(0, token.find('/')); }

// --- Measures ---

std::map<std::string, int32_t> CountUsersOfActivity(const std::string& activityValue,
                                                    const std::vector<int32_t>& records, TTableItem& activity,
                                                    TTableItem& user) {
  // The map keeps the users in ascending order of their texts, which RankUsers relies on for equal
  // counts. Each matching record adds one to exactly one user, so the counts add up to the number
  // of matching records.
  std::map<std::string, int32_t> users;
  for (const int32_t record : records)
    if (Matches(activityValue, activity, record)) ++users[user.ValueStringOfRecord(record)];
  return users;
}

double ActivityAverage(const std::string& activityValue, const std::vector<int32_t>& records, TTableItem& value,
                       TTableItem& activity) {
  double sum = 0;
  int64_t count = 0;
  for (const int32_t record : records) {
    if (!Matches(activityValue, activity, record)) continue;
    sum += value.NumericValueOfRecord(record);
    ++count;
  }
  // Without a matching record this is 0 / 0, which is not a number. BuildIdeaJson calls it only
  // after CountUsersOfActivity has found a user with the same records and activity value, so at
  // least one record matches.
  return sum / static_cast<double>(count);
}

double ActivitySum(const std::string& activityValue, const std::vector<int32_t>& records, TTableItem& value,
                   TTableItem& activity) {
  // Unlike the average, the sum needs no matching record: it is then simply 0.
  double sum = 0;
  for (const int32_t record : records)
    if (Matches(activityValue, activity, record)) sum += value.NumericValueOfRecord(record);
  return sum;
}

std::string JoinWithSeparator(const std::vector<TUserCount>& entries,
                              const std::function<std::string(const TUserCount&)>& formatter,
                              const std::string& separator) {
  std::string text;
  for (const TUserCount& entry : entries) text += formatter(entry) + separator;
  // The check for an empty list is needed: subtracting the separator's length from a size of 0
  // would wrap around to a huge size.
  if (!entries.empty()) text.resize(text.size() - separator.size());
  return text;
}

std::string TopUsersText(const std::vector<TUserCount>& entries) {
  // The total covers only the entries passed in. BuildIdeaJson passes the ranking of at most five,
  // so with counts 50, 10, 10, 10, 10 and 10 the first user shows 55.56% (50 of 90), not 50%.
  const int64_t total = TotalOf(entries);
  return JoinWithSeparator(
      entries, [&](const TUserCount& entry) { return entry.first + " (" + PercentageText(entry.second, total) + "%)"; },
      ", ");
}

TJSONArray TopUsersJson(const std::vector<TUserCount>& entries) {
  // Same base as in TopUsersText, so the list and the description show equal shares for the same
  // ranking.
  const int64_t total = TotalOf(entries);
  TJSONArray persons;
  for (const TUserCount& entry : entries) {
    TJSONObject person;
    person.Add("name", entry.first).Add("percentage", PercentageText(entry.second, total) + "%");
    persons.AddObject(person);
  }
  return persons;
}

std::vector<TUserCount> RankUsers(const std::map<std::string, int32_t>& users) {
  std::vector<TUserCount> ranking(users.begin(), users.end());
  // The stable sort keeps the map's order among equal counts: A 2, B 5, C 2 becomes B, A, C. The
  // cut to five comes after it, so a tie at the fifth place goes to the text that sorts first.
  std::ranges::stable_sort(ranking, [](const TUserCount& a, const TUserCount& b) { return a.second > b.second; });
  if (ranking.size() > 5) ranking.resize(5);
  return ranking;
}

double PeriodFactor(double upper, double lower, bool yearly) {
  const double length = upper - lower;
  // Equal bounds fail the first test; an infinite bound or one that is not a number fails the
  // second.
  if (!(length != 0) || !std::isfinite(length)) throw std::runtime_error("The selected period has no length.");
  double factor = 365.0 / length;
  // A leap year has 366 days, and 365 / 366 = 0.997 would scale its figures down slightly; a
  // yearly period counts as exactly one year instead. Other periods keep their factor: 73 days
  // give 5.
  if (yearly && factor >= 0.98 && factor < 1) factor = 1;
  return factor;
}

TIdeaFigures IdeaFigures(int64_t records, double handlingDays, double periodFactor, double totalCost, int64_t users) {
  TIdeaFigures figures;
  const double w = static_cast<double>(records);
  const double k = static_cast<double>(users);
  // Handling time per year in hours, times 0.125 for a day of 8 hours, over 260 working days, per
  // user. With 1040 records of one hour (1/24 day), a factor of 2 and 4 users: 2080 hours are 260
  // days, so 1 in total and 0.25 per user. A total cost of 10000 then gives 2 * 10000 / 4 / 0.25 =
  // 20000. The number of users must not be 0.
  figures.Fte = w * handlingDays * periodFactor * 24 * 0.125 / 260 / k;
  // A share that rounds to nothing would make the cost infinite, which JSON cannot carry: no cost then.
  if (totalCost != 0 && figures.Fte != 0) figures.FullCost = periodFactor * totalCost / k / figures.Fte;
  figures.Volumes = w * periodFactor;
  figures.HandlingMinutes = handlingDays * 24 * 60;
  return figures;
}

// --- The idea document ---

TJSONObject BuildIdeaJson(TRenderDashboardItem& renderer, TApplication& application,
                          TDashboardItemProcessGraph& item, const TIdeaInput& input) {
  // All checks in this function throw before the document is returned, so SendToVentrix posts
  // nothing when one of them fails.
  TTableItem* activity = AttributeOf(application, item.Settings->EventLogSettings.Activity.UID);
  if (activity == nullptr) throw std::runtime_error("No activity attribute found");
  TTableItem* user = AttributeOf(application, item.User.UID);
  if (user == nullptr) throw std::runtime_error("No user attribute found");
  // Fetched once and shared, so that the user counts, the average time and the cost sum all
  // describe the same records.
  const std::vector<int32_t> records = renderer.FilteredRecordIndexes();
  const std::map<std::string, int32_t> users = CountUsersOfActivity(input.ActivityValue, records, *activity, *user);
  if (users.empty())
    throw std::runtime_error("It is not possible to send an activity to Ventrix when there are no users involved");
  // The sum of the counts is the number of matching records, taken over all users and not only the
  // ranked five.
  int64_t w = 0;
  for (const auto& [name, count] : users) w += count;
  const auto k = static_cast<int64_t>(users.size());
  const std::vector<TUserCount> ranking = RankUsers(users);
  const std::string topText = TopUsersText(ranking);
  // Without SendUsers the array is sent empty, and the ranking is left out of the description
  // below as well.
  const TJSONArray persons = input.SendUsers ? TopUsersJson(ranking) : TJSONArray();

  TTableItem* processing = AttributeOf(application, item.ProcessingTime.UID);
  if (processing == nullptr) throw std::runtime_error("No processing time attribute found");
  const double g = ActivityAverage(input.ActivityValue, records, *processing, *activity);
  if (g == 0.0)
    throw std::runtime_error("It is not possible to send an activity to Ventrix when the average handling time is 0.0");
  // The cost attribute is optional. A sum of 0 makes IdeaFigures leave the full cost out.
  TTableItem* cost = AttributeOf(application, item.EventCost.UID);
  const double i = cost ? ActivitySum(input.ActivityValue, records, *cost, *activity) : 0;

  // 0 stands for "no period filter found"; PeriodFactor cannot return it for a finite length. The
  // first period control on the dashboard decides, because the visitor stops there.
  double j = 0;
  ForEachDashboardControl(item, [&](TTableItem& control) {
    auto* period = dynamic_cast<TFilterPeriod*>(&control);
    if (period == nullptr) return false;
    const TSelectedRange range = period->GetSelectedRange(NoDependencyTracking);
    const bool yearly = period->CurrentState(NoDependencyTracking).granularity == pcgYear;
    j = PeriodFactor(range.Maximum, range.Minimum, yearly);
    return true;
  });
  if (j == 0) throw std::runtime_error("A period filter is required for an Ventrix submission. Please add a period filter.");
  const TIdeaFigures figures = IdeaFigures(w, g, j, i, k);

  TCore& core = *application.Core();
  // The session's user, by e-mail address or else by user id, is named in the description. The
  // owner and submitter fields below carry the address of the token's user, which can be a
  // different person.
  const std::string submitterName = core.UserSession.Email.empty() ? core.UserSession.UserId : core.UserSession.Email;
  // The number is parsed only for this check; the document carries the client's text as it came.
  if (StrToFloat(input.DigitalInputPercentage) < 1)
    throw std::runtime_error("Percentage of digital input cannot be smaller than 1");
  std::string description = input.Description + "\r\nSubmitted by: " + submitterName;
  if (input.SendUsers) description += "\r\nTop 5 users involved: " + topText;
  const int32_t category = StrToInt32(input.BusinessArea);

  TJSONObject idea;
  idea.Add("process_name", input.IdeaName).Add("process_description", description).Add("category_id", category);
  // These two texts must agree with the 260 and the 0.125 (one eighth) in IdeaFigures, or the
  // full-time share would rest on other working times than the service is told.
  idea.Add("employee_average_working_days", "260").Add("employee_working_hours", "8");
  if (figures.FullCost)
    idea.Add("employee_average_full_cost", *figures.FullCost);
  else
    idea.AddRaw("employee_average_full_cost", "null");
  idea.Add("frequency", "frequency-yearly");
  // The dot and the empty thousands separator are fixed here and do not follow
  // StandardFormatSettings.
  idea.Add("volumes", FloatToStrSep(figures.Volumes, 0, 15, ".", ""));
  idea.Add("average_handling_time", FloatToStrF(figures.HandlingMinutes, StandardFormatSettings, 0, 15));
  idea.Add("number_of_employees", k);
  idea.Add("decision_complexity", input.DecisionComplexity);
  idea.Add("digital_inputs_percent", input.DigitalInputPercentage);
  idea.Add("structured_input", input.StructuredInputPercentage);
  idea.Add("owner", input.Submitter).Add("submitter", input.Submitter);
  idea.Add("process_mining_dashboard_url", input.DashboardLink);
  idea.Add("source", "Process Mining: " + GetVersionText());
  idea.AddArray("persons_involved", persons);
  return idea;
}

// --- The request ---

std::string SelectedActivityValue(TDashboardItemProcessGraph& item, TTableItem& activity) {
  // Attributes are compared by address, so both sides must be resolved first; otherwise a
  // reference to the activity would not equal the activity itself.
  TTableItem* wanted = activity.ResolvedItem();
  std::string answer;
  ForEachDashboardControl(item, [&](TTableItem& resolved) {
    TTableItemControl* control = resolved.AsControl();
    if (control == nullptr) return false;
    // Process filters are handled before the general case because their activity is in the filter
    // state, in a field that depends on the filter type, and not in a selection of values.
    if (auto* process = dynamic_cast<TFilterProcess*>(control)) {
      TTableItem* attribute = Resolved(process->GetFilterAttribute(NoDependencyTracking));
      if (attribute == nullptr || attribute != wanted) return false;
      const TProcessFilterState state = process->CurrentState();
      switch (state.FilterType) {
        case pftGoesThroughAny:
        case pftGoesThroughAll:
          // Only the first of several activities is used. An empty list also ends the search, and
          // the empty answer then stands for all activities.
          answer = state.Activities.empty() ? std::string() : *state.Activities.begin();
          return true;
        case pftDirectlyFollowed:
        case pftIndirectlyFollowed:
          answer = state.Activity1;
          return true;
        case pftStartsWith:
        case pftEndsWith:
          answer = state.Activity2;
          return true;
        default:
          // A filter type that names no single activity is passed over, and the search goes on
          // with the next control.
          return false;
      }
    }
    TTableItem* filtered = Resolved(control->FindFilterAttribute());
    if (filtered == nullptr || filtered != wanted) return false;
    filtered->EnsureInitialized();
    int32_t index = 0;
    // The lowest selected index wins: with values 2 and 5 selected, the answer is the text of
    // value 2.
    for (int32_t v = 0; v < filtered->UniqueValueCount(); ++v) {
      if (control->IsValueIndexSelected(v)) {
        index = v;
        break;
      }
    }
    answer = filtered->ValueToDisplayString(index, filtered->DisplaySettings());
    return true;
  });
  return answer;
}

namespace {

std::string VentrixDetails(const TRequestParameters& params, TApplication& application, TDashboardItemProcessGraph& item,
                           TRenderDashboardItem& renderer, const std::string& baseUrl,
                           const TOpenApiAuthentication& auth) {
  TTableItem* activity = AttributeOf(application, item.Settings->EventLogSettings.Activity.UID);
  if (activity == nullptr) throw std::runtime_error("No activity attribute found");
  std::string activityValue = SelectedActivityValue(item, *activity);
  const std::string nodeId = RequestParameter(params, "nodeId");
  // A node chosen in the graph takes precedence over the dashboard's filters. Its index comes from
  // the client, so it is checked against the value count before use.
  if (!nodeId.empty()) {
    const int32_t index = StrToInt32(nodeId);
    if (index < 0 || index >= activity->UniqueValueCount()) throw std::runtime_error("activity value out of bounds");
    activityValue = activity->ValueToString(index, StandardFormatSettings);
  }
  const int32_t count = activity->UniqueValueCount();
  // One pass over the records marks the values that occur, and the loop below lists them. Each
  // value thus appears once and in index order: records with values 3, 1 and 3 give 1, 3. The max
  // keeps a negative count from becoming a huge size.
  std::vector<bool> marked(static_cast<size_t>(std::max(count, 0)), false);
  for (const int32_t record : renderer.FilteredRecordIndexes()) {
    const int32_t v = activity->ValueIndexOfRecord(record);
    // Records whose index lies outside the value range, such as a negative one, are skipped so as
    // not to write outside the vector.
    if (v >= 0 && v < count) marked[static_cast<size_t>(v)] = true;
  }
  TJSONArray activities;
  for (int32_t v = 0; v < count; ++v) {
    if (!marked[static_cast<size_t>(v)]) continue;
    const std::string text = activity->ValueToDisplayString(v, activity->DisplaySettings());
    TJSONObject entry;
    entry.Add("name", text).Add("value", text);
    activities.AddObject(entry);
  }
  TJSONArray areas;
  for (const std::string& category : VxCategoryVectorJson(baseUrl, auth)) {
    const TStringMap members = ParseJSONToStringMap(category);
    // Only categories of the first level are offered. The id listed here as "value" is what
    // BuildIdeaJson expects back as the business area, where it is parsed as an integer.
    if (StrToInt32(Member(members, "category_level_id")) != 1) continue;
    TJSONObject entry;
    entry.Add("name", Member(members, "category_name")).Add("value", Member(members, "category_id"));
    areas.AddObject(entry);
  }
  TJSONObject reply;
  reply.AddArray("activities", activities).AddArray("businessAreas", areas).Add("activityValue", activityValue);
  return reply.GetJSON();
}

std::string SendToVentrix(const TRequestParameters& params, TApplication& application, TDashboardItemProcessGraph& item,
                          TRenderDashboardItem& renderer, const std::string& baseUrl, const std::string& token,
                          const TOpenApiAuthentication& auth) {
  // The order matters: input checks and the token's user come first and change nothing, then the
  // favourite is created, the idea posted, the audit entry written, the favourite updated and the
  // picture uploaded last.
  TIdeaInput input;
  input.IdeaName = RequestParameter(params, "automationIdea");
  if (input.IdeaName.empty()) return ErrorsReply({SendError, "Automation idea cannot be empty"});
  input.Description = RequestParameter(params, "description");
  if (input.Description.empty()) return ErrorsReply({SendError, "Description cannot be empty"});
  input.ActivityValue = RequestParameter(params, "activityValue");
  const std::string screenshot = RequestParameter(params, "screenshot");
  // Client input, checked before the idea is posted: split only at the upload, after the post and the
  // favourite's update, a bad screenshot would reach an assertion and a retry would post the idea twice.
  try {
    ScreenshotContent(screenshot);
  } catch (const std::exception&) {
    return ErrorsReply({SendError, "Invalid screenshot."});
  }
  // This asks the service, so it comes after the local checks, but before the favourite is added:
  // a token without a user leaves no favourite behind.
  input.Submitter = ActiveTokenEmail(baseUrl, auth);
  if (input.Submitter.empty()) return ErrorsReply({SendError, "The Ventrix token is not a user-bound token"});

  TFavoritesList& favorites = application.Favorites;
  // The favourite stores the current state of the dashboard, and it must exist before the document
  // is built because its share link is part of the idea. Its id is needed again to store the
  // service's answer.
  const std::unique_ptr<TLUSnapShot> snapshot = favorites.CaptureCurrentState();
  const int32_t favoriteId = favorites.AddAutomationOpportunity(*snapshot);
  input.DashboardLink = favorites.GetShareLink(favoriteId);
  input.SendUsers = StrToBool(RequestParameter(params, "sendUsers"));
  input.BusinessArea = RequestParameter(params, "businessArea");
  input.DecisionComplexity = RequestParameter(params, "numberOfActivityCompletions");
  input.DigitalInputPercentage = RequestParameter(params, "digitalInputPercentage");
  input.StructuredInputPercentage = RequestParameter(params, "structuredDigitalInputPercentage");
  TJSONObject idea = BuildIdeaJson(renderer, application, item, input);
  // A refusal by the service throws here, so no audit entry is written and the favourite gets no
  // address or process id.
  const std::string body = PostDudizezAzevozIdea(baseUrl, auth, idea.GetJSON());

  TCore& core = *application.Core();
  TJSONObject audit;
  audit.Add("category", "Exports").Add("task", "Send to Ventrix").Add("dashboardItemId", item.UID().ToString());
  core.WriteAuditLogEntry(std::move(audit));

  const TStringMap data = ParseJSONToStringMap(Member(ParseJSONToStringMap(body), "data"));
  const std::string url = Member(data, "processURL");
  const std::string processId = Member(data, "process_id");
  TSQLiteTransaction& connection = core.AuthenticationDatabase.KeepOpen("UpdateAddSnapshotOrGroupToDatabase");
  SqlParams values;
  // The values fill the question marks by position, so they must be added in the statement's
  // order: address, process id, favourite id.
  values.AddAnonymous(url);
  values.AddAnonymous(processId);
  values.AddAnonymous(std::to_string(favoriteId));
  connection.Query("update favorites set vxUrl = ?, vxProcessId = ? where id = ?", values);

  // Needs the process id from the service's reply, so it cannot run before the post.
  UploadScreenshot(baseUrl, screenshot, processId, auth, input.Submitter);
  core.Telemetry.SendToVentrix(VentrixTenantId(token));

  TJSONObject reply;
  reply.Add("url", url).Add("automationName", Member(data, "process_slug"));
  return reply.GetJSON();
}

}  // namespace

std::string HandleVentrixTasks(const TRequestParameters& params, TApplication& application) {
  const std::string task = RequestParameter(params, "task");
  try {
    TCore& core = *application.Core();
    const std::string baseUrl = core.ServerSettings.VentrixUrl;
    const std::string token = VentrixAppTokenOf(core.ServerSettings, core.CredentialStore());
    // A missing setting, unreadable JSON and an unresolved credential all end here with the same
    // message.
    if (token.empty())
      throw std::runtime_error("Please fill in both the ventrix app token and tenant in the application settings");
    const TOpenApiAuthentication auth(token);
    const TUID uid = TUID::FromString(RequestParameter(params, "dashboardItem"));
    // A cast of a null pointer stays null, so an unknown item and an item of another kind are
    // refused alike.
    auto* item = dynamic_cast<TDashboardItemProcessGraph*>(application.FindDashboardItem(uid, 1));
    if (item == nullptr) throw std::runtime_error("Dashboard item not a process graph");
    THeuristicMiner* renderer = ProcessGraphRenderObject(*item);
    if (renderer == nullptr) throw std::runtime_error("Renderer not found.");
    if (task == "getVentrixDetails") return VentrixDetails(params, application, *item, *renderer, baseUrl, auth);
    if (task == "sendToVentrix") return SendToVentrix(params, application, *item, *renderer, baseUrl, token, auth);
  } catch (const THttpQueryException& refused) {
    // This handler must stand before the general one, which would otherwise answer with SendError.
    // The client gets only the key found in the service's body.
    const TStringMap data = ParseJSONToStringMap(Member(ParseJSONToStringMap(refused.Response.Body), "data"));
    return ErrorsReply({Member(data, "localizationKey")});
  } catch (const std::exception& error) {
    return ErrorsReply({SendError, error.what()});
  }
  // Reached only when the token, item and renderer were all found but neither task name matched.
  // It stands outside the try block, so it leaves as an exception and not as an "errors" reply.
  throw std::runtime_error("Unknown ventrix task");
}

}  // namespace DudizezAzevoz
