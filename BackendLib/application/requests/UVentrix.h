#pragma once

// The idea-collection service (Ventrix): its four REST calls, the idea document measured from the
// records a process graph shows, and the "handleVentrixTasks" request.

#include "json/UJSONBuilder.h"
#include "service/UHttpQuery.h"
#include "service/URequestUpdate.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class ICredentialStore;
class TApplication;
class TDashboardItemProcessGraph;
class TRenderDashboardItem;
class TServerSettings;
class TTableItem;

// Every call waits at most this long; a longer call fails as any failed request.
inline constexpr int64_t VentrixTimeoutMs = 30000;
inline constexpr const char* VentrixLookupError =
    "Ventrix tenant token or URL is invalid. Make sure your Ventrix tenant token is correct and that it did not "
    "expire.";

// --- The service client ---
// The JSON text of every category of the tenant, in the reply's order.
std::vector<std::string> VxCategoryVectorJson(const std::string& baseUrl, const TOpenApiAuthentication& auth);
// The e-mail address of the token's user; empty for a token bound to no user.
std::string ActiveTokenEmail(const std::string& baseUrl, const TOpenApiAuthentication& auth);
// The service's reply body; a failed request throws THttpQueryException with the service's body.
std::string PostDudizezAzevozIdea(const std::string& baseUrl, const TOpenApiAuthentication& auth,
                                  const std::string& idea);
// The Base64 content of a PNG data URL: the text split at commas (runs of commas as one, a leading
// comma giving an empty first part) must give exactly two parts; otherwise an assertion failure
// "Base64 encoded screenshot failed".
std::string ScreenshotContent(const std::string& screenshot);
// Attaches the picture to the idea; a failed upload is only logged.
void UploadScreenshot(const std::string& baseUrl, const std::string& screenshot, const std::string& processId,
                      const TOpenApiAuthentication& auth, const std::string& submitter);
// The app token with a credential reference resolved through the store; empty when not configured.
std::string VentrixAppTokenOf(const TServerSettings& settings, ICredentialStore& store);
// The token's text before the first "/", or the whole token.
std::string VentrixTenantId(const std::string& token);

// --- Measures and the idea document ---
using TUserCount = std::pair<std::string, int32_t>;

std::map<std::string, int32_t> CountUsersOfActivity(const std::string& activityValue,
                                                    const std::vector<int32_t>& records, TTableItem& activity,
                                                    TTableItem& user);
double ActivityAverage(const std::string& activityValue, const std::vector<int32_t>& records, TTableItem& value,
                       TTableItem& activity);
double ActivitySum(const std::string& activityValue, const std::vector<int32_t>& records, TTableItem& value,
                   TTableItem& activity);
// Each entry formatted, followed by the separator; the last separator dropped.
std::string JoinWithSeparator(const std::vector<TUserCount>& entries,
                              const std::function<std::string(const TUserCount&)>& formatter,
                              const std::string& separator);
// "PersonB (66.67%), PersonA (33.33%)": shares of the entries' own total.
std::string TopUsersText(const std::vector<TUserCount>& entries);
// [{"name": ..., "percentage": "66.67%"}, ...]
TJSONArray TopUsersJson(const std::vector<TUserCount>& entries);
// The users by count, largest first (equal counts in ascending order of their texts), at most five.
std::vector<TUserCount> RankUsers(const std::map<std::string, int32_t>& users);
// 365 / (upper - lower) days, snapped to 1 for a yearly period within [0.98, 1). A period of no
// length is refused with "The selected period has no length.": its factor would be infinite and the
// idea would carry no number the service can read.
double PeriodFactor(double upper, double lower, bool yearly);

// The measured figures of an idea.
struct TIdeaFigures {
  double Volumes = 0;
  double HandlingMinutes = 0;
  double Fte = 0;
  // Absent without costs, and when the full-time share is 0.
  std::optional<double> FullCost;
};
// w matching records, G the average handling time in days, J the period factor, I the total cost,
// K the number of users.
TIdeaFigures IdeaFigures(int64_t records, double handlingDays, double periodFactor, double totalCost, int64_t users);

// The texts of the idea that do not come from the records.
struct TIdeaInput {
  std::string ActivityValue;
  std::string Submitter;
  std::string IdeaName;
  std::string Description;
  std::string BusinessArea;
  std::string DecisionComplexity;
  std::string DigitalInputPercentage;
  std::string StructuredInputPercentage;
  bool SendUsers = false;
  std::string DashboardLink;
};

// The idea document of the activity over the records the renderer shows.
TJSONObject BuildIdeaJson(TRenderDashboardItem& renderer, TApplication& application,
                          TDashboardItemProcessGraph& item, const TIdeaInput& input);

// --- The request ---
// The activity the dashboard's filter controls select, or empty.
std::string SelectedActivityValue(TDashboardItemProcessGraph& item, TTableItem& activity);
// The "handleVentrixTasks" request; its reply's JSON text. "Unknown ventrix task" is thrown.
std::string HandleVentrixTasks(const std::map<std::string, std::string>& params, TApplication& application);

}  // namespace DudizezAzevoz
