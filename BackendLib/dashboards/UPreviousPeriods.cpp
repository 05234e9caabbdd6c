/*
 * Finds the period filter that a dashboard item compares with, and turns a period filter used as a
 * chart level into a date bin. ResolveComparePeriod fills a short-lived settings object and runs
 * GetNumPeriodPrevious on it, which picks the filter through WarnAmbiguousComparePeriod and
 * evaluates the count expression. The TPreviousPeriodInfo that comes out carries the table, type,
 * filter and count. CompareItemInTable uses it to walk the joins back to the item's table, and
 * CreatePeriodDateBin uses it to choose where the bins start.
 */
#include "dashboards/UPreviousPeriods.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "attributes/UAttributeBin.h"
#include "controls/UFilterPeriod.h"
#include "controls/UPeriodArithmetic.h"
#include "controls/UTableItemControl.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "datasources/UKivTemporaryLevel.h"
#include "log/ULogging.h"
#include "lu/assert_cast.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/joins/UJoinGraph.h"
#include "ukiv/values/UKivVar.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace DudizezAzevoz {

namespace {

// Null comes back for a null item, for one that resolves to nothing, and for a control of another
// kind, since dynamic_cast passes null through. Callers therefore need a single null check.
TFilterPeriod* AsPeriodFilter(TTableItem* item) {
  if (item == nullptr) return nullptr;
  TTableItem* resolved = item->ResolveForTable(0, nullptr);
  TTableItemControl* control = resolved != nullptr ? resolved->AsControl() : nullptr;
  return dynamic_cast<TFilterPeriod*>(control);
}

}  // namespace

// The first period filter in list order wins. A second one only causes the warning and ends the
// search: for a region filter followed by periods P1 and P2, the result is P1 and the log names
// both.
TTableItem* TDashboardItemSettings::WarnAmbiguousComparePeriod(IModelReader& reader, IModelSession& session,
                                                               bool ignoreSelectionFilters,
                                                               const TDependencyCallback& callback) const {
  // The loop runs over this local list, so a change to ActiveFiltersList during the lookups cannot
  // disturb it.
  const std::vector<TControlRef> filters = ActiveFiltersList;
  const std::vector<TControlRef> userFilters = session.UserFilterControls();
  const std::vector<TControlRef> selectionFilters = session.GetSelectionFilters(callback);
  const TMultiDataSet& dataSet = reader.MultiDataSet();
  TTableItem* candidate = nullptr;
  for (const TControlRef& ref : filters) {
    // Filters the user added are skipped before the lookup, so they neither become the candidate
    // nor count towards the ambiguity.
    if (std::ranges::any_of(userFilters, [&](const TControlRef& entry) { return entry.UID == ref.UID; })) continue;
    TTableItem* item = dataSet.GetAttributeByUIDNoCreate(ref.UID);
    if (item == nullptr) continue;
    TFilterPeriod* period = AsPeriodFilter(item);
    if (period == nullptr) continue;
    if (candidate != nullptr) {
      Log("Warning: ambiguous compare-to period filter selected: could be either '" + candidate->ListName() + "' or '" +
          item->ListName() + "'.");
      break;
    }
    candidate = item;
    // When no equal period filter is found, the candidate stays the item itself. A match that
    // yields null clears the candidate, so a later filter can still be taken without a warning.
    if (!ignoreSelectionFilters) {
      TTableItemControl* equal = FindControlWithSettings(reader.MultiDataSet(), period, selectionFilters);
      // The end user's equal selection filter stands for the item's own one, when it lives in the
      // item's table; otherwise the search goes on.
      if (dynamic_cast<TFilterPeriod*>(equal) != nullptr) candidate = item->MatchItemInTable(equal, 0);
    }
  }
  return candidate;
}

// The type is settled first because it decides the rest: with skipWhenNone and pfpNone the filter
// search is left out, and the compare fields keep their initial values.
TPreviousPeriodInfo TDashboardItemSettings::GetNumPeriodPrevious(IModelReader& reader, IModelSession& session,
                                                                 bool ignoreSelectionFilters, bool skipWhenNone,
                                                                 const TDependencyCallback& callback) const {
  TPreviousPeriodInfo info;
  // The item must have a table at this point, as the next line dereferences it.
  info.table = GetTable(reader.MultiDataSet());
  info.type = GetPeriodPreviousType(*info.table, callback);
  if (!(skipWhenNone && info.type == pfpNone)) {
    info.compareItem = WarnAmbiguousComparePeriod(reader, session, ignoreSelectionFilters, callback);
    info.comparePeriodFilter = AsPeriodFilter(info.compareItem);
  }
  // Only pfpXPrevious needs a count. The compiled expression belongs to this block, so its value
  // is read out before the block ends.
  if (info.type == pfpXPrevious) {
    const std::unique_ptr<TKiv> kiv = DetermineTypeOnTemporaryLevel(GetNumPeriodPreviousExpression(), info.table,
                                                                    nullptr, &StandardFormatSettings, &callback);
    // The count is the expression's value as it is; one that does not compile leaves 0.
    if (kiv->Errors.empty() && kiv->FEvalOut) info.count = static_cast<int32_t>(kiv->FEvalOut->AsInteger(nullptr));
  }
  return info;
}

