/*
 * Checks expressions by compiling, typing and evaluating them, and turns the messages they leave
 * into issues. The table and tree variants each prepare a compilation and a node, then hand both
 * to CheckExpression, which holds the shared order of marking, early exits and reporting. The tree
 * variant first has to render a temporary copy of the view, since the node comes from the rendered
 * tree. Temporary items live in their table only as long as the guard that AddTemporaryItem
 * returns. The checks begin with a cancel test that leaves by exception, so guards and locals are
 * released by unwinding.
 */
#include "checks/UExpressionChecks.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "attributes/UAttributeAggregate.h"
#include "checks/UUsedExpressionManager.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "model/UDashboardItemOrSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UExpressionString.h"
#include "model/UModelReader.h"
#include "model/UModelRoles.h"
#include "model/UModelSettings.h"
#include "rendering/URenderView.h"
#include "service/UProgressIndicator.h"
#include "tableitems/UScopedTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTree.h"
#include "views/UView.h"

#include <string_view>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The editor's mark in front of a text saved while it had errors; the all-expressions sweep reports
// those texts.
constexpr std::string_view StoredWithErrors = "\x1b" "Error";

// The mark counts only at the very start; a text that contains it further on is compiled like any
// other.
bool StoredWhileInError(const std::string& text) { return text.starts_with(StoredWithErrors); }

void ThrowWhenCanceled() {
  if (IsCancelRequested()) throw QueryCanceledException();
}

// The table list is passed on by address. The callers here keep it in a local declared before the
// TKiv, so that it outlives the compilation.
std::unique_ptr<TKiv> Compile(const TExpressionString& expression, const TDashboardItemOrSettings& context,
                              const TFormatSettings* formats, TMultiDataSet* dataSet,
                              const std::vector<TTable*>& tables) {
  return std::make_unique<TKiv>(expression, context, formats, dataSet, &tables, nullptr, TExprOptions{},
                                DefaultLoadSave());
}

// The root's output comes first and the expression's own output is the fallback. Both may be
// missing, so the result can be null and the caller has to test it.
const TKivVar* ResultOf(const TKiv& kiv) {
  if (kiv.FRoot && kiv.FRoot->FEvalOut) return kiv.FRoot->FEvalOut.get();
  return kiv.FEvalOut.get();
}

// Whether a result of the value and data type may stand where the expected type is asked for: texts
// and special values always do, numbers where a number kind is expected, date-times for durations.
bool FitsExpectedType(TKivVarType valueType, TAttributeDataType dataType, TAttributeDataType expected) {
  if (valueType == varSpecialValue || valueType == varString) return true;
  if (dataType == expected) return true;
  // An integer result passes where adtCurrency is expected, whatever its own data type. Where
  // adtDuration is expected a number fails, unless the equality test above has already accepted
  // its data type.
  const bool number = valueType == varDouble || valueType == varInt;
  if (number && (expected == adtInteger || expected == adtDouble || expected == adtCurrency ||
                 expected == adtPercentage))
    return true;
  return expected == adtDuration && valueType == varDateTime;
}

// The item, private and of a fresh UID, held in the table while the guard lives.
std::unique_ptr<ScopedTableItem> AddTemporaryItem(TTable& table, std::unique_ptr<TTableItem> made,
                                                  const std::string& name, TTmpAttributeUse use,
                                                  const TDependencyCallback& callback) {
  // UID, names and availability are set before the guard takes the item, so the table does not
  // hold it half prepared.
  made->SetUID(TUID::CreateUnique());
  made->TempAttributeFor = use;
  made->SetName(name);
  made->FDisplayName = name;
  made->FAvailability = aaPrivate;
  auto scoped = std::make_unique<ScopedTableItem>(table, std::move(made), callback);
  // Told only once the item is held. The UID is read through the guard because made has been moved
  // from and is null here.
  callback(scoped->get()->UID());
  return scoped;
}

}  // namespace

const TFormatSettings& ApplicationFormatSettings(IModelReader& application) {
  const IModelSettings* settings = application.MultiDataSet().ModelSettings();
  return settings != nullptr ? settings->ApplicationDisplaySettings().Format : StandardFormatSettings;
}

void ReportExpressionMessages(const TKivMessageList& messages, const TApplicationIssueCallback& report,
                              const TJSONObject& itemRef, const std::string& itemPath, const std::string& prefix) {
  // Each issue takes the type of its own message, so one list can yield issues of different
  // severity.
  for (const TKivMessage& message : messages) {
    TApplicationIssue issue;
    issue.ItemRef = itemRef;
    issue.ItemPath = itemPath;
    issue.Message = prefix + message.Text;
    issue.Type = message.Type;
    report(issue);
  }
}

