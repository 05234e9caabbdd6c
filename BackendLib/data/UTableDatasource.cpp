#include "data/UTableDatasource.h"

#include "SysUtils.h"
#include "application/UApplication.h"
#include "core/UCore.h"
#include "datasources/UDatasource.h"
#include "lu/exception.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UVisualizationDataSet.h"

#include <span>

namespace DudizezAzevoz {

TTableDatasourceCommon::TTableDatasourceCommon() = default;
TTableDatasourceCommon::~TTableDatasourceCommon() = default;

void TTableDatasourceCommon::SetDataSet(std::unique_ptr<TVisualizationDataSet> data) { FData = std::move(data); }

namespace {

class TCoreLoadContext : public IDataRunContext {
 public:
  explicit TCoreLoadContext(const TCore& core) : FCore(core) {}
  std::string MailReportId() const override { return {}; }
  std::string OrganizationCode() const override { return FCore.OrganizationCode(); }
  std::string OrganizationName() const override { return {}; }
  std::string DataRunId() const override { return FCore.RunId(); }

 private:
  const TCore& FCore;
};

}  // namespace

// Organisation unions in an environment only: the sources lie below the shared data root.
bool TTableDatasourceCommon::LoadFromDatasources(const std::vector<TDatasource*>& sources, TDSTableScope scope,
                                                 bool isForOrganizationUnion) {
  const TApplication* application = GetApplication();
  if (application == nullptr || application->Core() == nullptr || !isForOrganizationUnion || scope != dsCacheDataDir ||
      application->Core()->ConfigurationMode() != cmEnvironment) {
    throw lu::exception("internal error");
  }
  const TCore& core = *application->Core();
  const TCoreLoadContext run(core);
  const std::string root = core.SharedDataRoot(ShareId);
  bool success = true;
  std::vector<std::unique_ptr<TVisualizationDataSet>> parts;
  for (TDatasource* source : sources) {
    parts.push_back(std::make_unique<TVisualizationDataSet>());
    success = parts.back()->LoadData(run, root, *source, FName) && success;
    if (success && AddOrganizationCodeAttr) parts.back()->AddOrganizationCodeColumn();
  }
  if (parts.size() == 1) {
    SetDataSet(std::move(parts.front()));
  } else {
    std::vector<const TVisualizationDataSet*> sets;
    for (const auto& part : parts) sets.push_back(part.get());
    auto united = std::make_unique<TVisualizationDataSet>();
    united->Concatenate(std::span<const TVisualizationDataSet* const>(sets));
    SetDataSet(std::move(united));
  }
  if (!success) throw lu::exception("Data for table " + FName + " not found.");
  return success;
}

void TTableDatasourceCommon::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TTable::tofromXML(ToFrom, node);
  ToFrom.tofromBool(node, FLiveData, "LiveData", false);
  ToFrom.tofromDouble(node, QueryPriority, "QueryPriority", 0);
}

void TTableDatasourceOld::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TTableDatasourceCommon::tofromXML(ToFrom, node);
  ToFrom.tofromStringSetting(node, FFileName, "FileName", "");
}

void TTableDatasourceGeneric::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TTableDatasourceCommon::tofromXML(ToFrom, node);
  ToFrom.tofromStringSetting(node, FConnectionString, "ConnectionString", "");
}

bool BuildDriverConnectionString(const TTableDatasourceOld& old, std::string& connectionString) {
  if (old.FFileName.empty()) return false;
  connectionString = "Driver=Text;FileName=" + old.FFileName;
  return true;
}

}  // namespace DudizezAzevoz
