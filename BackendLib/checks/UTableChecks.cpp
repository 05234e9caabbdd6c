/*
 * Checks the tables and their items and sends findings to a callback, while a shared
 * TUsedExpressionManager records which expressions have been dealt with. ScanTables first gathers
 * two facts about the whole application, whether anonymization is in use and which attributes are
 * used, and then handles each table's settings followed by its items. ScanTableItem initializes an
 * item and runs the checks that fit its class. Expressions it meets are either compiled on the
 * table or tree where they apply, or marked as scanned when they have no effect or are checked
 * elsewhere. Sort and anonymization expressions are compiled on temporary aggregates that vanish
 * afterwards.
 */
#include "checks/UTableChecks.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "actions/UActionStepExpression.h"
#include "actions/UTableItemAction.h"
#include "attributes/UAttribute.h"
#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributeBin.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributeLookup.h"
#include "checks/UApplicationIssueScan.h"
#include "checks/UControlChecks.h"
#include "checks/UExpressionChecks.h"
#include "checks/UUsedExpressionManager.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UUsesList.h"
#include "data/UAttributeDatasource.h"
#include "data/UAttributeUnion.h"
#include "data/UTableDatasource.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "data/UTablePersistent.h"
#include "datasources/UDatasourceFactory.h"
#include "datasources/UDatasourceScript.h"
#include "datasources/UDatasourceTable.h"
#include "model/UDashboardItemOrSettings.h"
#include "model/UDependencyCallback.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelReader.h"
#include "model/UModelRoles.h"
#include "service/UCommandLineParams.h"
#include "service/UProgressIndicator.h"
#include "tableitems/UScopedTableItem.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemMetric.h"
#include "tableitems/UTableItemSwitch.h"
#include "tableitems/system/UTableItemSortOrder.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivJoin.h"
#include "ukiv/UKivUtil.h"
#include "ukiv/UKivTokens.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The function that an aggregate need not call: its expression editor applies the end-user filters.
constexpr const char* EndUserFilterFunction = "isfilteredbyenduserfilters";

// The value index of the error value.
constexpr int32_t ErrorValueIndex = -3;

// Where the findings of one item point: the reference for the program and the path for the reader.
// It is built once per item and shared by its findings.
struct TItemLocation {
  TJSONObject Ref;
  std::string Path;
};

// The item must belong to a table, because the path begins with the table's name, as in
// "Orders.Amount".
TItemLocation LocationOf(const TTableItem& item) {
  TItemLocation location;
  location.Ref.Add("itemid", item.UID().ToString());
  location.Ref.Add("itemtype", "attribute");
  location.Path = item.Table()->Name() + "." + item.ListName();
  return location;
}

void Report(const TApplicationIssueCallback& report, const TItemLocation& location, TApplicationIssueType type,
            const std::string& message) {
  TApplicationIssue issue;
  issue.ItemRef = location.Ref;
  issue.ItemPath = location.Path;
  issue.Message = message;
  issue.Type = type;
  report(issue);
}

// A single anonymized attribute in any table turns this on for the whole application.
// ScanTableItem then expects a choice on the other data-source attributes too, so the answer must
// be known before the first table is scanned.
bool AnonymizationInUse(IModelReader& application) {
  for (TTable* table : application.MultiDataSet().GetTables()) {
    if (IsCancelRequested()) throw QueryCanceledException();
    for (TTableItem* item : table->GetAttributes()) {
      const auto* source = dynamic_cast<const TAttributeDatasource*>(item);
      if (source != nullptr && source->FAnonymizeType != atNotset) return true;
    }
  }
  return false;
}