void CheckExpression(const TExpressionString& expression, TKiv* compiled, TTreeMapNodeConst node, TTable* table,
                     TMultiDataSet* dataSet, const TDashboardItemOrSettings& context, const TFormatSettings* formats,
                     const std::string& prefix, const std::string& itemPath, const TJSONObject& itemRef,
                     const TDependencyCallback& dependencies, const TApplicationIssueCallback& report,
                     TUsedExpressionManager* manager, bool check, bool alreadyMarked) {
  ThrowWhenCanceled();
  // Marking comes before the early exits, so an expression that is empty, stored with errors or
  // not to be checked still counts as scanned.
  if (!alreadyMarked && manager != nullptr) manager->MarkScanned(expression);
  if (!check) return;
  if (expression.IsEmpty()) return;
  if (StoredWhileInError(expression.Text())) return;
  const std::vector<TTable*> tables{table};
  // Compiled here only when the caller has no compilation of its own.
  const std::unique_ptr<TKiv> local =
      compiled != nullptr ? nullptr : Compile(expression, context, formats, dataSet, tables);
  // A compilation given by the caller is typed and evaluated in place, so the caller can read its
  // Errors afterwards, as CheckExpressionOnTable does.
  TKiv& checked = compiled != nullptr ? *compiled : *local;
  const auto reportErrors = [&] { ReportExpressionMessages(checked.Errors, report, itemRef, itemPath, prefix); };
  // Each stage runs only when the one before left no errors. A text that does not compile is
  // therefore never typed, and one that fails typing is never evaluated.
  if (!checked.Errors.empty()) return reportErrors();
  checked.DetermineTypes(node.TreeLevel);
  if (!checked.Errors.empty()) return reportErrors();
  const bool atNullNode = node.TreeLevel == nullptr;
  // Without a level the evaluation runs at NullNode. For a level without nodes the test is 0 < 0,
  // so evaluation is skipped, yet the messages from compiling and typing are still reported below.
  if (atNullNode || node.NodeIndex < node.TreeLevel->LevelNodesCount) {
    checked.EvaluateAtNode(atNullNode ? NullNode : node, false, &dependencies);
    if (!checked.Errors.empty()) return reportErrors();
  }
  // Errors is empty at this point, so what is reported here are the remaining messages, such as
  // warnings.
  const TKivMessageList messages = checked.GetMessages();
  if (!messages.empty()) ReportExpressionMessages(messages, report, itemRef, itemPath, prefix);
}

void CheckExpressionOnTable(IModelReader& application, const TExpressionString& expression, TTable* table,
                            const TDashboardItemOrSettings& context, int32_t record, const std::string& prefix,
                            const std::string& itemPath, const TJSONObject& itemRef,
                            const TApplicationIssueCallback& report, TUsedExpressionManager* manager,
                            bool alreadyMarked, TAttributeDataType expectedType) {
  ThrowWhenCanceled();
  TMultiDataSet* dataSet = &application.MultiDataSet();
  const TFormatSettings* formats = &ApplicationFormatSettings(application);
  // Nothing to compile: only the mark.
  if (expression.IsEmpty() || StoredWhileInError(expression.Text()))
    return CheckExpression(expression, nullptr, NullNode, table, dataSet, context, formats, prefix, itemPath, itemRef,
                           NoDependencyTracking, report, manager, true, alreadyMarked);
  const std::vector<TTable*> tables{table};
  const std::unique_ptr<TKiv> kiv = Compile(expression, context, formats, dataSet, tables);
  // No table at all still counts as having a node, so an expression that belongs to no table is
  // evaluated. Only a table with zero records gives the empty level.
  const bool hasNode = table == nullptr || table->DataCount() > 0;
  const std::unique_ptr<TTreeLevel> level =
      TTreeLevel::OfRecords(hasNode ? std::vector<int32_t>{record} : std::vector<int32_t>{});
  level->Table = table;
  // The node holds a bare pointer to the level, so level has to live until the last evaluation
  // below.
  const TTreeMapNodeConst node{0, level.get()};
  CheckExpression(expression, kiv.get(), node, table, dataSet, context, formats, prefix, itemPath, itemRef,
                  NoDependencyTracking, report, manager, true, alreadyMarked);
  // An empty table has no node to evaluate at, so its result type cannot be known.
  if (expectedType == adtUnknown || !hasNode || !kiv->Errors.empty() || expression.IsEmpty() ||
      StoredWhileInError(expression.Text()))
    return;
  // CheckExpression hands back no value, so the same compilation is evaluated again at the same
  // node and its output read from it. Errors are tested once more before that output is trusted.
  kiv->EvaluateAtNode(node, false, &NoDependencyTracking);
  if (!kiv->Errors.empty()) return;
  const TKivVar* result = ResultOf(*kiv);
  // A missing result is not treated as a mismatch and gives no issue.
  if (result == nullptr || FitsExpectedType(result->Type, result->DataType, expectedType)) return;
  TApplicationIssue issue;
  issue.ItemRef = itemRef;
  issue.ItemPath = itemPath;
  // The text is fixed and does not take the prefix, unlike the messages that come from the
  // expression itself.
  issue.Message = "Incompatible types in \"Default value\" expression.";
  issue.Type = pmGenericWarning;
  report(issue);
}

