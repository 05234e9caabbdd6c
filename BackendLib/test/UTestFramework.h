#pragma once
// The fixture every built-in test namespace derives from: a core set up for tests, one deterministic
// application, the checks that end a test on failure, the designer's tasks sent to the application's
// own handlers, builders of tables, attributes and map categories, expression checks that also try
// every function argument with NULL added, and a fixture with temporary user databases.

#include "SysUtils.h"
#include "UEnumerations.h"
#include "json/UJSONBuilder.h"
#include "model/UExpressionString.h"
#include "model/ULUColor.h"
#include "model/UUIDColor.h"
#include "service/URequestUpdate.h"
#include "storage/UGroupedList.h"
#include "tableitems/UTableItem.h"
#include "test/UTestMergeTableMap.h"
#include "uid/UUID.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <source_location>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TApplication;
class TAttribute;
class TOverlay;
class TRenderViewWeb;
class TTableItemControl;
class TViewLevel;
class TAttributeExpression;
class TAttributeGroup;
class TAttributeDatasource;
class TAttributeMap;
class TBXMLDocument;
class TCluster;
class TCore;
class TDashboard;
class TDashboardItem;
class TDashboardItemNativeChart;
class TDashboardItemProcessGraph;
class TDashboardItemView;
class TExcelReadSheet;
class TJSONObject;
class TKiv;
class TMultiDataSet;
class TNodeTree;
class TView;
class TEditTableMapBase;
class PathMapping;
class TFilterListBox;
class THTMLwrite;
class TIcon;
class TNodeTree;
class TSQLiteTransaction;
class TTable;
class TTableDatasourceGeneric;
class TTableEdit;
class TTableGlobal;
class TTableItemAction;
class TTableItemMetric;
class TTableItemSwitch;
class TTableJoin;
class TTablePersistent;
class TTempDir;
class TTree;
class TUndoRedo;
struct TDependencyCallback;
struct TFontSettings;

// Thrown by a check whose message starts with the text that the surrounding ExpectFailure expects,
// so that the expected failure ends the function under test at once.
struct ExpectedFailure : std::runtime_error {
  ExpectedFailure() : std::runtime_error("EXPECTEDFAIL") {}
};

// The entry of the list of messages that tests disregard which equals the text, if any.
std::optional<std::string> IsToleratedLogMessage(const std::string& text);

// The state and the services that every fixture shares. The runner reads FTestName.
struct TTesterBase {
  std::unique_ptr<TCore> FCore;
  std::unique_ptr<TApplication> FOwnedApplication;
  std::unique_ptr<THTMLwrite> FHTMLwrite;
  std::string FExpectedFailure;
  bool LastCheckFailed = false;
  TApplication* FApplication = nullptr;
  std::string FSubTestName;
  std::string FTestName;
  std::map<std::string, TUID> SourcePathIds;
  std::map<std::string, int32_t> TargetPathIndexes;
  std::map<int32_t, int32_t> SourceBranchPaths;
  std::map<int32_t, int32_t> TargetBranchPaths;
  std::string TableMapError;
  int32_t FCheckedAttributeCount = -1;

  // A data-server core in the legacy environment, its session a super administrator "lutest" in
  // designer mode, with the folder of that user's workspace store made.
  TTesterBase();
  // Such a core on the configuration root of the installation layout published now.
  static std::unique_ptr<TCore> NewTestCore();
  // Gives a core that set-up: the user "lutest", designer mode, the legacy environment.
  static void SetUpTestCore(TCore& core);
  TTesterBase(const TTesterBase&) = delete;
  TTesterBase& operator=(const TTesterBase&) = delete;
  virtual ~TTesterBase();
  virtual std::string SimulateJoinEdit(TEditTableMapBase* handle);
  virtual std::string SimulateViewTableSwitch(TEditTableMapBase* handle);
};

// A registered overlay kind name ("OverlayLabel", ...): a type of its own, so that it cannot change
// places with an overlay's name unnoticed.
struct TOverlayKind {
  explicit TOverlayKind(std::string name) : Name(std::move(name)) {}
  std::string Name;
};

// A level of a view made from a quick-start template: its name and its attributes (not owned), items
// of join tables among them.
struct TLevelSpec {
  std::string Name;
  std::vector<TTableItem*> Attributes;
};

// The fixture of the built-in tests. Qualified names are "<table>:<item>"; an application argument
// that is null means the current application FApplication.
class TTester : public TTesterBase {
 public:
  TFormatSettings FFormatSettings;
  TRequestUpdateSet FUpdates;
  const TDependencyCallback* FNoDependencies;

  TTester();
  ~TTester() override;

  // --- Application, names and the central check ---
  // Replaces the test application by a new deterministic one on the core (the fixture's when null).
  void NewApplication(TCore* core = nullptr);
  void StartTest(std::string name);
  void StartSubTest(std::string name);
  // Throws "FAIL: <test>: <sub-test>[: <message>] (<file>:<line>)" when the condition is false, the
  // place being the caller's; first lists the owned application's table tree again when its attribute
  // count changed since the last check.
  void Check(bool condition, const std::string& message = "",
             std::source_location where = std::source_location::current());
  void CheckFalse(bool condition, const std::string& message = "",
                  std::source_location where = std::source_location::current());
  // The function must fail: by a check whose message starts with expected, or by an exception whose
  // text contains it (any failure when expected is empty).
  void ExpectFailure(const std::string& expected, const std::function<void()>& function, const std::string& note = "",
                     std::source_location where = std::source_location::current());
  // The function must log a message that starts with kind and contains expected; those messages are
  // swallowed, the others stay collected.
  void ExpectLogMessage(const std::string& kind, const std::string& expected, const std::function<void()>& function,
                        std::source_location where = std::source_location::current());
  // The same for each text: every one must be logged.
  void ExpectLogMessages(const std::string& kind, const std::vector<std::string>& expected,
                         const std::function<void()>& function,
                         std::source_location where = std::source_location::current());

