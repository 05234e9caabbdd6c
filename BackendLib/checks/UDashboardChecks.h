#pragma once

#include "json/UJSONBuilder.h"
#include "lu/enums.h"
#include "model/UApplicationIssue.h"
#include "model/UModelRoles.h"
#include "storage/document/UStreamLoadSave.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

class IModelReader;
class IModelSession;
class THTMLwrite;
class TDashboard;
class TDashboardItem;
class TRenderDashboardItem;
class TRenderView;
class TTable;
class TTableItem;
class TTableItemControl;
class TUsedExpressionManager;
class TViewLevel;
struct TDependencyCallback;
struct TTableItemRef;

// The dashboard walk of the data-dependent scan (ScanDashboards, declared with the stage's checks):
// selectors without a selection take their first attribute, then each dashboard becomes the active
// one and each of its items the active item, is rendered once and checked. The stage gives back what
// the walk changes.
void ScanDashboardItems(TDashboard& dashboard, const TModelRoles& application, const TApplicationIssueCallback& report,
                        TUsedExpressionManager& manager);
// The item's own expressions, those of its settings and those of its kind.
void CheckDashboardItemSettings(const TModelRoles& application, TDashboard& dashboard, TDashboardItem& item,
                                TRenderDashboardItem* render, const std::string& itemPath,
                                const TApplicationIssueCallback& report, TUsedExpressionManager& manager);

// The data types an item can stand for: a period filter those of its attribute, a selector those of
// every attribute it offers (one outside its table is "Object is nullptr"), any other item its own.
TAttributeDataTypeSet AttributeDataTypes(IModelReader& application, TTableItem& item);
// Whether one identifier token of the text, tokenized as an expression on the table (none: on no
// table), is in the set once in lower case; strings, comments and braced names are no identifiers.
bool ExpressionUsesIdentifier(const std::string& text, TTable* table, const std::vector<std::string>& lowerCaseIdentifiers);

// The checks of a view item: its render at 1000 by 1000, its size attribute, its default sort overlay,
// and each level in UID order. Other items are left alone.
void CheckViewItem(IModelReader& application, TDashboardItem& item, TRenderDashboardItem* render,
                   const TJSONObject& itemRef, const std::string& itemPath, const TApplicationIssueCallback& report,
                   TUsedExpressionManager* manager);
void CheckViewLevel(IModelReader& application, TViewLevel& level, TDashboardItem& item, const std::string& itemPath,
                    TRenderView& render, const TApplicationIssueCallback& report, TUsedExpressionManager* manager);

// The filters acting on the item must reach its table, and no two may stand for one control.
void CheckDashboardItemControls(IModelReader& reader, IModelSession& session, TDashboard& dashboard,
                                TDashboardItem& item, const std::string& itemPath,
                                const TApplicationIssueCallback& report);
void CheckFilterAttributeInJoinTable(TDashboard& dashboard, TDashboardItem& item, const std::string& itemPath,
                                     const std::vector<TTableItem*>& filters, const TApplicationIssueCallback& report);
void CheckBaseControlDuplicates(TDashboard& dashboard, TDashboardItem& item, const std::string& itemPath,
                                const std::vector<TTableItem*>& filters, const TApplicationIssueCallback& report);

// Repeated names under one parent in the end-user filter list that the writer gives for the active
// dashboard; groups are named "group " and their name. Without a writer only the cancel test.
void CheckUserFiltersList(const TJSONObject& dashboardRef, const std::string& dashboardPath, THTMLwrite* writer,
                          const TApplicationIssueCallback& report);

// A native chart's collected messages and the type of its X axis attribute.
void CheckNativeChartItem(IModelReader& application, TDashboardItem& item, TRenderDashboardItem* render,
                          const TJSONObject& itemRef, const std::string& itemPath,
                          const TApplicationIssueCallback& report);
// The X axis data types each chart kind can show, as a bit per data type.
TAttributeDataTypeSet AllowedXAxisDataTypes(int chartType);
void CheckAttributeTypeAllowed(IModelReader& application, TDashboardItem& item, const TTableItemRef& attribute,
                               TAttributeDataTypeSet allowed, const TJSONObject& itemRef, const std::string& itemPath,
                               const TApplicationIssueCallback& report);
// What the Ventrix integration needs of a process graph attribute.
void CheckVentrixAttribute(const TTableItemRef& attribute, const std::string& label, IModelReader& application,
                           const TJSONObject& itemRef, const std::string& itemPath,
                           const TApplicationIssueCallback& report);
// Whether the server settings hold an application token of the Ventrix service.
bool HasVentrixAppToken(IModelSession& application);

// The display name of one data type ("Date + Time", empty for the deprecated and unknown kinds).
std::string DataTypeDisplayName(TAttributeDataType type);

}  // namespace DudizezAzevoz