void CheckExpressionOnTree(const TModelRoles& application, const TExpressionString& expression, TView* view,
                           int32_t levelIndex, const TDashboardItemOrSettings& context, const std::string& prefix,
                           const std::string& itemPath, const TJSONObject& itemRef, bool check,
                           const TApplicationIssueCallback& report, TUsedExpressionManager* manager,
                           bool alreadyMarked) {
  ThrowWhenCanceled();
  // Marked whatever alreadyMarked says and before the view is tested, so an expression without a
  // view counts as scanned too. The flag matters only for the call at the end.
  if (manager != nullptr) manager->MarkScanned(expression);
  if (!check || view == nullptr) return;
  // A throw-away copy of the view in a temporary item of a temporary dashboard, rendered small, so
  // that building its tree changes nothing of the application's own view.
  TDashboard dashboard(application.Reader, application.Editor, application.Session, application.Settings);
  dashboard.FUID = TUID::TempId();
  TDashboardItemView item(&dashboard, "", dtBottomPane);
  item.FView->Assign(*view, lamCopy);
  // Set after Assign, so that the copy has a UID of its own whatever Assign carries over.
  item.FView->FUID = TUID::CreateUnique();
  application.Reader->MultiDataSet().GetGlobalTable();
  // Declared after the item it renders, so that it leaves the table first.
  const std::unique_ptr<ScopedTableItem> render = CreateTemporaryRenderView(
      "CheckExpressionOnTree renderer", taRenderObject, NoDependencyTracking, item, application);
  // The cast holds because CreateTemporaryRenderView puts a TRenderView into the guard.
  auto& renderer = static_cast<TRenderView&>(*render->get());
  renderer.RenderView(100, 100, true, 0, 0);
  // Tested after rendering, because the level count is that of the rendered tree. A tree of three
  // levels admits 0 to 2; the sign is tested here because -1 would turn into a huge index in the
  // size_t cast below.
  LU_ASSERT(renderer.Tree != nullptr && levelIndex >= 0 && levelIndex < renderer.Tree->LevelCount());
  TTable* table = item.FView->GetTable();
  const std::vector<TTable*> tables{table};
  const std::unique_ptr<TKiv> kiv =
      Compile(expression, context, &StandardFormatSettings, &application.Reader->MultiDataSet(), tables);
  // Always the first node. When the level has none, the node count test in CheckExpression skips
  // the evaluation.
  const TTreeMapNodeConst node{0, renderer.Tree->TreeLevels[static_cast<size_t>(levelIndex)].get()};
  CheckExpression(expression, kiv.get(), node, table, &application.Reader->MultiDataSet(), context,
                  &ApplicationFormatSettings(application), prefix, itemPath, itemRef, NoDependencyTracking, report,
                  manager, true, alreadyMarked);
}

std::unique_ptr<ScopedTableItem> CreateTemporaryRenderView(const std::string& name, TTmpAttributeUse use,
                                                           const TDependencyCallback& callback,
                                                           TDashboardItemView& item, const TModelRoles& application) {
  TTable* table = item.GetTable();
  // The item's table is what will hold the render object, so an item without one stops here,
  // before the dereference.
  LU_ASSERT(table != nullptr);
  return AddTemporaryItem(*table, std::make_unique<TRenderView>(item, application.Reader), name, use, callback);
}

std::unique_ptr<ScopedTableItem> CreateTemporaryAggregate(TTable& table, const std::string& name, TTmpAttributeUse use,
                                                          const TDependencyCallback& callback) {
  // The aggregate is built on the same table that then holds it, so both ends refer to one table.
  return AddTemporaryItem(table, std::make_unique<TAttributeAggregate>(&table), name, use, callback);
}

}  // namespace DudizezAzevoz
