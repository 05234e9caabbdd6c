#include "superadmin/USuperAdmin.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "dataserver/UInstalledBuilds.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "merge/UMergeConflict.h"
#include "model/UDependencyCallback.h"
#include "model/UExpressionString.h"
#include "superadmin/UDiskUsage.h"
#include "tables/UMultiDataSet.h"
#include "ukiv/UKiv.h"
#include "ukiv/functions/UKivFuncLists.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

// Larger payloads are refused: the benchmark measures transfers, not the server's memory.
constexpr int32_t MaxPayloadKilobytes = 102400;

constexpr const char* BenchmarkExpression = "sum(Linseries(1,40000000))";
constexpr int64_t BenchmarkSeriesLength = 40000000;

// The failure with what the log collected while it ran, so that the console shows both; a broken
// invariant too, since the log tells what led to it.
TWebResponse WithCollectedLog(const std::function<TWebResponse()>& task) {
  const auto withLog = [](const std::exception& e) {
    std::string message = std::string(e.what()) + "\n";
    const std::vector<std::string> messages = TakeCollectedLogMessages();
    for (size_t i = 0; i < messages.size(); ++i) message += (i == 0 ? "" : "\n") + messages[i];
    return lu::exception(message);
  };
  try {
    return task();
  } catch (const std::runtime_error& e) {
    throw withLog(e);
  }
}

std::string RawObject(const TStringMap& values) {
  TJSONObject object;
  for (const auto& [key, value] : values) object.Add(key, value);
  return object.GetJSON();
}

}  // namespace

TKeptDifference::TKeptDifference() = default;
TKeptDifference::TKeptDifference(TKeptDifference&&) noexcept = default;
TKeptDifference& TKeptDifference::operator=(TKeptDifference&&) noexcept = default;
TKeptDifference::~TKeptDifference() {
  Differences.reset();
  Application.reset();
}

TSuperAdmin::TSuperAdmin(TCore* core) : TSuperAdminBase(core) {}

TSuperAdmin::~TSuperAdmin() = default;

TWebResponse TSuperAdmin::HandleQuery(const TStringMap& params, TRequestUpdateSet* updates,
                                      IUploadedFileSource* uploads) {
  const std::string dataset = RequestParameter(params, "dataset");
  if (!dataset.empty() && !IsValidDatasetName(dataset)) throw lu::exception("Invalid dataset for handle query");
  updates->Include(ruLogMessages);
  // The web handler refuses everyone else first; the console still ends the request if one got by.
  LU_ASSERT_REPORT(FCore->UserIsSuperAdmin(), "Core->UserIsSuperAdmin()", __LINE__, "");
  // The request's file is handed out only while its request runs.
  FUploads = uploads;
  const lu::on_leave forget([this] { FUploads = nullptr; });
  const std::string task = RequestParameter(params, "task");
#define SUPERADMIN_TASK(name, member, parameters) \
  if (task == name) return WithCollectedLog([&] { return member(params, updates); });
#include "superadmin/USuperAdminTasks.def"
#undef SUPERADMIN_TASK
  const std::string subtype = RequestParameter(params, "subtype");
#define SUPERADMIN_PAGE(name, member) \
  if (subtype == name) return WithCollectedLog([&] { return member(params, updates); });
#include "superadmin/USuperAdminPages.def"
#undef SUPERADMIN_PAGE
  throw lu::exception("Unknown query subtype: " + subtype);
}

TWebResponse TSuperAdmin::PageBuilds(const TStringMap& params, TRequestUpdateSet*) {
  return HandleBuildsQuery(params, FCore, FUploads);
}

TWebResponse TSuperAdmin::TaskSetWorkspaceStoreValue(const TStringMap& params, TRequestUpdateSet*) {
  const std::string category = RequestParameter(params, "subtype");
  const std::string key = RequestParameter(params, "key");
  const std::string value = RequestParameter(params, "value");
  if (category.empty() || key.empty() || value.empty())
    throw lu::exception("Invalid parameters for setting workspace store values.");
  FCore->SetWorkspaceStorageValue(category, key, value, false);
  return TWebResponse(std::string());
}

TWebResponse TSuperAdmin::TaskGetWorkspaceStoreValue(const TStringMap& params, TRequestUpdateSet*) {
  const std::string category = RequestParameter(params, "subtype");
  const std::string key = RequestParameter(params, "key");
  if (category.empty() || key.empty()) throw lu::exception("Invalid parameters for getting workspace store values.");
  TJSONObject reply;
  reply.Add("value", FCore->GetWorkspaceStorageValue(category, key, false));
  return TWebResponse(std::move(reply));
}

TWebResponse TSuperAdmin::TaskGetServerUsage(const TStringMap&, TRequestUpdateSet*) {
  TJSONObject reply;
  reply.AddRaw("memory", RawObject(ServerMemoryUsage()));
  reply.AddRaw("cpu", RawObject(ServerCpuUsage()));
  reply.AddRaw("system", RawObject(ServerSystemInfo()));
  reply.AddRaw("disk", RawObject(ServerDiskUsage()));
  return TWebResponse(std::move(reply));
}

TWebResponse TSuperAdmin::TaskGetDiskDetails(const TStringMap&, TRequestUpdateSet*) {
  TJSONObject reply;
  for (const auto& [key, size] : DiskDetails(*FCore)) reply.Add(key, size);
  return TWebResponse(std::move(reply));
}

TWebResponse TSuperAdmin::TaskPayloadBenchmark(const TStringMap& params, TRequestUpdateSet*) {
  const std::string download = RequestParameter(params, "download");
  // The request itself was the upload being measured.
  if (download.empty()) return TWebResponse(std::string());
  const int32_t kilobytes = StrToInt32(download);
  if (kilobytes < 0 || kilobytes > MaxPayloadKilobytes) throw lu::exception("Invalid payload size: " + download);
  TJSONObject reply;
  reply.Add("payload", std::string(static_cast<size_t>(int64_t{kilobytes} * 1024), 'a'));
  return TWebResponse(std::move(reply));
}

TWebResponse TSuperAdmin::TaskExpressionBenchmark(const TStringMap&, TRequestUpdateSet*) {
  TMultiDataSet dataSet;
  std::vector<TTable*> tables = {dataSet.GetGlobalTable()};
  // The fixed benchmark series is longer than the limit that guards expressions users write; the
  // series is summed as it is handed out, so it is never held whole.
  const int64_t limit = LinSeriesElementLimit();
  SetLinSeriesElementLimit(std::max(limit, BenchmarkSeriesLength));
  const lu::on_leave restore([limit] { SetLinSeriesElementLimit(limit); });
  const auto start = std::chrono::steady_clock::now();
  const TExpressionStringSettings settings(eslBoth, ertAny, {}, genNoHTML);
  TKiv m(TExpressionString(settings, BenchmarkExpression), TDashboardItemOrSettings(), &StandardFormatSettings,
         &dataSet, &tables, nullptr, {}, DefaultLoadSave());
  if (m.Errors.empty()) m.EvaluateForRecord(-1, false, &NoDependencyTracking);
  // Evaluation errors are among the messages: a benchmark that did not run is no figure.
  LU_ASSERT_REPORT(m.Errors.empty() && m.GetMessages().empty(), "m.Errors.Text().empty()", __LINE__, "");
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  TJSONObject reply;
  reply.Add("time", static_cast<int64_t>(elapsed.count()));
  return TWebResponse(std::move(reply));
}

}  // namespace DudizezAzevoz