TPreviousPeriodInfo TDashboardItemSettings::ResolveComparePeriod(IModelReader& reader, IModelSession& session,
                                                                 bool isActiveItem,
                                                                 bool skipWhenNone, const TDependencyCallback& callback,
                                                                 const std::vector<TControlRef>& activeFilters,
                                                                 TPeriodFilterPrevious type,
                                                                 const TExpressionString& numPeriodPrevious,
                                                                 TTable* table) {
  // A scratch object lets the lookup run on the caller's loose values. With a null table its
  // TableName keeps the initial UID.
  TDashboardItemSettingsWithPreviousPeriods settings;
  if (table != nullptr) settings.TableName.UID = table->UID();
  settings.ActiveFiltersList = activeFilters;
  settings.PeriodPreviousType = type;
  // Only the text: the caller's expression may carry other settings.
  settings.NumPeriodPreviousExpression.SetText(numPeriodPrevious.Text());
  // The flag is inverted here: an active item has its selection filters considered, any other item
  // ignores them.
  return settings.GetNumPeriodPrevious(reader, session, !isActiveItem, skipWhenNone, callback);
}

// Carries the compare item over to the dashboard item's table, or gives null when some step cannot
// carry it. If A joins B and B joins C, an item of C first becomes its counterpart in B and then
// the one in A.
TTableItem* TPreviousPeriodInfo::CompareItemInTable() const {
  if (compareItem == nullptr || table == nullptr) return nullptr;
  TTable* own = compareItem->Table();
  if (own == table) return compareItem;
  // Join attributes live in the join table: the chain runs from the item's table to the filter's,
  // and its steps, from the filter's end back, each carry the item one join closer.
  const TJoinGraph graph(*table->MultiDataSet);
  const TJoinPath path = graph.ShortestPath(table, own);
  if (path.Cost < 0) return nullptr;
  TTableItem* result = compareItem;
  for (const TJoinPathStep& step : path.Steps) {
    auto* join = dynamic_cast<TTableJoin*>(step.From);
    if (join == nullptr) return nullptr;
    // The step's path id is part of the lookup, so the same origin joined in along another path is
    // not mistaken for this one.
    if (TTableItem* carried = join->FindItemByOriginAndPath(result->UID(), step.PathId)) {
      LU_ASSERT_REPORT(result->Table() == step.To, "result->Table() == item.To", 111, "");
      result = carried;
      LU_ASSERT_REPORT(result->Table() == step.From, "result->Table() == item.From", 113, "");
    } else if (auto* joined = dynamic_cast<TTableItemJoin*>(result)) {
      LU_ASSERT_REPORT(result->Table() == step.To, "result->Table() == item.To", 115, "");
      // This table holds no joined copy, so the step may run against the direction of the join.
      // The attribute's original then serves, provided it lives in the table the step leads to.
      TTableItem* original = joined->GetOriginalAttribute();
      if (original->Table() != step.From) return nullptr;
      result = original;
    } else {
      return nullptr;
    }
  }
  // Each step has moved the result to its From table, so after the last one it must stand in the
  // item's table.
  LU_ASSERT_REPORT(!result || result->Table() == table, "!result || result->Table() == DashboardItemTable", 123, "");
  return result;
}

TAttributeBin* CreatePeriodDateBin(TTableItem& levelItem, const TPreviousPeriodInfo& info,
                                   const TDependencyCallback& callback) {
  TFilterPeriod* filter = AsPeriodFilter(&levelItem);
  if (filter == nullptr) return nullptr;
  // No result is used from these two calls. Keep them ahead of CurrentState, which supplies the
  // state that the bounds below are computed from.
  filter->GetEndUserState(callback);
  filter->GetSelectedValueIndexes(callback);
  const TPeriodState state = filter->CurrentState(callback);
  const TPeriodArithmetic arithmetic = filter->Arithmetic(callback);
  const double begin = arithmetic.PeriodBegin(state);
  const double end = arithmetic.PeriodEnd(state);
  TTableItem* attribute = filter->FindFilterAttribute();
  TTableItem* matched = attribute != nullptr ? levelItem.MatchItemInTable(attribute, 0) : nullptr;
  if (matched == nullptr) return nullptr;

  auto bin = std::make_unique<TAttributeBin>(matched->Table());
  bin->SetName("Internal_Datebin");
  bin->SetDisplayName("Internal_Datebin");
  // These bins all share one name, so the temporary UID is what identifies this one.
  bin->SetUID(TUID::TempId());
  bin->FAvailability = aaPrivate;
  bin->SetInputAttribute({matched->UID(), ""});
  bin->TempAttributeFor = taBarBinning;
  const TPeriodDateBinning binning = filter->DateBinning(callback);
  bin->SetBinning(binning.Binning, binning.Count);
  // A comparison gives the bins a fixed start and end. With March selected and a count of 2, the
  // compared filter's bins start where January does and still end after March; another filter's
  // bins start at its own selection.
  if (info.type != pfpNone) {
    double start = begin;
    // The compared filter starts its bins where the compared periods start.
    if (filter == info.comparePeriodFilter) {
      if (info.type == pfpCompare)
        start = arithmetic.CompareBegin(state);
      else if (info.type == pfpXPrevious)
        start = filter->PreviousPeriodsRange(info.count, callback).Begin;
    }
    bin->SetStartBin(true, start, TPeriodArithmetic::ExclusiveEnd(state, end), true, false);
  } else {
    bin->SetStartBin(false, 0, 0, false, false);
  }
  const double startAt = filter->HasAnySelectedValue(callback) ? begin : 0;
  const double held = bin->TypedSettings().StartABinAtValue;
  // The value is written only on a change, because the write has to be followed by DeInitialize.
  if (held != startAt || std::isnan(held)) {
    bin->MutableTypedSettings().StartABinAtValue = startAt;
    bin->DeInitialize("SetStartABinAtValue");
  }
  // Ownership moves to the level's table and the local pointer is empty afterwards, so only the
  // returned pointer may be used.
  TTableItem* kept = levelItem.Table()->AddCacheableTemporaryTableItem(std::move(bin));
  return lu::assert_cast<TAttributeBin>(kept);
}

}  // namespace DudizezAzevoz
