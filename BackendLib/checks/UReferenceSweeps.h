#pragma once

#include "model/UApplicationIssue.h"

#include <optional>
#include <string>

namespace DudizezAzevoz {

class IModelReader;
class IModelSettings;

// The data-independent sweeps over everything the application serialises; neither compiles an
// expression or reads data. A cancel request throws QueryCanceledException between reported uses.
// Every reference to an attribute, table, dashboard, dashboard item or colour that names nothing, a
// lost attribute, or an attribute of another table.
void ScanForBrokenReferences(IModelReader& reader, IModelSettings& settings, const TApplicationIssueCallback& report);
// Every expression stored while it had errors, every use of a removed or deprecated function, and
// the usage patterns CheckExpressionSimple finds.
void ScanAllExpressionsSimple(IModelReader& application, const TApplicationIssueCallback& report);

// The message about a doubtful use in the expression text: categoryscope before any categorycache,
// or a literal '<All>'. None for any other text.
std::optional<std::string> CheckExpressionSimple(const std::string& text);

}  // namespace DudizezAzevoz
