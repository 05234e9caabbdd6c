#pragma once

#include "model/UApplicationIssue.h"

namespace DudizezAzevoz {

class IModelReader;

// The initialization errors of the tables and of their items. With all false only what is already
// initialized is looked at; with all true everything is initialized first. The item check also reports
// failed invariants of expression attributes ("Invariant failed.") and data-source attributes whose
// input column the loaded data lacks ("Input attribute not found."). A cancel request throws
// QueryCanceledException between tables, items and reported errors.
void ScanTableInitializationErrors(IModelReader& application, const TApplicationIssueCallback& report, bool all);
void ScanTableItemInitializationErrors(IModelReader& application, const TApplicationIssueCallback& report, bool all);

}  // namespace DudizezAzevoz