  // --- Equality and model checks ---
  // A failed comparison names both values after the message ("<message>: <left> != <right>").
  void CheckEqualText(const std::string& left, const std::string& right, const std::string& message,
                      std::source_location where = std::source_location::current());
  void CheckEqualNumber(int32_t left, int32_t right, const std::string& message,
                        std::source_location where = std::source_location::current());
  void CheckEqual(int64_t left, int64_t right, const std::string& message,
                  std::source_location where = std::source_location::current());
  // Doubles compare exactly. Both kinds only as themselves: a number converted to either would
  // pass a check that it should fail, or make the integer forms ambiguous.
  template <class V>
    requires std::same_as<V, bool> || std::same_as<V, double>
  void CheckEqual(V left, V right, const std::string& message,
                  std::source_location where = std::source_location::current()) {
    Check(left == right, ComparedText("Not equal mismatch. " + message, ComparedValue(left), ComparedValue(right)),
          where);
  }
  void CheckEqual(const TUID& left, const TUID& right, const std::string& message,
                  std::source_location where = std::source_location::current());
  void CheckEqual(int32_t left, int32_t right, std::source_location where = std::source_location::current());
  void CheckContainerEqual(const std::vector<std::string>& left, const std::vector<std::string>& right,
                           const std::string& message, std::source_location where = std::source_location::current());
  void CheckContainerEqual(const std::vector<std::string>& left, const std::vector<std::string>& right,
                           std::source_location where = std::source_location::current());
  void CheckContainerEqual(const std::vector<std::vector<std::string>>& left,
                           const std::vector<std::vector<std::string>>& right, const std::string& message,
                           std::source_location where = std::source_location::current());
  // Entry by entry in key order, each as "<key>: <count>".
  void CheckContainerEqual(const std::map<std::string, int32_t>& left, const std::map<std::string, int32_t>& right,
                           const std::string& message, std::source_location where = std::source_location::current());
  // The message of a failed comparison: the values after it, behind ": " unless it ends in a space.
  static std::string ComparedText(const std::string& message, const std::string& left, const std::string& right);
  // Values as a failed comparison names them: doubles in their shortest exact form.
  static std::string ComparedValue(bool value);
  static std::string ComparedValue(double value);
  void CheckAttributeValues(TTableItem* attribute, const std::vector<std::string>& expected);
  void CheckAttributeValues(const std::string& name, const std::vector<std::string>& expected);
  std::string ValueText(TTableItem* attribute, int32_t record);
  std::string ValueText(const std::string& name, int32_t record);
  std::string GetValueText(TTableItem* attribute, int32_t record) { return ValueText(attribute, record); }
  std::string GetValueText(const std::string& name, int32_t record) { return ValueText(name, record); }
  std::string ValueTextOfRecord(TTableItem* attribute, int32_t record) { return ValueText(attribute, record); }
  static std::string UsesDeletedAttributeText(const std::string& name);
  static std::string UsesGhostText(const std::string& name);
  static std::string UsesGhostMessage(const std::string& name) { return UsesGhostText(name); }
  static std::string IncompatibleTypesText(const std::string& first, const std::string& second);
  void CheckGhost(TApplication* application, const std::string& name);
  void CheckGhost(const std::string& name) { CheckGhost(nullptr, name); }
  void CheckExpression(TApplication* application, const std::string& name);
  void CheckExpression(const std::string& name) { CheckExpression(nullptr, name); }
  void CheckAttrUnion(const std::string& name, std::vector<std::string> expected);
  void CheckAttrJoin(const std::string& name, const std::string& expected);
  std::vector<std::string> TableTreeListing(TApplication* application, const TUID& parent);
  void CheckTableList(TApplication* application, const std::vector<std::string>& expected, bool ignoreOrder);
  void CheckOneApplicationIssue();
  void CheckApplicationIssues() { CheckOneApplicationIssue(); }

  // --- Name lookups and references ---
  TTableItem* FindAttr(TApplication* application, const std::string& name);
  TTableItem* FindAttr(const std::string& name) { return FindAttr(nullptr, name); }
  TTable* FindTable(TApplication* application, const std::string& name);
  TAttributeGroup* FindAttributeGroup(const std::string& name);
  TAttributeGroup* FindAttributeGroup(TTable* table, const std::string& groupName);
  // The object the designer sends for the attribute (by path name) or, failing that, the group.
  std::string AttributeOrGroupRef(const std::string& name) { return AttributeOrGroupRef(nullptr, name); }
  std::string AttributeOrGroupRef(TApplication* application, const std::string& name);
  std::string ItemReference(const std::string& name) { return AttributeOrGroupRef(name); }
  void CheckNotNull(const void* pointer, const std::string& message,
                    std::source_location where = std::source_location::current());
  // The expression converted to the internal notation against the tables of the application.
  std::string ToInternal(TApplication* application, const std::string& expression, const std::vector<TTable*>& tables);

