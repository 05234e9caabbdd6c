/*
 * Runs the data server's profile command for one application. ProfileProject first refreshes the
 * organisation's cache unless told to use the present one, then opens the application again from
 * data and cache, and hands it to the scheduled profile or to the project profile. Run id, names,
 * step and clock marks are kept in one static state that is reset at the start of a run. Timings
 * are on only while the application is prepared and opened; the profilers start them again
 * themselves.
 */
#include "dataserver/UProfileRun.h"

#include "StringConvert.h"
#include "application/document/UApplication.h"
#include "application/document/UProfileDashboards.h"
#include "core/UCore.h"
#include "dataserver/UCacheGeneration.h"
#include "dataserver/UDataServer.h"
#include "dataserver/UDataServerOpenApplication.h"
#include "dataserver/UProjectProfile.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "service/UProfileTimingsAggregator.h"
#include "service/UTimings.h"
#include "uid/UUID.h"

#include <chrono>
#include <memory>

namespace DudizezAzevoz {
namespace {

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TProfilerSession ProfilerSessionOf(const TCore& core) {
  TProfilerSession session;
  session.ServerDataPath = core.ServerDataPath();
  session.SuperAdminIdentity = core.SessionSuperAdminUserId();
  session.LocalUserId = core.UserId();
  session.OrganizationCode = core.OrganizationCode();
  session.DefaultOrganizationCode = core.ServerSettings.DefaultOrganizationCode;
  session.BaseUrlOverride = core.BaseUrlOverride();
  return session;
}

TProfileRunState& ProfileRunState() {
  static TProfileRunState state;
  return state;
}

void TDataServer::ProfileProject(const std::string& profilePath, lu::NamedCommandlineParams& params) {
  const TConsoleTimingScope scope("ProfileProject");
  TProfileRunState& state = ProfileRunState();
  // The state is static, so the values of an earlier run in the same process have to be wiped
  // first.
  state = TProfileRunState();
  state.StartNanoseconds = SteadyNanoseconds();
  state.ProfilePath = profilePath;
  state.RunId = TUID::CreateUnique().ToString();
  // The application parameter is only looked up, as opening the application needs it later; the
  // run name is taken out.
  state.Module = params.FindParam({"app", "p", "project"});
  state.RunName = params.TakeParam({"runname"});
  state.Step = "Open project";
  Timings().Start();
  // A run that fails part way leaves the process's timings on otherwise, and every later request of
  // a long-lived server would carry them.
  const auto stopTimings = lu::on_leave([this] {
    if (Timings().Running()) Timings().Stop(ProfilerSessionOf(Core), nullptr, false);
  });

  bool useCache = false;
  // An absent or empty parameter leaves useCache false, so by default the cache is generated anew.
  if (const std::string text = params.TakeParam({"usecache"}); !text.empty()) useCache = StrToBool(text);
  if (!useCache) {
    const TConsoleTimingScope generate("Generate cache");
    auto application = std::make_unique<TApplication>(&Core);
    // Taking parameters from a copy keeps "userid" for the second opening and "profiler" for the
    // choice further down.
    lu::NamedCommandlineParams copy = CopyOfParameters(params);
    // The cache is the organisation's, whoever the profile is run for.
    copy.TakeParam({"userid"});
    copy.TakeParam({"profiler"});
    OpenOrganizationApplication(*application, Core, copy, ldForceDataRefresh, 0);
    // The application is handed over here, which is why a second one is created below.
    SaveCache(Core, std::move(application));
  }

  // Marks the start of the timed part: opening from the cache counts, generating the cache does
  // not.
  state.CacheDoneNanoseconds = SteadyNanoseconds();
  const TConsoleTimingScope timing("Timing dashboards");
  state.Step = "Open project again";
  auto application = std::make_unique<TApplication>(&Core);
  OpenOrganizationApplication(*application, Core, params, ldLoadDataAndCache, 0);
  // Ends the timing of the opening. The guard above then finds the timings stopped and does
  // nothing, unless they are started again.
  Timings().Stop(ProfilerSessionOf(Core), nullptr, false);
  state.Step.clear();

  // Exactly this spelling selects the scheduled profile.
  if (params.TakeParam({"profiler"}) == "scheduled") {
    ProfileAllDashboards(*application, ProfilerSessionOf(Core));
    return;
  }
  TProjectProfileRun run;
  run.Folder = state.ProfilePath;
  run.RunName = state.RunName;
  run.RunId = state.RunId;
  run.CommandStartNanoseconds = state.StartNanoseconds;
  run.TimedStartNanoseconds = state.CacheDoneNanoseconds;
  // The lines gathered in the timings' own list are passed on, and the run appends to the same
  // list.
  RunProjectProfile(*application, run, Timings().Lines);
}

}  // namespace DudizezAzevoz
