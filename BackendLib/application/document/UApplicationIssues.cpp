// The application's issue list: merging what a scan reports, its order, its JSON and its request.

#include "StringConvert.h"
#include "SysUtils.h"
#include "UEnumTables.h"
#include "UTextHelpers.h"
#include "application/document/UApplication.h"
#include "checks/ULocaleChecks.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "service/UProgressIndicator.h"
#include "views/ULUSnapShot.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The 64-bit FNV-1a hash of the issue's finished JSON text; equal issues have equal texts.
struct TIssueHash {
  size_t operator()(const TApplicationIssue& issue) const {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : issue.ToJSON().GetJSON()) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
    return static_cast<size_t>(hash);
  }
};

// Severity first; deprecations among themselves by message, digits by value and letters without case.
// Every severity is looked up before anything moves, so that a bad type leaves the list as it was.
void SortIssues(std::vector<TApplicationIssue>& issues) {
  std::vector<int32_t> severities;
  severities.reserve(issues.size());
  for (const TApplicationIssue& issue : issues)
    severities.push_back(IssueSeverityOfIssueType.Lookup(issue.Type).ToInt());
  std::vector<size_t> order(issues.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (severities[a] != severities[b]) return severities[a] < severities[b];
    if (severities[a] != aisDeprecated) return false;
    return NaturalCompare(issues[a].Message, issues[b].Message, CompareText) < 0;
  });
  std::vector<TApplicationIssue> sorted;
  sorted.reserve(issues.size());
  for (const size_t i : order) sorted.push_back(std::move(issues[i]));
  issues = std::move(sorted);
}

// The locale check asks the application's module list through this.
[[maybe_unused]] const bool ModulesQueryInstalled = [] {
  ApplicationHasModules() = [](const IModelSettings& context) {
    const auto* application = dynamic_cast<const TApplication*>(&context);
    return application == nullptr || !application->Modules.Modules.empty();
  };
  return true;
}();

}  // namespace

void TApplication::ScanForApplicationIssues(THTMLwrite* writer, TIssueScanStages stages) {
  std::vector<TApplicationIssue> reported;
  std::exception_ptr canceled;
  try {
    IssueScanner(stages, *this, Core(), writer, [&](const TApplicationIssue& issue) { reported.push_back(issue); });
  } catch (const QueryCanceledException&) {
    // The scan itself catches a cancellation and keeps what it reported before; a scanner that lets
    // the cancellation out is merged the same way, and the cancellation passes on.
    canceled = std::current_exception();
  }
  std::unordered_set<TApplicationIssue, TIssueHash> listed(Issues.begin(), Issues.end());
  for (TApplicationIssue& issue : reported) {
    if (listed.insert(issue).second) Issues.push_back(std::move(issue));
  }
  SortIssues(Issues);
  if (canceled) std::rethrow_exception(canceled);
}

std::string TApplication::GetIssuesJSON() const {
  TJSONArray array;
  for (const TApplicationIssue& issue : GetIssues()) array.AddObject(issue.ToJSON());
  return array.GetJSON();
}

TJSONObject TApplication::HandleApplicationIssuesRequest(TJSONObject reply, const TRequestParameters& params,
                                                         TRequestUpdateSet& updates, THTMLwrite* writer) {
  updates.Include(ruAttributeList).Include(ruRerender);
  const std::string task = RequestParameter(params, "task");
  if (task == "stageScan") {
    const int32_t stage = StrToInt32(RequestParameter(params, "stage"));
    if (stage < 0 || stage >= TIssueScanStage::Count) throw lu::exception("Invalid scan stage");
    if (stage == 0) ClearIssues();
    try {
      ScanForApplicationIssues(writer, TIssueScanStages{TIssueScanStage::FromInt(stage)});
    } catch (const QueryCanceledException&) {
      // A cancelled stage ends there; the client goes on with what the list holds.
    }
    reply.Add("stageCount", TIssueScanStage::Count);
    return reply;
  }
  if (task == "QuickScan") {
    ClearIssues();
    ScanForApplicationIssues(writer, TIssueScanStages{issDataIndependent});
    return reply;
  }
  throw lu::exception("Unknown applicationissues task: " + task);
}

}  // namespace DudizezAzevoz