  // --- The designer's tasks on item lists ---
  void DeleteAttribute(const std::string& name) { DeleteAttribute(nullptr, name); }
  void DeleteAttribute(TApplication* application, const std::string& name);
  void DeleteTableItem(TApplication* application, TTableItem* item);
  // An attribute or an attribute group, as AttributeOrGroupRef finds it.
  void DeleteItem(TApplication* application, const std::string& name);
  void DeleteAttributeGroup(TApplication* application, const std::string& name) { DeleteItem(application, name); }
  void DeleteTableGroup(TApplication* application, const std::string& name);
  void SetAvailability(TApplication* application, const std::string& name, AttributeAvailability availability);
  void SetAttributeAvailability(TApplication* application, const std::string& name,
                                AttributeAvailability availability) {
    SetAvailability(application, name, availability);
  }

  // --- Attribute builders and expressions (texts in the designer's notation) ---
  TAttributeExpression* AddExpressionAttribute(const std::string& tableName, const std::string& name,
                                               const std::string& expression);
  TAttributeExpression* AddExpressionAttribute(TTable* table, const std::string& name, const std::string& expression);
  TTableItemSwitch* AddSwitchAttribute(TTable* table, const std::string& name, const std::string& expression);
  TTableItem* AddLookupAttribute(TTable* table, TTable* sourceTable, const std::string& name,
                                 const std::string& expression);
  TTableItemMetric* AddMetricAttribute(TTable* table, const std::string& name, const std::string& expression);
  TTableItemMetric* AddMetric(TTable* table, const std::string& name, const std::string& expression) {
    return AddMetricAttribute(table, name, expression);
  }
  TTableItem* AddAggregateAttribute(TTable* table, const std::string& name, const std::string& expression);
  // The tree expression at level 0 of a new aggregate attribute.
  TTableItem* AddTreeAttribute(TTable* table, const std::string& name, const std::string& expression) {
    return AddAggregateAttribute(table, name, expression);
  }
  TAttributeDatasource* AddDataAttribute(TTable* table, const std::string& name, const std::vector<std::string>& values,
                                         TAttributeDataType dataType);
  // A datasource attribute reading the column of its name, for tables that bring their own data.
  TAttributeDatasource* AddDatasourceAttribute(TTable* table, const std::string& name, TAttributeDataType dataType);
  TFilterListBox* CreateListBoxFilter(TTableItem* attribute, const std::string& name);
  void DragBefore(TTableItem* item, TDashboard* dashboard, const TUID& targetNode);
  void SetExpression(TApplication* application, const std::string& name, const std::string& expression);
  void SetExpression(TAttributeExpression* attribute, const std::string& expression);
  std::string GetExpression(TApplication* application, const std::string& name);
  std::string GetExpression(const std::string& name) { return GetExpression(nullptr, name); }

  // --- Map categories ---
  TCluster* FindCluster(const std::string& mapName, const std::string& clusterName,
                        TApplication* application = nullptr);
  void AddMapCluster(const std::string& mapName, const std::string& clusterName);
  void AddRangeCluster(const std::string& mapName, const std::string& clusterName);
  void ClearMap(const std::string& mapName);
  void DeleteMapCluster(const std::string& mapName, const std::string& clusterName);
  void AddClusterStrings(const std::string& mapName, const std::string& clusterName, const std::string& value);
  void RemoveClusterString(const std::string& mapName, const std::string& clusterName, const std::string& value);
  void RenameCluster(const std::string& mapName, const std::string& clusterName, const std::string& newName);
  // "above" puts the moved category directly above the target, any other position directly below.
  void MoveCluster(const std::string& mapName, const std::string& moved, const std::string& target,
                   const std::string& position);
  void SetClusterColor(const std::string& mapName, const std::string& clusterName, int32_t v);
  void SetClusterIcon(const std::string& mapName, const std::string& clusterName, int32_t v);
  void CheckClusterColor(TApplication* application, const std::string& mapName, const std::string& clusterName,
                         int32_t v);
  void CheckClusterIcon(TApplication* application, const std::string& mapName, const std::string& clusterName,
                        int32_t v);
  void CheckMapValues(TApplication* application, const std::string& mapName, const std::vector<std::string>& expected);
  void SetRangeCluster(const std::string& mapName, const std::string& clusterName, int64_t minimum, int64_t maximum);
  void SetRangeCluster(const std::string& mapName, const std::string& clusterName, const std::string& minimum,
                       const std::string& maximum);
  void SetMapInput(const std::string& mapName, const std::string& inputName);
  void CheckMapInput(TApplication* application, const std::string& mapName, const std::string& inputName);

  void ClearMapClusters(const std::string& mapName) { ClearMap(mapName); }
  TCluster* FindMapCluster(const std::string& mapName, const std::string& clusterName,
                           TApplication* application = nullptr) {
    return FindCluster(mapName, clusterName, application);
  }
  void RemoveMapCluster(const std::string& mapName, const std::string& clusterName) {
    DeleteMapCluster(mapName, clusterName);
  }
  void RenameMapCluster(const std::string& mapName, const std::string& clusterName, const std::string& newName) {
    RenameCluster(mapName, clusterName, newName);
  }
  void MoveMapCluster(const std::string& mapName, const std::string& moved, const std::string& target,
                      const std::string& position) {
    MoveCluster(mapName, moved, target, position);
  }
  void SetRangeBounds(const std::string& mapName, const std::string& clusterName, int64_t minimum, int64_t maximum) {
    SetRangeCluster(mapName, clusterName, minimum, maximum);
  }
  void SetClusterRange(const std::string& mapName, const std::string& clusterName, int64_t minimum, int64_t maximum) {
    SetRangeCluster(mapName, clusterName, minimum, maximum);
  }
  void SetRangeBounds(const std::string& mapName, const std::string& clusterName, const std::string& minimum,
                      const std::string& maximum) {
    SetRangeCluster(mapName, clusterName, minimum, maximum);
  }
  void SetMapInputAttribute(const std::string& mapName, const std::string& inputName) {
    SetMapInput(mapName, inputName);
  }
  void CheckMapInputAttribute(TApplication* application, const std::string& mapName, const std::string& inputName) {
    CheckMapInput(application, mapName, inputName);
  }

