#pragma once

#include "UEnumerations.h"
#include "json/UJSONBuilder.h"
#include "model/UApplicationIssue.h"
#include "model/UModelRoles.h"
#include "tableitems/UTableItem.h"
#include "views/UTreeLevel.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {

class IModelReader;
class ScopedTableItem;
class TDashboardItemView;
class TExpressionString;
class TKiv;
class TKivMessageList;
class TMultiDataSet;
class TTable;
class TUsedExpressionManager;
class TView;
struct TDashboardItemOrSettings;
struct TDependencyCallback;
struct TFormatSettings;

// The format settings the checks compile and evaluate an application's expressions with: the
// application's own, the standard ones for a data set that belongs to no application.
const TFormatSettings& ApplicationFormatSettings(IModelReader& application);

// One issue per message, in the list's order: the prefix stands in front of each message text.
void ReportExpressionMessages(const TKivMessageList& messages, const TApplicationIssueCallback& report,
                              const TJSONObject& itemRef, const std::string& itemPath, const std::string& prefix);

// The check of one expression at a node (NullNode: without a tree). The expression is marked in the
// manager first, unless alreadyMarked or there is none; without check nothing else happens. It then
// reports either its errors (compiling, typing or evaluating, whichever comes first) or, without
// errors, all its other messages. Empty texts and texts stored while they had errors give nothing
// here. compiled, when given, is the compilation checked instead of a local one. A cancel request
// throws QueryCanceledException.
void CheckExpression(const TExpressionString& expression, TKiv* compiled, TTreeMapNodeConst node, TTable* table,
                     TMultiDataSet* dataSet, const TDashboardItemOrSettings& context, const TFormatSettings* formats,
                     const std::string& prefix, const std::string& itemPath, const TJSONObject& itemRef,
                     const TDependencyCallback& dependencies, const TApplicationIssueCallback& report,
                     TUsedExpressionManager* manager, bool check, bool alreadyMarked);

// The check of an expression of a table at one temporary node standing for record (-1: none); an empty
// table gives a level without nodes, where nothing is evaluated. With an expected type other than
// adtUnknown the result must also fit it, else "Incompatible types in \"Default value\" expression.".
void CheckExpressionOnTable(IModelReader& application, const TExpressionString& expression, TTable* table,
                            const TDashboardItemOrSettings& context, int32_t record, const std::string& prefix,
                            const std::string& itemPath, const TJSONObject& itemRef,
                            const TApplicationIssueCallback& report, TUsedExpressionManager* manager,
                            bool alreadyMarked, TAttributeDataType expectedType);

// The check of an expression evaluated on a level of a view, at the first node of that level of the
// tree of a copy of the view rendered small. The expression is always marked; without check or view
// nothing else happens. The level index must name a level of that tree (assertion).
void CheckExpressionOnTree(const TModelRoles& application, const TExpressionString& expression, TView* view,
                           int32_t levelIndex, const TDashboardItemOrSettings& context, const std::string& prefix,
                           const std::string& itemPath, const TJSONObject& itemRef, bool check,
                           const TApplicationIssueCallback& report, TUsedExpressionManager* manager,
                           bool alreadyMarked);

// A private temporary render object of the item view with a fresh UID, held in the item's table while
// the guard lives; the guard must go before the item.
std::unique_ptr<ScopedTableItem> CreateTemporaryRenderView(const std::string& name, TTmpAttributeUse use,
                                                           const TDependencyCallback& callback,
                                                           TDashboardItemView& item, const TModelRoles& application);

// A private temporary aggregate of the table with a fresh UID, held in the table while the guard lives.
std::unique_ptr<ScopedTableItem> CreateTemporaryAggregate(TTable& table, const std::string& name, TTmpAttributeUse use,
                                                          const TDependencyCallback& callback);

}  // namespace DudizezAzevoz
