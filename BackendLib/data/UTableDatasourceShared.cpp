// The shared-data members of the data-source tables: the organisation codes of a union, the
// folders of the organisations' parts, and the two ways of loading their union.

#include "data/UTableDatasource.h"

#include "UAssert.h"
#include "core/UCore.h"
#include "core/UCoreRunContext.h"
#include "data/UOrganizationUnion.h"
#include "datasources/UDatasourceFile.h"
#include "lu/assert_not_null.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "tables/UMultiDataSet.h"
#include "tables/UVisualizationDataSet.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"

#include <memory>

namespace DudizezAzevoz {

namespace {

TCore& CoreOf(const TTable& table) {
  IModelSession* application = table.ModelSession();
  LU_ASSERT(application != nullptr && application->Core() != nullptr);
  return *application->Core();
}

}  // namespace

bool TTableDatasourceCommon::UsesSharedData() {
  // A table outside an application, or of one without a core, is in no environment.
  const IModelSession* applicationSession = ModelSession();
  if (applicationSession == nullptr || applicationSession->Core() == nullptr) return false;
  const TCore& core = *applicationSession->Core();
  return !FLiveData && core.DataPathMode != dpmLoadAndMergeDataAndCreateCache &&
         (!OrganizationUnionExpr.Text().empty() || !ShareId.empty()) && core.ConfigurationMode() == cmEnvironment;
}

std::vector<std::string> TTableDatasourceCommon::OrganizationUnionCodes() {
  std::vector<std::string> codes;
  if (OrganizationUnionExpr.IsEmpty()) return codes;
  TMultiDataSet* dataSet = lu::assert_not_null(MultiDataSet);
  const std::vector<TTable*> tables{dataSet->GetGlobalTable()};
  TKiv kiv(OrganizationUnionExpr, TDashboardItemOrSettings(), &StandardFormatSettings, dataSet, &tables, nullptr,
           TExprOptions(), DefaultLoadSave());
  if (kiv.Errors.empty()) kiv.DetermineTypes(nullptr);
  if (!kiv.Errors.empty()) throw lu::exception("Error parsing OrganizationUnion for: " + FName);

  // The table depends on whatever the expression reads; outside an initialisation nobody collects.
  const TDependencyCallback callback = Initializing() ? RegisterDependencyCallback() : NoDependencyTracking;
  TKivEvalFWFlags flags{ffLoopReset};
  for (;;) {
    kiv.EvaluateForRecord(0, false, &callback, flags);
    flags = {};
    switch (kiv.FResultContent) {
      case rcScalar:
        throw lu::exception("OrganizationUnion expression resulted in scalar while a list was expected.");
      case rcEmpty:
        return codes;
      case rcElement:
      case rcLast: {
        // An element that evaluated to the error value is no code either, although its text
        // ("Error") would pass for one.
        if (!kiv.Errors.empty() || !kiv.FEvalOut || kiv.FEvalOut->Code == KivCodeError) {
          throw lu::exception("Error evaluating OrganizationUnion for: " + FName);
        }
        const std::string code = kiv.FEvalOut->ToStandardText(StandardFormatSettings);
        if (code.empty()) throw lu::exception("Empto code from OrganizationUnion for: " + FName);
        // The codes become folder names of the shared data root: one that could lead outside it
        // (or match every organisation) is refused here, before any path is made of it.
        if (!IsValidOrganizationCode(code)) {
          throw lu::exception("Invalid organization code from OrganizationUnion for: " + FName + ": " + code);
        }
        codes.push_back(code);
        if (kiv.FResultContent == rcLast) return codes;
        break;
      }
      default:
        throw lu::exception("Error evaluating OrganizationUnion for: " + FName);
    }
  }
}

std::string TTableDatasourceCommon::SharedDataPath(const std::string& organizationCode) {
  const TCore& core = CoreOf(*this);
  LU_ASSERT_REPORT(core.ConfigurationMode() == cmEnvironment, "Core()->ConfigurationMode() == cmEnvironment", __LINE__,
                   "");
  const IModelSettings* applicationSettings = ModelSettings();
  TSharedDataLayout layout{core.DataRoot(ShareId), ShareId, core.Environment(),
                           applicationSettings != nullptr ? applicationSettings->GetApplicationCode() : std::string(),
                           FName};
  return SharedDataFolder(layout, organizationCode);
}

bool TTableDatasourceCommon::LoadDataFromSharedDataRootMerged() {
  const std::vector<std::string> codes = OrganizationUnionCodes();
  const bool environment = CoreOf(*this).ConfigurationMode() == cmEnvironment;
  std::vector<std::unique_ptr<TDatasourceNativeFile>> owned;
  std::vector<TDatasource*> sources;
  for (const std::string& code : codes) {
    auto source = std::make_unique<TDatasourceNativeFile>();
    source->SetFilename(environment ? SharedDataPath(code) + FName + ".lun" : code + "/LUNCache/" + FName + ".lun");
    sources.push_back(source.get());
    owned.push_back(std::move(source));
  }
  return LoadFromDatasources(sources, dsCacheDataDir, true);
}

void TTableDatasourceCommon::LoadDataFromSharedDataRootMergedScheduled(const std::vector<std::string>& codes) {
  TCore& core = CoreOf(*this);
  LU_ASSERT_REPORT(core.ConfigurationMode() == cmEnvironment, "Core()->ConfigurationMode() == cmEnvironment", __LINE__,
                   "");
  const TCoreRunContext run(&core);
  const IModelSettings* applicationSettings = ModelSettings();
  TOrganizationUnionLoad load;
  load.Scheduler = &core;
  load.Run = &run;
  load.Self = {core.RunId, core.OrganizationCode(), core.InstallId(), ShareId + "/" + FName};
  load.Layout = {core.DataRoot(ShareId), ShareId, core.Environment(),
                 applicationSettings != nullptr ? applicationSettings->GetApplicationCode() : std::string(), FName};
  load.AddOrganizationCodeAttr = AddOrganizationCodeAttr;
  load.Limits = OrganizationUnionWaitLimits();
  TOrganizationUnionData united = LoadOrganizationUnionScheduled(load, codes);
  SetDataSet(std::move(united.Data));
  SetDataTimestamp(united.QueryStopTime);
}

}  // namespace DudizezAzevoz