  // --- Tables and actions ---
  TTableEdit* CreateEditTable(const std::string& name, const std::vector<std::string>& attributes) {
    return CreateEditTable(nullptr, name, attributes);
  }
  TTableEdit* CreateEditTable(TApplication* application, const std::string& name,
                              const std::vector<std::string>& attributes);
  TTableDatasourceGeneric* CreateDatasourceTable(const std::string& name, TApplication* application = nullptr);
  TTableDatasourceGeneric* CreateGenericDatasourceTable(const std::string& name, TApplication* application = nullptr) {
    return CreateDatasourceTable(name, application);
  }
  TTableGlobal* CreateGlobalTable(const std::string& name, const std::vector<std::string>& attributes);
  TTableJoin* CreateJoinTable(const std::string& name, TApplication* application = nullptr);
  TTablePersistent* CreatePersistentTable(const std::string& name);
  TTableItemAction* CreateAction(TTable* table, const std::string& name);
  TTableItemAction* AddAction(TTable* table, const std::string& name) { return CreateAction(table, name); }

  // --- The table-map dialog (the handles are in UTestMergeTableMap) ---
  // The join of the name in the current application ("Cast failed" for none) with the expression in
  // the designer's notation; the first exchange runs at once, the edit applies when the state ends.
  TJoinState EditJoin(const std::string& tableName, const std::string& expression);
  TJoinState EditJoinTable(TTableJoin* join, const std::string& expression);
  TJoinState SwitchViewTable(TView* view, TTable* table);
  std::string SimulateJoinEdit(TEditTableMapBase* handle) override;
  std::string SimulateViewTableSwitch(TEditTableMapBase* handle) override;
  // The numbering tables that the steps read, from the mapping's source and target lookup paths.
  void RecordPathNumbering(const PathMapping& mapping);
  // Every saved or editor attribute of the table is found by its name, user name and list name, and
  // no two share a name.
  void CheckAttributeNameLookups(TTable* table);

  // --- Expression checks (internal notation unless said otherwise) ---
  // Variant 0 is the text; 1 puts "NULL +" in front of every function argument, 2 "+ NULL" behind it.
  std::string InsertNullArguments(const std::string& text, TTable* table, int32_t variant);
  // True in all six passes (three NULL variants, optimised and not) on the table "T1".
  void ExpectTrue(const std::string& text, bool allowMessages = true, TKivAvailableScopesSet scopes = {},
                  TGenHTML genHTML = genNoHTML);
  void ExpectParseOrTypeError(const std::string& text);
  void CheckTrueOnAllLevels(TTree& tree, const std::string& text, bool includeLastLevel, bool includeFirstLevel);
  // The text is in the designer's notation; with quote the expected texts are read as strings.
  void CheckLevelValues(TTree& tree, int32_t levelIndex, const std::vector<std::string>& expected,
                        const std::string& text, bool quote);
  void CheckExpressionError(const std::string& text) { ExpectParseOrTypeError(text); }
  void CheckTreeLevelValues(TTree& tree, int32_t levelIndex, const std::string& text,
                            const std::vector<std::string>& expected, bool quote) {
    CheckLevelValues(tree, levelIndex, expected, text, quote);
  }
  void CheckTreeAlwaysTrue(TTree& tree, const std::string& text, bool includeLastLevel, bool includeFirstLevel) {
    CheckTrueOnAllLevels(tree, text, includeLastLevel, includeFirstLevel);
  }

  // --- Every task the fixture sends passes here first: the handler's name and the parameters ---
  std::function<void(const std::string& handler, const TRequestParameters& params)> FTaskObserver;

  // --- Navigation, favourites and attribute tasks ---
  // Renders the current dashboard, then sends the map with "storeid" = "navlist" to the favourites.
  std::string SendFavoritesTask(TRequestParameters params);
  std::string HandleFavoriteRequest(TRequestParameters params) { return SendFavoritesTask(std::move(params)); }
  void DuplicateAttribute(TTableItem* attribute);
  void DeleteAttributeByUID(const std::string& name);
  // Sent to the application of the attribute's own table.
  void RenameAttribute(TTableItem* attribute, const std::string& newName);
  void RenameAttribute(const std::string& name, const std::string& newName);
  // An attribute or an attribute group, as AttributeOrGroupRef finds it.
  void Rename(const std::string& name, const std::string& newName);
  // Per table one group "New group" holding the attributes.
  void NewAttributeGroup(const std::vector<std::string>& names);
  void NewGroup(const std::vector<std::string>& names) { NewAttributeGroup(names); }
  // The first menu or tab of the name; an empty object for none.
  TJSONObject NavInfoGroupReference(const std::string& name);
  // The dashboard of the internal name; "Object is nullptr" for none.
  TJSONObject DashboardNodeReference(const std::string& name);
  // A menu or tab of the name, else the dashboard of that internal name; the empty reference for none.
  void RenameNavItem(const std::string& name, const std::string& newName);
  // The group's reference only: a name of no group sends "{}", and the handler decides.
  void RenameNavInfoGroup(const std::string& name, const std::string& newName);
  void DeleteNavInfoGroup(const std::string& name);
  void DeleteNavItem(const std::string& name) { DeleteNavInfoGroup(name); }
  // Confirmed at once.
  void DeleteDashboardNode(const std::string& name);
  void DeleteDashboardViaNavTree(const std::string& name) { DeleteDashboardNode(name); }
  void DeleteNavDashboard(const std::string& name) { DeleteDashboardNode(name); }