// Items whose being unused is no finding: invariant expressions, the row id of a persistent table and
// end-user filters.
bool ExemptFromUnused(TTableItem& item) {
  if (const auto* expression = dynamic_cast<const TAttributeExpression*>(&item))
    if (expression->InvariantType() != itNone) return true;
  // Both conditions are needed: an input column called RowID in another kind of table can still be
  // reported as unused. The name matches in any letter case.
  if (const auto* source = dynamic_cast<const TAttributeDatasource*>(&item))
    if (dynamic_cast<const TTablePersistent*>(item.Table()) != nullptr && source->FInputDataAttribute.size() == 5 &&
        CompareText(source->FInputDataAttribute, "RowID") == 0)
      return true;
  const TTableItemControl* control = item.AsControl();
  return control != nullptr && control->FIsUserFilter;
}

void ScanErrorValues(TAttribute& attribute, const TItemLocation& location, const TApplicationIssueCallback& report) {
  // An attribute with fatal errors is passed over before its value frequencies are asked for.
  if (!attribute.FFatalErrors.empty()) return;
  // A switch or union attribute that resolves to another attribute is skipped here, so that the
  // error values are counted at the attribute that holds them and not twice.
  if (attribute.ResolveForTable(boResolveSwitchAttributes | boResolveUnionAttributes, nullptr) != &attribute) return;
  const int32_t errors = attribute.UniqueValueFrequency(ErrorValueIndex);
  if (errors == 0) return;
  Report(report, location, pmGenericInfo, ErrorValuesMessage(errors, attribute.Table()->DataCount()));
}

// A script table names a script that is installed.
void CheckScriptExists(TTableDatasourceGeneric& table, const TApplicationIssueCallback& report) {
  // A connection string that fails to evaluate ends the stage; the expression check above has
  // reported its errors already.
  const std::string text = EvaluateStringExpression(table.ConnectionString, &table, &NoDependencyTracking);
  lu::NamedCommandlineParams params = SplitConnectionString(text);
  const std::string script = params.GetParam("script");
  const std::string driver = params.GetParam("driver");
  // The other parameters are not this check's: taken, so that they are not logged as unused.
  params.TakeAll();
  // The script name matters only with this driver. A connection string for another driver passes,
  // even if it has a parameter called script.
  if (driver != "{luscript}" || TDatasourceScript::ScriptExists(script)) return;
  TApplicationIssue issue;
  issue.ItemRef.Add("itemid", table.UID().ToString());
  issue.ItemRef.Add("itemtype", "table");
  issue.ItemPath = table.Name();
  issue.Message = "Script '" + script + "' does not exist on disk.";
  issue.Type = pmGenericError;
  report(issue);
}

void ScanTableSettings(TTable& table, const TModelRoles& application, const TApplicationIssueCallback& report,
                       TUsedExpressionManager& manager) {
  TJSONObject ref;
  ref.Add("itemid", table.UID().ToString());
  if (auto* join = dynamic_cast<TTableJoin*>(&table)) {
    // Every table in scope, as the join calculation has them.
    std::vector<TTable*> tables = application.Reader->MultiDataSet().GetTables();
    const TFormatSettings& formats = ApplicationFormatSettings(application);
    // The compiled join keeps working with the addresses of the table list and the formats, so
    // both are declared before it and outlive it.
    TKivJoinConstructExpression compiled(join->FJoinExpression, &formats, &application.Reader->MultiDataSet(), &tables,
                                         nullptr, TExprOptions());
    CheckExpression(join->FJoinExpression, &compiled, NullNode, nullptr, &application.Reader->MultiDataSet(),
                    TDashboardItemOrSettings(), &formats, "Join Expression: ", table.Name(), ref, NoDependencyTracking,
                    report, &manager, true, false);
  }
  // These casts are separate tests and not alternatives, so a table that fits several classes gets
  // the checks of each. The data-source expressions are checked on the global table, not on the
  // table they configure.
  if (auto* common = dynamic_cast<TTableDatasourceCommon*>(&table))
    CheckExpressionOnTable(application, common->OrganizationUnionExpr,
                           application.Reader->MultiDataSet().GetGlobalTable(), nullptr, 0,
                           "Organization-union expression: ", table.Name(), ref, report, &manager, false, adtUnknown);
  if (auto* generic = dynamic_cast<TTableDatasourceGeneric*>(&table)) {
    CheckExpressionOnTable(application, generic->QueryString, application.Reader->MultiDataSet().GetGlobalTable(),
                           nullptr, 0, "QueryString: ", table.Name(), ref, report, &manager, false, adtUnknown);
    CheckExpressionOnTable(application, generic->ConnectionString, application.Reader->MultiDataSet().GetGlobalTable(),
                           nullptr, 0, "ConnectionString: ", table.Name(), ref, report, &manager, false, adtUnknown);
    // An empty connection string names no script, so it is not evaluated.
    if (!generic->ConnectionString.Text().empty()) CheckScriptExists(*generic, report);
  }
}

