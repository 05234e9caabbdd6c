#pragma once

// The checks of every table and table item of an application in the stage that reads loaded data
// without changing it: the tables' own expressions and settings, and per item its display settings,
// whether anything uses it, its share of error values, and its expressions checked or noted as seen.

#include "json/UJSONBuilder.h"
#include "model/UApplicationIssue.h"
#include "model/UModelRoles.h"
#include "uid/UUID.h"

#include <set>
#include <string>

namespace DudizezAzevoz {

class TAttributeAggregate;
class TTable;
class TTableItem;
class TUsedExpressionManager;
class TUsesList;

// Every table of the application, then every item of each.
void ScanTables(const TModelRoles& application, const TApplicationIssueCallback& report,
                TUsedExpressionManager& manager);
// Every item of the table that is not temporary; the issues of hidden items are dropped, their
// expressions are still checked and noted.
void ScanTableAttributes(TTable& table, const TModelRoles& application, const TUsesList& uses, bool anonymizationInUse,
                         const TApplicationIssueCallback& report, TUsedExpressionManager& manager);
// Every check of one item; the set holds the table's attributes usable as end-user filters.
void ScanTableItem(TTableItem& item, const std::set<TUID>& userFilterAttributes, const TModelRoles& application,
                   const TUsesList& uses, bool anonymizationInUse, const TApplicationIssueCallback& report,
                   TUsedExpressionManager& manager);
// The hint that end-user filters can be applied to an aggregate without calling the function for it.
void ScanAggregateExpression(TAttributeAggregate& aggregate, const TApplicationIssueCallback& report);

// "Attribute has N error values (P%)." for N of the records; the share never reads 100 unless all are.
std::string ErrorValuesMessage(int32_t errorValues, int32_t records);

}  // namespace DudizezAzevoz
