#pragma once

#include "json/UJSONBuilder.h"
#include "model/UApplicationIssue.h"

#include <string>

namespace DudizezAzevoz {

class IModelReader;
class TTableItemControl;
class TUsedExpressionManager;

// One issue to the callback; AlternateRef stays empty.
void ReportIssue(const TApplicationIssueCallback& report, const TJSONObject& ref, const std::string& path,
                 const std::string& message, TApplicationIssueType type);
// Throws QueryCanceledException when a cancel of the running request was asked for.
void ThrowIfScanCanceled();

// Where a control's issues point: {"itemid", "itemtype": "attribute"} and "table.listname".
TJSONObject ControlIssueRef(const TTableItemControl& control);
std::string ControlIssuePath(const TTableItemControl& control);

// The checks of one control that the table walk runs: the kinds that do not belong in a table and a
// button without action (first part), then the control's expressions and what its kind asks of its
// input attribute and settings (second part).
void CheckControlPlacement(TTableItemControl& control, const TJSONObject& itemRef, const std::string& itemPath,
                           const TApplicationIssueCallback& report);
void CheckControlSettings(IModelReader& application, TTableItemControl& control, const TJSONObject& itemRef,
                          const std::string& itemPath, const TApplicationIssueCallback& report,
                          TUsedExpressionManager& manager);

// Resets the control on its own after every control was reset: a linked filter whose default differs
// from the filters linked to it changes its selection again. The control keeps the new selection.
void CheckLinkedFilterDefault(const TApplicationIssueCallback& report, TTableItemControl& control,
                              const TJSONObject& itemRef, const std::string& itemPath);

}  // namespace DudizezAzevoz
