#include "rendering/URenderDashboardItem.h"

#include "UAssert.h"
#include "json/UJSONBuilder.h"
#include "model/UDisplaySettings.h"
#include "model/UModelContext.h"
#include "model/URecordVisibility.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/URecordSelection.h"
#include "tables/UTable.h"

namespace DudizezAzevoz {

namespace {

TTable* RenderTableOf(const TDashboardItemSettings* settings, IModelContext* context) {
  if (!context) return nullptr;
  TMultiDataSet& dataSet = context->MultiDataSet();
  if (settings && !settings->TableName.UID.empty())
    if (TTable* table = dataSet.Tables.Find(settings->TableName.UID)) return table;
  return dataSet.DefaultTable();
}

}  // namespace

TRenderDashboardItem::TRenderDashboardItem(const TDashboardItemRef& item, TDashboardItemSettings* settings,
                                           IModelContext* context)
    : TTableItemDummy(RenderTableOf(settings, context)),
      FDashboardItem(item),
      FItemSettings(settings),
      FContext(context) {
  DependencyCallback.FFunction = [this](TDashboardItemDifferences kind, TUID uid) { Register(kind, uid); };
}

namespace {

[[noreturn]] TTable* RefuseTableConstructor() { lu::ReportAssertionFailure("false", "URenderDashboardItem", 35, ""); }

}  // namespace

TRenderDashboardItem::TRenderDashboardItem(TTable*) : TTableItemDummy(RefuseTableConstructor()) {}

void TRenderDashboardItem::Register(TDashboardItemDifferences kind, const TUID& uid) {
  if (!FDifferencesComputed || uid.empty()) return;
  FRegistered[uid].Include(kind);
}

TDashboardItemDifferencesSet TRenderDashboardItem::ComputeDiff(TTable* table, bool, const TDashboardItemSettings&) {
  TDashboardItemDifferencesSet diff;
  for (const auto& [uid, recorded] : FRecorded) {
    const auto& [kinds, hash] = recorded;
    TTableItem* item = table ? table->ModelContext()->MultiDataSet().GetAttributeByUIDNoCreate(uid) : nullptr;
    // An item that lost its output was invalidated by its own inputs: its readers must read it again.
    const bool changed = !item || !item->Initialized() || item->OutputHash() != hash;
    if (changed) diff = TDashboardItemDifferencesSet::FromBits(diff.Bits() | kinds.Bits());
  }
  FRegistered.clear();
  FDifferencesComputed = true;
  return diff;
}

TDashboardItemDifferencesSet TRenderDashboardItem::FilterDifferences(bool, bool) const { return {}; }

void TRenderDashboardItem::WriteBaseJSON(TJSONObject& json) {
  TJSONObject native;
  uint32_t selection = 0xFF0000FFu;
  if (FContext) selection = FContext->ResolveColor(FContext->SelectionColor());
  native.AddColor("SelectionColor", selection);
  json.AddObject("nativeparams", native);
  FDifferencesComputed = false;
}

void TRenderDashboardItem::RecordRenderState() {
  FRecorded.clear();
  TTable* table = Table();
  for (const auto& [uid, kinds] : FRegistered) {
    TTableItem* item = table ? table->ModelContext()->MultiDataSet().GetAttributeByUIDNoCreate(uid) : nullptr;
    luhash_t hash{};
    if (item && item->Initialized()) hash = item->OutputHash();
    FRecorded[uid] = {kinds, hash};
  }
}

void TRenderDashboardItem::AddShownRecords(TRecordSelection& records) {
  const TTable* table = Table();
  const int32_t count = table ? table->DataCount() : 0;
  if (!PropagatedSelectedRecords) {
    for (int32_t record = 0; record < count; ++record) records.Select(record);
    return;
  }
  TTableItem& visibility = PropagatedSelectedRecords->VisibilityItem();
  if (!visibility.Initialized()) visibility.Initialize();
  // A tree shows nothing of an item with errors; neither does this.
  if (PropagatedSelectedRecords->HasErrors()) return;
  PropagatedSelectedRecords->VisibilityScan().ForEachVisible(count, [&](int32_t record) { records.Select(record); });
}

}  // namespace DudizezAzevoz