// The stored sort expression on the level of a temporary sort aggregate grouped by the attribute;
// the default "value" is only marked.
void ScanSortExpression(TAttribute& attribute, const TItemLocation& location, const TModelRoles& application,
                        const TApplicationIssueCallback& report, TUsedExpressionManager& manager) {
  const TExpressionString& stored = attribute.DisplaySettings().SortExpressionValue;
  // The negated result is passed on below, which is how the default escapes the full check while
  // still being registered with the manager.
  const bool isDefault = stored.IsSameExpression(nullptr, "value");
  TTableItemSortOrder* sortOrder = attribute.GetSortOrderItem(NoDependencyTracking);
  // The scoped item owns the temporary aggregate, and the view checked below belongs to that
  // aggregate. It therefore has to stay alive until the check returns.
  const std::unique_ptr<ScopedTableItem> sortAggregate = sortOrder->CreateSortAggregate();
  // The cast is not tested at run time: it relies on CreateSortAggregate making an aggregate and
  // nothing else.
  auto& aggregate = static_cast<TAttributeAggregate&>(*sortAggregate->get());
  CheckExpressionOnTree(application, stored, aggregate.GetViewForTree(), 1, TDashboardItemOrSettings(),
                        "SortExpressionValue: ", location.Path, location.Ref, !isDefault, report, &manager, false);
}

// The view of an aggregate: its filter and number of previous periods are checked; the settings an
// aggregate cannot use are marked; each level's sort expression is checked where the level sorts by it.
void ScanAggregateView(TAttributeAggregate& aggregate, const TItemLocation& location, const TModelRoles& application,
                       const TApplicationIssueCallback& report, TUsedExpressionManager& manager) {
  TView& view = *aggregate.GetViewForTree();
  TViewSettings& settings = view.Settings;
  // The filter and the number of previous periods are checked on the table the expression works
  // on, which need not be the table that holds the aggregate.
  TTable* context = aggregate.ExpressionTable();
  CheckExpressionOnTable(application, settings.RootFilter, context, nullptr, 0, "Filter expression. ", location.Path,
                         location.Ref, report, &manager, false, adtUnknown);
  CheckExpressionOnTable(application, settings.NumPeriodPreviousExpression, context, nullptr, -1,
                         "Num previous expression. ", location.Path, location.Ref, report, &manager, false,
                         adtUnknown);
  // Colours, user sizes and overlays do not apply to the tree of an aggregate.
  for (const TExpressionString* unused : {&settings.ColorExpression, &settings.UserSizeMinExpression,
                                          &settings.UserSizeMaxExpression, &settings.DefaultSortOverlayName,
                                          &settings.UserSizeExpression})
    manager.MarkScanned(*unused);
  ScanAggregateExpression(aggregate, report);
  // Starts at level 0, so the root is treated like the grouping levels below it.
  for (int32_t number = 0; number < view.LevelCount(); ++number) {
    TViewLevel& level = *view.GetLevel(number);
    // Sizes, visibility and background colours are not used to compute an aggregate. The application
    // lists a level's size, visibility and sort expressions only while the level uses them, so only
    // those are marked or checked.
    if (level.SizeMethod == smExpression) manager.MarkScanned(level.SizeExpression);
    if (level.UseVisibilityFilterExpression) manager.MarkScanned(level.VisibilityFilterExpression);
    manager.MarkScanned(level.BackgroundColorExpression);
    // A level sorted in another way has its sort expression neither checked nor marked, in line
    // with what the application lists.
    if (level.SortMethod == soExpression)
      CheckExpressionOnTree(application, level.SortExpression, &view, number, TDashboardItemOrSettings(),
                            "Sort expression", location.Path, location.Ref, true, report, &manager, false);
  }
}