  // --- New attributes through the designer's two requests ---
  // "map" and "datasource" ask for those kinds, a registered table-item type name for an item of that
  // type (NewTypedAttribute), any other text for an expression attribute. The type names are taken
  // here because the filter and merge namespaces' rows create their controls this way.
  TTableItem* NewAttribute(const std::string& neighbour, const std::string& name, const std::string& kind);
  TTableItem* NewAttribute(TApplication* application, TTableItem* neighbour, const std::string& name,
                           const std::string& kind);
  // A plain new attribute converted to the type under its UID, then renamed to the name.
  TTableItem* NewTypedAttribute(const std::string& neighbour, const std::string& name, const std::string& typeName);
  // The item becomes one of the registered type under its UID; callers find it again by UID.
  void ConvertItemType(TApplication* application, TTable* table, TTableItem* item, const std::string& typeName);
  void ChangeAttributeType(TApplication* application, TTable* table, TTableItem* item, const std::string& typeName) {
    ConvertItemType(application, table, item, typeName);
  }
  TTableItem* NewExpressionAttribute(TApplication* application, TTableItem* neighbour, const std::string& expression,
                                     const std::string& name, AttributeAvailability availability);
  TTableItem* NewExpressionAttribute(TTableItem* neighbour, const std::string& expression, const std::string& name,
                                     AttributeAvailability availability) {
    return NewExpressionAttribute(nullptr, neighbour, expression, name, availability);
  }
  TTableItem* NewExpressionAttribute(TApplication* application, const std::string& neighbour,
                                     const std::string& expression, const std::string& name,
                                     AttributeAvailability availability);

  // --- Table groups, filter areas and drags ---
  void RenameTableGroup(const std::string& name, const std::string& newName);
  // Four tasks for two tables: the group on the first, dragged after it, each table dragged into it.
  void NewTableGroup(const std::vector<std::string>& tables);
  void DragTableGroupAfter(const std::string& group, const std::string& table);
  void DragGroupAfterTable(const std::string& group, const std::string& table) { DragTableGroupAfter(group, table); }
  void DragTableBefore(const std::string& source, const std::string& target);
  void DragTableOverGroup(const std::string& table, const std::string& group);
  // The target "right" or "top" is that filter bar, any other text a dashboard item of the active dashboard.
  void DragToFilters(const std::string& source, const std::string& dashboard, const std::string& target);
  void DragFilter(const std::string& source, const std::string& dashboard, const std::string& target) {
    DragToFilters(source, dashboard, target);
  }
  void RemoveDashboardFilter(const std::string& dashboard, const std::string& control);
  void RemoveFilterFromDashboard(const std::string& dashboard, const std::string& control) {
    RemoveDashboardFilter(dashboard, control);
  }
  // The active filters of the dashboard's first view.
  void SetVisibleControl(const std::string& control, const std::string& dashboard, bool visible);
  void SetFilterVisibleInView(const std::string& control, const std::string& dashboard, bool visible) {
    SetVisibleControl(control, dashboard, visible);
  }
  void CheckVisibleControl(const std::string& control, const std::string& dashboard, bool expected);
  void CheckFilterVisibleInView(const std::string& control, const std::string& dashboard, bool expected) {
    CheckVisibleControl(control, dashboard, expected);
  }
  void DragAttributeOver(const std::string& source, const std::string& target);
  void DragOver(const std::string& source, const std::string& target) { DragAttributeOver(source, target); }
  void DragAttributeBefore(const std::string& source, const std::string& target);
  void DragItemBefore(const std::string& source, const std::string& target) { DragAttributeBefore(source, target); }

