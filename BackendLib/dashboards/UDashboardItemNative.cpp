#include "dashboards/UDashboardItemNative.h"

#include "UAssert.h"
#include "model/UActionAndScope.h"
#include "model/UActionItem.h"
#include "model/UDashboardItemSettings.h"
#include "model/UModelEditor.h"
#include "model/UModelReader.h"
#include "model/URecordVisibility.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"
#include "views/UViewSettings.h"

#include <memory>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The action the reference names (a join item's action resolved to its original); none for an empty
// reference, an unknown UID or another kind.
TTableItemAction* FindAction(IModelReader& reader, const TActionRef& action) {
  if (action.UID.empty()) return nullptr;
  return reader.MultiDataSet().GetActionByUID(action.UID);
}

void RunWithScope(TDashboardItem& item, IModelEditor& editor, const TActionRef& action, TTableItemAction* found,
                  TTreeLevel* level, int32_t nodeIndex) {
  TActionAndScope scope;
  scope.Action = found;
  scope.Element = &item;
  scope.Level = level;
  scope.NodeIndex = nodeIndex;
  editor.ExecuteAction(action.UID, scope, nullptr);
}

}  // namespace

TDashboardItemNative::TDashboardItemNative(TDashboard* owner, bool restrictedScopes, std::string name,
                                           TDashboardItemType position)
    : TDashboardItem(owner, restrictedScopes, std::move(name), position) {}

TTable* TDashboardItemNative::GetTable() const {
  const TDashboardItemSettings* settings = GetSettingsConst();
  IModelReader* context = ModelReader();
  if (settings == nullptr || context == nullptr) return TDashboardItem::GetTable();
  TMultiDataSet& dataSet = context->MultiDataSet();
  if (!settings->TableName.UID.empty())
    for (TTable* table : dataSet.GetTables())
      if (table->UID() == settings->TableName.UID) return table;
  return dataSet.GetGlobalTable();
}

std::vector<TControlRef> TDashboardItemNative::GetActiveFilterUIDs() const {
  const TDashboardItemSettings* settings = GetSettingsConst();
  return settings ? settings->ActiveFiltersList : std::vector<TControlRef>();
}

// Without a clicked node the action's scope is the root of a tree over all records the renderer's
// item computes from: what the whole item shows.
void ExecuteNativeItemAction(TDashboardItem& item, IModelReader& reader, IModelEditor& editor, IModelSession& session,
                             IModelSettings& settings, const TActionRef& action, TTableItem& tableItem) {
  TTableItemAction* found = FindAction(reader, action);
  if (found == nullptr) return;
  std::unique_ptr<TView> view = TView::TViewWithDefaultLevel(nullptr, &reader, &editor, &session, &settings);
  view->FUID = TUID::CreateUnique();
  if (!tableItem.Initialized()) tableItem.Initialize();
  TTree tree(view->LevelCount() > 0 ? view->GetLevel(0) : nullptr, &view->Settings, tableItem.Table(),
             dynamic_cast<IRecordVisibility*>(&tableItem), false);
  TTreeMapNode rootnode;
  tree.BuildTree(view.get(), rootnode);
  LU_ASSERT(rootnode == tree.RootNode());
  tree.SetArrayLengths(2);
  RunWithScope(item, editor, action, found, rootnode.TreeLevel, rootnode.Index);
}

// The action's scope is one node that stands for the value, on a level made for the call.
void ExecuteItemActionForValue(TDashboardItem& item, IModelReader& reader, IModelEditor& editor,
                               const TActionRef& action, int32_t valueIndex) {
  TTableItemAction* found = FindAction(reader, action);
  if (found == nullptr) return;
  TViewSettings settings(nullptr);
  TTreeLevel level(&settings, nullptr);
  level.Table = item.GetTable();
  level.NValueIndex = TMemoryMappedFileArray<TValueIndex>(std::vector<TValueIndex>{valueIndex});
  level.NParent = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>{-1});
  level.LevelNodesCount = 1;
  RunWithScope(item, editor, action, found, &level, 0);
}

}  // namespace DudizezAzevoz