// A per-value anonymization expression on the level of a temporary aggregate grouped by the attribute.
void ScanAnonymizationPerValue(TAttributeDatasource& source, const TItemLocation& location,
                               const TModelRoles& application, const TApplicationIssueCallback& report,
                               TUsedExpressionManager& manager) {
  TTable& table = *source.Table();
  // The temporary aggregate gives the expression a tree with one level per value of the attribute,
  // the surroundings it has when it is applied. It is removed when the function returns, also when
  // the check throws.
  const std::unique_ptr<ScopedTableItem> scoped = CreateTemporaryAggregate(
      table, "Sort attribute for anonymization-expression scan", taSortAttrFor, NoDependencyTracking);
  auto& aggregate = static_cast<TAttributeAggregate&>(*scoped->get());
  TView& view = *aggregate.GetViewForTree();
  // The order matters: the new level is put below the root at 0, and only then can level 1 be
  // given the attribute to group by and be used as the level of the expression.
  view.InsertLevel(std::make_unique<TViewLevel>(&view), 1);
  view.GetLevel(1)->SetGUIAttribute({source.UID(), source.Name()});
  aggregate.SetTreeExpression(source.FAnonymizeExpression.Text(), 1);
  aggregate.SetTable(&table);
  CheckExpressionOnTree(application, source.FAnonymizeExpression, &view, 1, TDashboardItemOrSettings(),
                        "Anonymization expression", location.Path, location.Ref, true, report, &manager, false);
}

}  // namespace

// The share is rounded to whole percents: 1 error in 3 records gives 33. With 24999 errors in
// 25000 records the rounding would give 100, so the share 0.99996 is scaled to 9999.6, floored to
// 9999 and divided to 99.99. Only a share of exactly 1 shows 100. The number of records must not
// be zero, because it is the divisor.
std::string ErrorValuesMessage(int32_t errorValues, int32_t records) {
  const float share = static_cast<float>(errorValues) / static_cast<float>(records);
  double percent = std::round(static_cast<double>(share) * 100.0);
  // An incomplete share is cut to two decimals instead of being rounded up to 100.
  if (share != 1.0f && percent == 100.0) percent = std::floor(static_cast<double>(share * 10000.0f)) / 100.0;
  return "Attribute has " + std::to_string(errorValues) + " error values (" +
         FloatToStrF(percent, StandardFormatSettings, 2, 2) + "%).";
}

void ScanTables(const TModelRoles& application, const TApplicationIssueCallback& report,
                TUsedExpressionManager& manager) {
  // Both facts cover the whole application and are gathered once, not per table.
  const bool anonymization = AnonymizationInUse(application);
  const TUsesList uses(application, TUsesListOptions{uloIncludeExportOutputDatasetAttributes});
  for (TTable* table : application.Reader->MultiDataSet().GetTables()) {
    if (IsCancelRequested()) throw QueryCanceledException();
    ScanTableSettings(*table, application, report, manager);
    ScanTableAttributes(*table, application, uses, anonymization, report, manager);
  }
}