  // --- Dashboards and dashboard items (an empty table UID is the global table) ---
  std::pair<TDashboardItemView*, TView*> CreateDashboardWithView(TApplication* application, const std::string& name,
                                                                 const std::string& parent, const TUID& table);
  std::pair<TDashboardItemView*, TView*> CreateDashboardWithView(TApplication* application, const std::string& name,
                                                                 const TUID& table) {
    return CreateDashboardWithView(application, name, "", table);
  }
  // The new item, named the kind followed by "1", beside the default item "view1".
  TDashboardItem* CreateDashboardWithItem(const std::string& kind, TApplication* application, const std::string& name,
                                          const std::string& parent, const TUID& table);
  TDashboardItemNativeChart* CreateDashboardWithNativeChart(const std::string& name, const std::string& parent,
                                                            const TUID& table);
  TDashboardItemProcessGraph* CreateDashboardWithProcessGraph(TApplication* application, const std::string& name,
                                                              const std::string& parent, const TUID& table);
  TDashboardItemProcessGraph* CreateDashboardWithProcessGraph(TApplication* application, const std::string& name,
                                                              const TUID& table) {
    return CreateDashboardWithProcessGraph(application, name, "", table);
  }
  TDashboardItemProcessGraph* CreateProcessGraphDashboard(TApplication* application, const std::string& name,
                                                          const std::string& parent, const TUID& table) {
    return CreateDashboardWithProcessGraph(application, name, parent, table);
  }
  void ActivateDashboard(const std::string& name);
  void OpenDashboard(const std::string& name) { ActivateDashboard(name); }
  void ActivateDashboardByName(const std::string& name) { ActivateDashboard(name); }
  // Of the active dashboard, by name; null for none.
  TDashboardItem* FindDashboardItem(const std::string& name);
  // The item's JSON and its element's "nodeid", unfinished; an empty object for none.
  TJSONObject DashboardItemRef(const std::string& name);
  void NewItem(const std::string& kind, const std::string& name, const std::string& parent);
  void DuplicateDashboardItem(const std::string& name);
  void DuplicateItem(const std::string& name) { DuplicateDashboardItem(name); }
  void DeleteDashboardItem(const std::string& name);
  // The position text goes as it is, also one that names no pane.
  void ChangePosition(const std::string& name, const std::string& position);
  // The drop kind follows "Drag": "Over", "Before", ...
  void DragDashboardItem(const std::string& source, const std::string& target, const std::string& dropKind);
  static std::string PositionName(TDashboardItemType position);

  // --- List checks ---
  void CheckLevelList(TView* view, const std::vector<std::string>& expected);
  // The side is "<dashboard>:right" or "<dashboard>:top".
  void CheckDashboardFilters(TApplication* application, const std::string& side,
                             const std::vector<std::string>& expected);
  void CheckFilterList(TApplication* application, const std::string& side, const std::vector<std::string>& expected) {
    CheckDashboardFilters(application, side, expected);
  }
  // Lines "name:pane", containers as "+name:pane" ... "-name:pane".
  void CheckDashboardItemList(TDashboard* dashboard, const std::vector<std::string>& expected);
  void CheckDashboardItems(TDashboard* dashboard, const std::vector<std::string>& expected) {
    CheckDashboardItemList(dashboard, expected);
  }
  void DashboardItemLines(TDashboard* dashboard, const TNodeTree& tree, const TUID& parent,
                          std::vector<std::string>& lines);
  // "UIDSpecialCase" passes any cell; a cell that differs fails with the cell message.
  void CheckExcelRow(const TExcelReadSheet& sheet, int32_t row, const std::vector<std::string>& expected,
                     const std::string& cellMessage = "Cell in excel sheet does not match");
  // Attributes as the designer lists them, groups as "+G" ... "-G"; hidden ones never.
  void CheckAttributeList(TTable* table, const std::vector<std::string>& expected);
  void ListAttributeTree(std::vector<std::string>& lines, TTable* table, TTable* current, const TNodeTree& tree,
                         const TUID& parent);
  void CollectAttributeTreeNames(std::vector<std::string>& lines, TTable* table, TTable* current, const TNodeTree& tree,
                                 const TUID& parent) {
    ListAttributeTree(lines, table, current, tree, parent);
  }
  // Dashboards by internal name, menus and tabs as "+M" ... "-M".
  void CheckDashboardList(TApplication* application, const std::vector<std::string>& expected);
  std::vector<std::string> ListNavigation(TApplication* application, const TUID& parent);
  // Each level's name followed by its overlays' names.
  void CheckOverlayList(TView* view, const std::vector<std::string>& expected);
  std::vector<std::string> ListLevelsAndOverlays(TView* view, const TUID& parent, const TNodeTree& tree);
  // Appends to (on) or removes from the end users' attributes of the attribute's table.
  void SetViewerAttribute(const std::string& name, bool on);
  void CheckViewerAttributeList(TTable* table, const std::vector<std::string>& expected);
  // A copy through the document, with the source's locale and fixed current date and time.
  std::unique_ptr<TApplication> CloneApplication(TApplication* source);

  // --- Levels (by caption) and overlays (by name) ---
  // "Level not found: <caption>" for none.
  TViewLevel* FindLevel(TView* view, const std::string& caption);
  // The caption is also the level's name.
  void AddLevel(TView* view, const std::string& caption, int32_t index);
  void RemoveLevel(TView* view, const std::string& caption);
  // To index 1, the others keeping their order.
  void MoveLevelToSecond(TView* view, const std::string& caption);
  void MoveLevel(TView* view, const std::string& caption) { MoveLevelToSecond(view, caption); }
  // "root", "level<i>" ..., "records".
  void NameLevels(TView* view);
  // "Overlay not found: <name>" for none.
  TOverlay* FindOverlay(TViewLevel* level, const std::string& name);
  void AddOverlay(TViewLevel* level, const TOverlayKind& kind, const std::string& name);
  // The same with the name first: the overlay merge tests pass the name before the type, the level
  // and overlay edits the type first; the kind's own type keeps the two from changing places unnoticed.
  void AddOverlay(TViewLevel* level, const std::string& name, const TOverlayKind& kind) {
    AddOverlay(level, kind, name);
  }
  void RemoveOverlay(TViewLevel* level, const std::string& name);
  void DeleteOverlay(TViewLevel* level, const std::string& name) { RemoveOverlay(level, name); }
  // Every editable setting of the overlay's classes as the variant determines it.
  void EditOverlay(TViewLevel* level, const std::string& name, int32_t variant);
  void CheckOverlayVariant(TViewLevel* level, const std::string& name, int32_t variant);
  void CheckOverlay(TViewLevel* level, const std::string& name, int32_t variant) {
    CheckOverlayVariant(level, name, variant);
  }

