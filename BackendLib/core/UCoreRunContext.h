#pragma once

#include "core/UCore.h"
#include "tables/UVisualizationDataSet.h"

#include <string>

namespace DudizezAzevoz {

// What a load records of the process in its run information; a load outside a core records nothing.
class TCoreRunContext : public IDataRunContext {
 public:
  explicit TCoreRunContext(const TCore* core) : FCore(core) {}
  std::string MailReportId() const override { return {}; }
  std::string OrganizationCode() const override { return FCore ? FCore->OrganizationCode() : std::string(); }
  std::string OrganizationName() const override { return FCore ? FCore->UserSession.OrganizationName : std::string(); }
  std::string DataRunId() const override { return FCore ? FCore->RunId : std::string(); }
  const ITelemetryContext* TelemetryContext() const override { return FCore; }

 private:
  const TCore* FCore;
};

}  // namespace DudizezAzevoz