// Scans the lasting items of one table; temporary ones belong to a calculation and are passed
// over. It can be called for a single table, provided that the uses and the anonymization flag
// were gathered over the whole application.
void ScanTableAttributes(TTable& table, const TModelRoles& application, const TUsesList& uses, bool anonymizationInUse,
                         const TApplicationIssueCallback& report, TUsedExpressionManager& manager) {
  // Hidden items are scanned like the others, but with a callback that discards their findings.
  // Skipping them altogether would leave them uninitialized by this scan and their expressions
  // unknown to the manager.
  const TApplicationIssueCallback dropped = [](const TApplicationIssue&) {};
  std::set<TUID> userFilters;
  // Collected once per table, since each item is looked up in it when private attributes are
  // checked.
  for (const auto& entry : table.ViewerAttributeMap(1)) userFilters.insert(entry.first);
  for (TTableItem* item : table.GetAttributes()) {
    if (IsCancelRequested()) throw QueryCanceledException();
    if (item->TempAttributeFor != taNone) continue;
    ScanTableItem(*item, userFilters, application, uses, anonymizationInUse,
                  item->FAvailability == aaHidden ? dropped : report, manager);
  }
}

// Runs the checks of one item in a fixed order, beginning with initialization because the later
// steps read computed settings and values. The casts that follow are independent, so an item that
// fits several classes passes through each matching block. A new kind of item with an expression
// needs a block of its own here that either checks or marks it.
void ScanTableItem(TTableItem& item, const std::set<TUID>& userFilterAttributes, const TModelRoles& application,
                   const TUsesList& uses, bool anonymizationInUse, const TApplicationIssueCallback& report,
                   TUsedExpressionManager& manager) {
  const TItemLocation location = LocationOf(item);
  // Up to three attempts; an item that still fails is checked as it is.
  for (int attempt = 0; attempt < 3 && !item.Initialized(); ++attempt) item.Initialize();

  // The computed settings are compared, not the stored ones. A minimum of 3 with a maximum of 2 is
  // reported; equal values are in order.
  const TDisplaySettings computed = item.ComputedDisplaySettings();
  if (computed.MinDecimals > computed.MaxDecimals)
    Report(report, location, pmFaultyDisplaySettings, "Minimum decimals to display is higher than the maximum.");

  // System items and other special types are left out by the type test. The item must also not be
  // exempt and must be missing from the uses gathered by ScanTables.
  if (item.Typeid == attOther && !ExemptFromUnused(item) && !uses.AttrIsUsed(item.UID()))
    Report(report, location, pmUnusedAttr, "Unused attribute.");

  // Null for items that are not attributes, such as some controls and metrics. The attribute
  // checks further down test this pointer again.
  auto* attribute = dynamic_cast<TAttribute*>(&item);
  if (attribute != nullptr) ScanErrorValues(*attribute, location, report);

  CheckExpressionOnTable(application, item.FVisibleExpression, item.Table(), nullptr, -1, "", location.Path,
                         location.Ref, FixXMLTags("VisibleExpression", report), &manager, false, adtUnknown);

  // The test for temporary items repeats the one in ScanTableAttributes, because this function can
  // also be called directly for an item.
  if (attribute != nullptr && item.FAvailability == aaPrivate && item.TempAttributeFor == taNone &&
      userFilterAttributes.contains(item.UID()))
    Report(report, location, pmGenericInfo,
           "User attribute is private, this attribute will not be available as user filter on some tables.");

  if (attribute != nullptr)
    ScanSortExpression(*attribute, location, application, report, manager);
  else if (item.HasDisplaySettings())
    manager.MarkScanned(item.DisplaySettings().SortExpressionValue);  // only attributes sort by it

  if (auto* unionAttribute = dynamic_cast<TAttributeUnion*>(&item))
    manager.MarkScanned(unionAttribute->FAnonymizeExpression);  // union attributes are never anonymized
  if (auto* expression = dynamic_cast<TAttributeExpression*>(&item))
    manager.MarkScanned(expression->TypedSettings().ExpressionString);  // its initialization reports its errors

  TTableItemControl* control = item.AsControl();
  // A control is handled in two parts: its placement here and its settings at the very end, after
  // the checks of its class.
  if (control != nullptr) CheckControlPlacement(*control, location.Ref, location.Path, report);

  if (auto* aggregate = dynamic_cast<TAttributeAggregate*>(&item))
    ScanAggregateView(*aggregate, location, application, report, manager);

  // The kind of table decides what is expected. A live table must have no anonymization, another
  // data-source table must have a choice as soon as the application anonymizes anything, and any
  // other table must have none.
  if (auto* source = dynamic_cast<TAttributeDatasource*>(&item)) {
    const auto* common = dynamic_cast<const TTableDatasourceCommon*>(item.Table());
    if (common != nullptr) {
      if (common->FLiveData && source->FAnonymizeType != atNotset)
        Report(report, location, pmAnonymizationMisconfigured, "Anonymization set on live table.");
      // If one attribute anywhere is anonymized, each attribute of a table that is not live and
      // has no type set is reported. Live tables are left out, since setting a type there is
      // itself the finding above.
      if (anonymizationInUse && !common->FLiveData && source->FAnonymizeType == atNotset)
        Report(report, location, pmAnonymizationMisconfigured, "Attribute does not have an anonymize type set.");
      // The type decides where the expression is checked: per value on a tree grouped by the
      // attribute, per tile on the table itself. With other types the expression has no effect and
      // is only marked.
      if (source->FAnonymizeType == atExpressionPerValue)
        ScanAnonymizationPerValue(*source, location, application, report, manager);
      else if (source->FAnonymizeType == atExpressionPerTile)
        CheckExpressionOnTable(application, source->FAnonymizeExpression, item.Table(), nullptr, 0,
                               "Anonymization expression", location.Path, location.Ref, report, &manager, false,
                               adtUnknown);
      else
        manager.MarkScanned(source->FAnonymizeExpression);
    } else {
      // The expression is marked whether or not a type is set, so a wrong type gives one finding
      // and no errors about the expression.
      if (source->FAnonymizeType != atNotset)
        Report(report, location, pmAnonymizationMisconfigured,
               "Attribute should not have an anonymize type set, it is unset for this table type.");
      manager.MarkScanned(source->FAnonymizeExpression);  // such tables cannot be anonymized
    }
  }

  // A bin attribute has two expressions, and their findings carry the same prefix, so the prefix
  // alone does not tell them apart.
  if (auto* bin = dynamic_cast<TAttributeBin*>(&item)) {
    CheckExpressionOnTable(application, bin->TypedSettings().ExpressionString, item.Table(), nullptr, 0,
                           "Bin Attribute: ", location.Path, location.Ref, report, &manager, false, adtUnknown);
    CheckExpressionOnTable(application, bin->TypedSettings().NumExpression, item.Table(), nullptr, 0,
                           "Bin Attribute: ", location.Path, location.Ref, report, &manager, false, adtUnknown);
  }
  if (auto* switchItem = dynamic_cast<TTableItemSwitch*>(&item))
    CheckExpressionOnTable(application, switchItem->FExpressionString, item.Table(), nullptr, 0,
                           "Switch Attribute: ", location.Path, location.Ref, report, &manager, false, adtUnknown);

  if (auto* lookup = dynamic_cast<TAttributeLookup*>(&item)) {
    const TView* view = lookup->GetViewForTree();
    // Without a table to look in, this stays null and the loop below compares nothing.
    TTable* other = lookup->OriginalTableName.UID.empty()
                        ? nullptr
                        : application.Reader->MultiDataSet().GetTableByUID(lookup->OriginalTableName.UID);
    for (size_t i = 0; i < lookup->OriginalAttributeNames.size(); ++i) {
      const TTableItem* own =
          item.Table()->FindAttributeByUID(lookup->OriginalAttributeNames[i].UID, loSearchCurrentTableOnly);
      // The root is level 0, so the name at index 0 belongs to level 1, the name at index 1 to
      // level 2, and so on.
      const int32_t levelNumber = static_cast<int32_t>(i) + 1;
      // An attribute or table that is not found is passed over here, as this check is about types.
      // The bound keeps GetLevel within the view when there are more names than levels.
      if (own == nullptr || other == nullptr || levelNumber >= view->LevelCount()) continue;
      const TTableItem* theirs =
          other->FindAttributeByUID(view->GetLevel(levelNumber)->GetAttributeRef().UID, loSearchCurrentTableOnly);
      if (theirs != nullptr && theirs->DataType() != own->DataType())
        Report(report, location, pmGenericWarning, "Lookup level has different type in own and other table.");
    }
    // Levels count from 0 and the last is the records level. In a view with 3 levels, an
    // expression level of 2 is reported while 1 is accepted.
    if (lookup->ExpressionLevel == lookup->GetViewForTree()->LevelCount() - 1)
      Report(report, location, pmGenericError, "Lookup attributes are not allowed at records level.");
  }

  if (auto* join = dynamic_cast<TTableItemJoin*>(&item)) {
    // The sort of the original attribute has to translate into the join table; the result is not kept.
    if (TTableItem* original = join->GetOriginalAttribute()) {
      try {
        // Only a failed translation becomes a finding. Any other exception leaves the function and
        // ends the scan.
        join->MatchingExpression(original->ComputedDisplaySettings().SortExpressionValue, original);
      } catch (const convert_action_error&) {
        Report(report, location, pmJoinAttributeSortError,
               "Sorting for join table items " + join->ListName() +
                   " does not work because one of the used attributes is not available in its table.");
      }
    }
  }

  if (auto* action = dynamic_cast<TTableItemAction*>(&item)) {
    // Actions are checked where they are used: the mutable stage runs them.
    manager.MarkScanned(action->HintExpression);
    // Steps of other classes have no such expressions and are passed over; those that do have two,
    // at 0 and 1.
    for (const auto& step : action->ActionSteps())
      if (auto* withExpressions = dynamic_cast<TActionStepAttributeExpression*>(step.get())) {
        manager.MarkScanned(withExpressions->Expression(0));
        manager.MarkScanned(withExpressions->Expression(1));
      }
  }
  if (auto* metric = dynamic_cast<TTableItemMetric*>(&item)) {
    // The trees on which a metric would have to hold are not known here.
    for (const TExpressionString* expression : metric->ContextExpressions()) manager.MarkScanned(*expression);
    manager.MarkScanned(metric->TypedSettings().ExpressionString);
  }

  if (control != nullptr) CheckControlSettings(application, *control, location.Ref, location.Path, report, manager);
}