  // --- The colour editor's tasks (colour values as unsigned decimal texts) ---
  // "color not found" for none.
  TUIDColor FindColor(const std::string& name);
  // "color group not found" for none.
  TColorGroup FindColorGroup(const std::string& name);
  // The node of the colour, else of the group, unfinished; an empty object for neither.
  TJSONObject ColorReference(const std::string& name);
  void AddColor(const std::string& name, const std::string& color);
  void EditColor(const std::string& name, const std::string& color);
  void DeleteColor(const std::string& name);
  void DeleteColorGroup(const std::string& name);
  void RenameColorGroup(const std::string& name, const std::string& newName);
  void AddColorGroup(const std::string& name);
  // The kind follows "Drag": "Over", "Before", ...
  void DragColor(const std::string& source, const std::string& target, const std::string& kind);
  // Colours as "name:value", groups as "+G" ... "-G".
  std::vector<std::string> ListColorTree(TApplication* application, const TUID& parent);
  void CheckColorList(TApplication* application, const std::vector<std::string>& expected);

  // --- Further tasks ---
  // The task of the view's list on the overlays, onto the overlay or level of the target UID.
  void DragOverlays(TView* view, const std::vector<TOverlay*>& overlays, const TUID& target, const std::string& task);
  void DragOverNavigation(const std::string& dashboard, const std::string& group);
  void DragDashboardOver(const std::string& dashboard, const std::string& group) {
    DragOverNavigation(dashboard, group);
  }
  // Confirmed; the name and the value of the merged attribute come from the two choices.
  void MergeAttributes(const std::vector<std::string>& names, const std::string& choiceName,
                       const std::string& choiceValue);
  // The web client's two requests, the second without the warning of the web request.
  void ChangeAttributeTable(TApplication* application, TTableItem* attribute, TTable* table);
  void ChangeAttributeTable(TTableItem* attribute, TTable* table) { ChangeAttributeTable(nullptr, attribute, table); }
  // Record 0 equals that of the reference, or is the error value for the reference "Error".
  void CheckAttributeValue(const std::string& typeName, const std::string& name, const std::string& reference);
  void CheckSameValue(const std::string& typeName, const std::string& name, const std::string& reference) {
    CheckAttributeValue(typeName, name, reference);
  }

  // --- Controls, views and other applications ---
  // A control of the registered type ("LUComboBox", ...) on the first attribute's table; an empty name
  // gives "Filter_<attribute>". Join attributes count as attributes.
  TTableItemControl* CreateControl(const std::vector<TTableItem*>& attributes, const std::string& name,
                                   const std::string& typeName);
  // A new dashboard's view of two levels with the controls as its active filters.
  std::unique_ptr<TRenderViewWeb> CreateViewRenderer(const std::string& dashboard, TTable* table,
                                                     const std::vector<TTableItem*>& controls,
                                                     const std::string& sortExpression);
  std::unique_ptr<TRenderViewWeb> PrepareViewRenderer(TDashboardItemView* item, TView* view, TTable* table,
                                                      const std::vector<TTableItem*>& controls,
                                                      const std::string& sortExpression);
  // The same for the filter tests, which name the dashboard first; the caller owns the renderer.
  std::unique_ptr<TRenderViewWeb> SetupFilterView(const std::string& dashboard, TTable* table,
                                                  const std::vector<TTableItem*>& controls, TDashboardItemView* item,
                                                  TView* view, const std::string& sortExpression);
  std::unique_ptr<TRenderViewWeb> AddControlsToView(const std::string& dashboard, TTable* table,
                                                    const std::vector<TTableItem*>& controls, TDashboardItemView* item,
                                                    TView* view, const std::string& sortExpression);
  // A new dashboard, current, whose view shows the table's records with the controls as its filters.
  std::unique_ptr<TRenderViewWeb> CreateDashboardWithControls(const std::string& dashboard, TTable* table,
                                                              const std::vector<TTableItem*>& controls,
                                                              const std::string& sortExpression);
  // The look of the quick-start dashboard of that internal name with the levels given.
  void SetViewLevels(TView* view, const std::vector<TLevelSpec>& levels, const std::string& templateName);
  // The label keys of the current dashboard's filter panes "user", "top" and "right".
  std::set<std::string> GetFilterPanelLabelKeys();
  std::set<std::string> GetFilterPanelKeys() { return GetFilterPanelLabelKeys(); }
  // The application is the current one while the function runs; the owned one is parked.
  void RunWithApplication(TApplication* application, const std::function<void(TApplication*)>& function);

