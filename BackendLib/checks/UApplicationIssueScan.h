#pragma once

#include "lu/enums.h"
#include "model/UApplicationIssue.h"

namespace DudizezAzevoz {

class IModelContext;
class TCore;
class THTMLwrite;

// The stages of an application scan, cheapest first; a scan runs them in this order whatever order
// it is given.
LU_ENUM(TIssueScanStage, issDataIndependent, issOpportunisticTableItemInitializationErrors, issImmutableDataDependent,
        issAllTableItemInitializationErrors, issMutableDataDependent)
using TIssueScanStages = enums::EnumSet<TIssueScanStageDef, TIssueScanStage::Count>;

// The entry of the staged application scan: every issue the stages find goes to the report callback
// at once; the scan keeps none. The writer may be null. Errors inside the stages become issues.
void ScanApplicationIssues(TIssueScanStages stages, IModelContext& application, TCore* core, THTMLwrite* writer,
                           const TApplicationIssueCallback& report);

// What runs a scan with the arguments of ScanApplicationIssues.
using TApplicationIssueScanner =
    std::function<void(TIssueScanStages, IModelContext&, TCore*, THTMLwrite*, const TApplicationIssueCallback&)>;

}  // namespace DudizezAzevoz