// Counts the calls of the filter function in the aggregate's expression and reports after the
// listing has finished. Three calls give three identical findings.
void ScanAggregateExpression(TAttributeAggregate& aggregate, const TApplicationIssueCallback& report) {
  const TItemLocation location = LocationOf(aggregate);
  TTable* table = aggregate.Table();
  // The reference scan of the expression on its table: one report per call of the function.
  int32_t calls = 0;
  // The context turns the listing into a read-only search: uses are passed to the callback below.
  // The callback holds a reference to the local counter, so the context must not be kept after
  // this function returns.
  TLoadSaveContext context;
  context.Kind = rtListUsed;
  context.ListUsedStrings = true;
  context.DataSet = table != nullptr ? table->MultiDataSet : nullptr;
  context.CurrentTable = table;
  context.OnUse = [&calls](const TUID&, std::string& text, TListUsedType kind, const std::string&, TLoadSaveContext*) {
    // The size has to agree before the names are compared without regard to letter case. Other
    // kinds of use, such as attributes, are ignored.
    if (kind == ltFunction && text.size() == std::string_view(EndUserFilterFunction).size() &&
        CompareText(text, EndUserFilterFunction) == 0)
      ++calls;
  };
  // A local copy, so both listings below read the same text and neither works on the stored
  // expression itself.
  const TExpressionString expression = aggregate.TypedSettings().ExpressionString;
  // Both listings feed the same callback, so the count is the sum of what the two of them find.
  ListExpressionUses(expression, context, "ExpressionString");
  ListExpressionStrings(expression, context, "ExpressionString", table);
  for (int32_t i = 0; i < calls; ++i)
    Report(report, location, pmGenericInfo,
           "You can apply end-user filters to aggregates by clicking the toggle next to Settings in the Expression "
           "Editor.");
}

}  // namespace DudizezAzevoz
