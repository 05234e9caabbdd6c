/*
 * Renders an HTML dashboard item by evaluating its expression at the root node of a tree over the
 * filtered records and putting the text into the JSON reply. Render drives the rest: it refreshes
 * the private view's settings, computes what changed, resets the filters, rebuilds or updates the
 * tree, and evaluates when needed. FTree, FHTML and FLastExpression carry the result from one
 * render to the next. The order matters: resetting filters can add a records difference, which
 * forces a new tree and with it an evaluation.
 */
#include "rendering/URenderHTMLItem.h"

#include "UAssert.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "core/UCore.h"
#include "dashboards/UDashboardItemHTMLExpression.h"
#include "json/UJSONBuilder.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "model/UModelRoles.h"
#include "service/UProfileTiming.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTree.h"
#include "views/UView.h"

#include <vector>

namespace DudizezAzevoz {

namespace {

// The HTML item in its document form: what the reference scan of a render reads.
class THTMLItemDefinition : public ISerializeBase {
 public:
  explicit THTMLItemDefinition(TDashboardItemHTMLExpression& item) : FItem(item) {}
  void tofrom(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override { FItem.tofromXML(ToFrom, node); }

 private:
  TDashboardItemHTMLExpression& FItem;
};

}  // namespace

// The item is referenced, not owned, and must outlive this object. The base is constructed first,
// which is why the view's initializer can already ask for ModelReader() and the other roles.
TRenderHTMLDashboardItem::TRenderHTMLDashboardItem(TDashboardItemHTMLExpression& item, IModelReader* reader)
    : TRenderDashboardItem(TDashboardItemRef{item.UID(), std::string()}, &item.Settings, reader),
      FView(TView::TViewWithDefaultLevel(&item, ModelReader(), ModelEditor(), ModelSession(), ModelSettings())),
      FDashboardItem(&item) {
  FView->FUID = TUID::CreateUnique();
}

TRenderHTMLDashboardItem::TRenderHTMLDashboardItem(TTable* table) : TRenderDashboardItem(table) {}

// Defined here because the header only forward-declares TTree and TView, and unique_ptr needs the
// complete types to delete them.
TRenderHTMLDashboardItem::~TRenderHTMLDashboardItem() = default;

void TRenderHTMLDashboardItem::InitializeImpl() {
  LU_ASSERT_REPORT(Table() && Table()->ModelReader(), "Table() && Table()->Application()", __LINE__, "");
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(DisplaySettings()));
}

void TRenderHTMLDashboardItem::tofromAttrCache(const TLoadSave& ToFrom, TStream*) {
  if (ToFrom.isLoading()) throw TLoadAttrCacheException("Caching HTML dashboard elements not implemented");
}

TTreeMapNodeConst TRenderHTMLDashboardItem::RootNode() const {
  if (!FTree || FTree->TreeLevels.empty()) return NullNode;
  return FTree->TreeLevels.front()->Node(0);
}

void TRenderHTMLDashboardItem::CopySettingsToView() {
  LU_ASSERT(FView && FDashboardItem);
  FView->Settings.Assign(FDashboardItem->Settings);
}

TView* TRenderHTMLDashboardItem::GetView() {
  CopySettingsToView();
  return FView.get();
}

std::unique_ptr<TKiv> TRenderHTMLDashboardItem::CreateExpression() {
  LU_ASSERT(FDashboardItem && ModelReader());
  const std::vector<TTable*> tables{Table()};
  return std::make_unique<TKiv>(FDashboardItem->Expression, TDashboardItemOrSettings::ForItem(FDashboardItem),
                                &ModelSettings()->ApplicationDisplaySettings().Format, &ModelReader()->MultiDataSet(),
                                &tables, nullptr, TExprOptions(), DefaultLoadSave());
}

TDashboardItemDifferencesSet TRenderHTMLDashboardItem::ComputeDiff(TTable* table, bool selectionOnly,
                                                                  ISerializeBase* definition) {
  TDashboardItemDifferencesSet diff = TRenderDashboardItem::ComputeDiff(table, selectionOnly, definition);
  LU_ASSERT_MSG(FDashboardItem != nullptr, "invalid cast: wrong type or null");
  // On the first render FLastExpression is still empty, so an item with a non-empty expression is
  // evaluated then, whatever the base reports.
  if (FDashboardItem->Expression.Text() != FLastExpression) diff.Include(diRenderAlways);
  return diff;
}

void TRenderHTMLDashboardItem::RebuildTree() {
  // The old tree goes first: if the filter item then fails to initialize, FTree stays null and the
  // next render comes back here instead of updating a tree over old records.
  FTree.reset();
  FilterItem->EnsureInitialized();
  FTree = std::make_unique<TTree>(FView->GetLevel(0), &FView->Settings, Table(), FilterItem, false);
  TTreeMapNode root;
  FTree->BuildTree(FView.get(), root);
  FTree->SetArrayLengths(2);
  FTree->TreeLevels.front()->UpdateRecordCounts(0);
}

void TRenderHTMLDashboardItem::Evaluate() {
  std::unique_ptr<TKiv> expression = CreateExpression();
  if (expression->Errors.empty() && FTree && !FTree->TreeLevels.empty()) {
    // What the evaluation reads is reported under diRecords, the kind of difference that makes
    // Render rebuild the tree and evaluate again.
    const TDependencyCallback callback = DependencyCallback[diRecords];
    expression->EvaluateAtNode(FTree->TreeLevels.front()->Node(0), false, &callback);
    // Errors are tested again because evaluating can add some. With neither an error nor a value,
    // FHTML keeps its earlier text.
    if (expression->Errors.empty() && expression->FEvalOut) {
      const TDisplaySettings& application = ModelSettings()->ApplicationDisplaySettings();
      const bool own = expression->FDisplaySettingsSet && expression->FDisplaySettings;
      FHTML = expression->FEvalOut->ToText(own ? *expression->FDisplaySettings : application);
    }
  }
  if (!expression->Errors.empty()) FHTML = JoinMessages(expression->Errors);
}

void TRenderHTMLDashboardItem::Render(TJSONObject& json, TDashboardItem* item) {
  LU_ASSERT_MSG(item == FDashboardItem, "invalid cast: wrong type or null");
  // The item's own render scope, which names its dashboard path, as every item's render does.
  const std::unique_ptr<TProfileTiming> timing = item->StartRenderTiming();
  TProfileTiming& profile = *timing;
  profile.Next("Compute diff");
  CopySettingsToView();
  WriteNativeParams(json);
  const bool isActiveItem = ModelSession()->IsActiveDashboardItem(item->UID(), NoDependencyTracking);
  THTMLItemDefinition definition(*FDashboardItem);
  TDashboardItemDifferencesSet diff = ComputeDiff(Table(), isActiveItem, &definition);

  profile.Next("Reset filters");
  // Runs after ComputeDiff because its answer is merged into that diff, and before the tree, which
  // is built over FilterItem.
  if (ResetFilters(isActiveItem, !FDashboardItem->Settings.AllowUserFilters, TUID())) diff.Include(diRecords);
  if (diff.Contains(diRecords)) diff.Include(diTree);
  if (diff.Contains(diTree) || !FTree) {
    profile.Next("Create new tree");
    RebuildTree();
  } else {
    profile.Next("Update levels");
    FTree->UpdateLevels(FView->GetLevel(0), &FView->Settings, Table(), 0);
  }
  // Changing only the expression from A to B, say, keeps the tree: ComputeDiff adds
  // diRenderAlways, the update branch runs, and B is evaluated on the existing root node.
  if (diff.Contains(diTree) || diff.Contains(diRenderAlways)) {
    profile.Next("Evaluate expression");
    Evaluate();
  }

  profile.Next("Write result");
  TCore* core = ModelSession()->Core();
  TJSONObject info;
  // Resource URLs are inlined in the reply only; FHTML keeps the text as evaluated. Without a core
  // it is sent unchanged.
  info.Add("HTML", core ? core->InlineResourceUrls(FHTML) : FHTML);
  json.AddObject("htmlinfo", info);

  profile.Next("After render");
  // Set only once the evaluation is through: if Evaluate throws, the old text stays and the next
  // ComputeDiff still sees the changed expression.
  FLastExpression = FDashboardItem->Expression.Text();
  AfterRender();
}

}  // namespace DudizezAzevoz