 private:
  TApplication* ApplicationOr(TApplication* application) const;
  // The designer's item-list task, the reply dropped.
  void SendItemListTask(TApplication* application, const TRequestParameters& params);
  void Observe(const std::string& handler, const TRequestParameters& params);
  std::string SendNavTreeTask(const TRequestParameters& params);
  // "info" = the table, "parent" = the navigation group, to the application's store handler.
  void SendStoreTask(TApplication* application, TRequestParameters params, const std::string& parent,
                     const TUID& table);
  void SendDashboardItemTask(const TRequestParameters& params);
  TDashboard* NewDashboard(TApplication* application, const std::string& name, const std::string& parent,
                           const TUID& table);
  TDashboard& ActiveDashboard();
  TDashboard* FindDashboard(const std::string& name);
  TView* FirstView(const std::string& dashboard);
  std::string TableReference(const std::string& name);
  std::string TableGroupReference(const std::string& name);
  void SendDrag(const std::string& task, const std::string& source, const std::string& target);
  void SendColorTask(const TRequestParameters& params);
  // The map attribute of the name, checked to be one.
  TAttributeMap* FindMap(TApplication* application, const std::string& mapName);
  // Adds a new item under the root of its table's attribute tree.
  TTableItem* AddAtRoot(TTable* table, std::unique_ptr<TTableItem> item);
  template <class T>
  T* AddNewTable(TApplication* application, std::unique_ptr<T> table, const std::string& name);
  void CheckLevelPass(TTree& tree, int32_t levelIndex, const std::vector<std::string>& expected,
                      const std::string& text, const std::string& variantText, int32_t variant, bool optimize,
                      bool quote);
};

// The target takes the source's locale and fixed current date and time.
void CopyLocaleAndNow(TApplication& source, TApplication& target);

// One compiled expression with the tables it reads (the table alone); the engine keeps a pointer to
// the list. Without optimize the optimizer stays off.
struct TCompiled {
  std::vector<TTable*> Tables;
  std::unique_ptr<TKiv> Kiv;

  TCompiled(const std::string& text, TExpressionStringSettings settings, const TFormatSettings& format,
            TMultiDataSet& dataSet, TTable* table, bool optimize);
  TCompiled(const TCompiled&) = delete;
  TCompiled& operator=(const TCompiled&) = delete;
  ~TCompiled();
};

// Scalar of any type, with the scopes of an expression at a level of a level tree.
TExpressionStringSettings TreeLevelSettings();

// The name of a new item and a fresh UID, as every builder gives them.
void NameNewItem(TTableItem& item, const std::string& name);

// A plain colour of alpha 255 with red, green and blue all v.
TLUColor TestColor(int32_t v);
// A square of v + 1 by v + 1 opaque white pixels.
std::unique_ptr<TIcon> TestIcon(int32_t v);
// The colour of v and the family "Roboto Condensed" (0), "Roboto Medium" (1), "Roboto Light" (2).
TFontSettings TestFont(int32_t v);
// Colours and families agree.
bool SameTestFont(TFontSettings a, TFontSettings b);

std::string JoinWithComma(const std::vector<std::string>& texts);
// A document whose element "root" holds the JSON object of the text: members become children named
// by their keys, array elements unnamed children, scalars the text of their node.
std::shared_ptr<TBXMLDocument> JsonTextToDocument(const std::string& text);
// The same for JSON of the expected top-level kind (JsonExpectObject, ...); other texts fail as in ParseJson.
std::shared_ptr<TBXMLDocument> JsonTextToDocument(const std::string& text, int32_t expectedKind);
inline std::shared_ptr<TBXMLDocument> BXMLDocumentFromJSON(const std::string& text) { return JsonTextToDocument(text); }
// Reads the tree from the node "root" of the document text.
void LoadNodeTree(TNodeTree& tree, const std::string& text, int32_t textFormat, int32_t version);

// How the fixture reverts an application: its state is saved on construction and put back by an undo
// on destruction, unless an exception is unwinding (then it warns and leaves the application).
class UndoBlock {
 public:
  explicit UndoBlock(TApplication* application);
  ~UndoBlock() noexcept(false);
  UndoBlock(const UndoBlock&) = delete;
  UndoBlock& operator=(const UndoBlock&) = delete;

 private:
  std::unique_ptr<TUndoRedo> FHistory;
  TApplication* FApplication;
  int FUncaught;
};

// An organisation row of the temporary authentication database.
struct TTestOrganization {
  std::string ID;
  std::string Code;
  std::string Name;
};

// A user row of the temporary authentication database.
struct TTestUser {
  std::string ID;
  TTestOrganization Organization;
};

// The four users that CreateTestDatabases makes.
enum class TTestIdentity { Org1User1, Org1User2, Org2User1, Org2User2 };

// The fixture of tests that read the user databases: the core's two databases point at empty files in
// a temporary folder, with two organisations of two users each.
class TTesterDatabase : public TTester {
 public:
  std::unique_ptr<TTempDir> FTempDir;
  TTestOrganization FOrganization1;
  TTestOrganization FOrganization2;
  TTestUser FUser1Org1;
  TTestUser FUser2Org1;
  TTestUser FUser1Org2;
  TTestUser FUser2Org2;

  TTesterDatabase();
  ~TTesterDatabase() override;

  void CreateTestDatabases();
  TTestOrganization CreateOrganization(const std::string& name, const std::string& code);
  TTestUser CreateUser(const std::string& login, const TTestOrganization& organization);
  void SetSessionUser(const TTestUser& user);
  void SetCurrentUser(TTestIdentity identity);
  // The staging folder of the databases; an assertion before CreateTestDatabases.
  std::string TempDirPath() const;
  std::string TempPath() const { return TempDirPath(); }
  int64_t InsertProject(TSQLiteTransaction& transaction, const std::string& code, const std::string& name,
                        const std::string& config, bool active);
  // For the workspace tests: the databases, "databases/remotes.json" naming the one remote
  // "lulocal:upstream.git", and the temporary folder as the configuration root of the fixture's
  // core (the remote's bare repository, "repo.git/" and the workspaces all go there), with a new
  // application on it.
  void SetupLocalRemote();

 private:
  TCore& DatabaseCore() const;
};

}  // namespace DudizezAzevoz
