#pragma once

#include "model/UApplicationIssue.h"

namespace DudizezAzevoz {

class IModelContext;

// The data-independent sweeps over everything the application serialises.
// Every reference that names nothing, or the wrong kind of object.
void ScanForBrokenReferences(IModelContext& application, const TApplicationIssueCallback& report);
// Every expression's syntax and deprecations, without data.
void ScanAllExpressionsSimple(IModelContext& application, const TApplicationIssueCallback& report);

}  // namespace DudizezAzevoz
