/*
 * Works out at which position each value index of another item is listed, and answers lookups from
 * that result. InitializeImpl stores the number of values and, when the based-on item has a custom
 * sort, lets ComputeCustomOrder fill a position table; otherwise the table stays empty and
 * SortPosition derives the position from the index. The custom path evaluates the sort expression
 * through a temporary aggregate held by a scoped guard. What that evaluation reads is registered
 * as a dependency, and HashOutput mixes the dependencies into the output hash.
 */
#include "tableitems/system/UTableItemSortOrder.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UTextHelpers.h"
#include "attributes/UAttributeAggregate.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelReader.h"
#include "model/UModelSettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UScopedTableItem.h"
#include "tables/UTable.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// A temporary aggregate with one value per value of the based-on item: the sort expression evaluated
// on a level grouped by that item. The guard removes it again, and reports what it read to the callback.
std::unique_ptr<ScopedTableItem> CreateSortAttribute(TTableItem& basedOn, const TDependencyCallback& callback) {
  auto aggregate = std::make_unique<TAttributeAggregate>(nullptr);
  aggregate->SetUID(TUID::CreateUnique());
  aggregate->SetName("SortAttrFor_" + basedOn.Name());
  aggregate->SetDisplayName(aggregate->Name());
  TView& view = *aggregate->GetViewForTree();
  // Grouping by basedOn on level 1 gives the expression one result per value; the expression is
  // set for the same level number further down.
  view.InsertLevel(std::make_unique<TViewLevel>(&view), 1);
  TViewLevel* level = view.GetLevel(1);
  level->SetGUIAttribute({basedOn.UID(), basedOn.Name()});
  level->FUID = TUID::CreateFromName(basedOn.UID(), aggregate->UID().ToString());
  level->SortMethod = soDoNotSort;
  aggregate->SetTreeExpression(basedOn.FComputedDisplaySettings.SortExpressionValue.Text(), 1);
  aggregate->TempAttributeFor = taSortAttrFor;
  return std::make_unique<ScopedTableItem>(*basedOn.Table(), std::move(aggregate), callback);
}

}  // namespace

std::unique_ptr<ScopedTableItem> TTableItemSortOrder::CreateSortAggregate() {
  // Nothing is registered here, unlike in ComputeCustomOrder, so asking for the aggregate adds no
  // dependency to this item.
  TTableItem* basedOn = BasedOnTableItem(NoDependencyTracking);
  LU_ASSERT(basedOn != nullptr);
  return CreateSortAttribute(*basedOn, NoDependencyTracking);
}

void TTableItemSortOrder::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  // One routine serves loading and saving, so the order of these calls is the stream layout.
  ls.tofromArray(stream, FSortPositions);
  ls.tofromBinary32(stream, FOriginalUniqueValueCount);
}

ISortPositions* TTableItem::SortPositions(const TDependencyCallback& callback) { return GetSortOrderItem(callback); }

int32_t TTableItemSortOrder::SortPosition(TValueIndex index) {
  EnsureInitialized();
  if (!FFatalErrors.empty()) return 0;
  const TOutput& output = *TypedOutput();
  // The rest index lies far outside the special range, so it must be mapped before the range
  // check.
  if (index == RestValueIndex) index = ErrorValueIndex;
  LU_ASSERT_REPORT(index >= -SpecialValueIndexCount && index < output.FOriginalUniqueValueCount,
                   "Index >= -SpecialValueIndexCount && Index < Output().FOriginalUniqueValueCount", __LINE__, "");
  int32_t result = 0;
  if (!output.FSortPositions.empty()) {
    result = output.FSortPositions[static_cast<size_t>(index + SpecialValueIndexCount)];
  } else {
    // Specials follow the ordinary values: with 5 values, index 3 stays at 3, while -1 gives 5 + 1
    // - 1 = 5 and -4 gives 8, the last position.
    result = index >= 0 ? index : output.FOriginalUniqueValueCount - index - 1;
  }
  LU_ASSERT_REPORT(result >= 0 && result < output.FOriginalUniqueValueCount + SpecialValueIndexCount,
                   "result >= 0 && result < Output().FOriginalUniqueValueCount + SpecialValueIndexCount", __LINE__, "");
  return result;
}

luhash_t TTableItemSortOrder::HashOutput(const luhash_t& settingsHash) {
  const std::set<TUID> dependencies = FInitializationState.Dependencies();
  return HashList({TTableItem::HashOutput(settingsHash), CalcInputHash(dependencies)});
}

void TTableItemSortOrder::ComputeCustomOrder(TTableItem& basedOn, TOutput& output) {
  const TDisplaySettings& display = basedOn.FComputedDisplaySettings;
  // What the sort expression reads is what the order depends on: a change there recomputes it.
  const std::unique_ptr<ScopedTableItem> scoped = CreateSortAttribute(basedOn, RegisterDependencyCallback());
  TTableItem& sortAttr = *scoped->get();
  sortAttr.EnsureInitialized();
  // A broken sort expression ends the order here: its values, read below, would otherwise meet the
  // attribute's assertion on a failed item, and the expression is typed by a designer.
  if (!sortAttr.FFatalErrors.empty()) throw lu::exception(*sortAttr.FFatalErrors.begin());

  const int32_t count = output.FOriginalUniqueValueCount;
  // Each slot holds a value index of the sort attribute, not the sort value itself; it starts at
  // -1, for no record met yet.
  std::vector<int32_t> key(static_cast<std::size_t>(count + SpecialValueIndexCount), -1);
  const std::vector<TValueIndex> values = basedOn.ValueIndexesForTable(*Table());
  for (std::size_t r = 0; r < values.size(); ++r) {
    int32_t& k = key[static_cast<std::size_t>(values[r] + SpecialValueIndexCount)];
    // values[r] is the value index in record r, so the first record of a value decides its key,
    // and later ones are skipped once the key differs from -1.
    if (k == -1) k = sortAttr.ValueIndexOfRecord(static_cast<int32_t>(r));
  }

  std::function<bool(int32_t, int32_t)> cmp;
  // cmp takes value indexes of the sort attribute. The sort deals with negative keys before
  // calling it, which is why the texts can be indexed without a check.
  if (sortAttr.DataType() != adtString || display.SortCompareMethod == asLess) {
    cmp = [&sortAttr](int32_t a, int32_t b) { return sortAttr.NumericValue(a) < sortAttr.NumericValue(b); };
  } else {
    // The texts of the sort values, made once rather than per comparison.
    std::vector<std::string> texts(static_cast<std::size_t>(std::max(sortAttr.UniqueValueCount(), 0)));
    for (std::size_t v = 0; v < texts.size(); ++v)
      texts[v] = sortAttr.ValueToString(static_cast<int32_t>(v), StandardFormatSettings);
    // The lambda owns the texts and cmp keeps a copy of it, so they are still alive when the sort
    // runs after this branch.
    const auto text = [texts = std::move(texts)](int32_t v) -> const std::string& { return texts[static_cast<std::size_t>(v)]; };
    if (display.SortCompareMethod == asILess) {
      cmp = [text](int32_t a, int32_t b) { return CompareText(text(a), text(b)) < 0; };
    } else {
      LU_ASSERT_REPORT(display.SortCompareMethod == asNatILess, "false", __LINE__, "");
      cmp = [text](int32_t a, int32_t b) {
        return NaturalCompare(text(a), text(b), [](std::string_view x, std::string_view y) { return CompareText(x, y); }) < 0;
      };
    }
  }
  const bool descending = display.SortDirection == stDescending;
  std::vector<int32_t> order(key.size());
  std::iota(order.begin(), order.end(), -SpecialValueIndexCount);
  // Take keys 2, 0 and -1 for values 0, 1 and 2, and no records for the specials. If sort value 0
  // is less than sort value 2, the ascending order is 1, 0, -4, -3, -2, -1, 2. Negative keys go
  // last whatever the direction, and the stable sort keeps values with equivalent keys in index
  // order.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const int32_t ka = key[static_cast<std::size_t>(a + SpecialValueIndexCount)];
    const int32_t kb = key[static_cast<std::size_t>(b + SpecialValueIndexCount)];
    if (ka < 0 && kb < 0) return ka < kb;
    if (ka < 0) return false;
    if (kb < 0) return true;
    if (ka == kb) return false;
    // Descending swaps the operands: negating the comparison would order equivalent keys both ways.
    return descending ? cmp(kb, ka) : cmp(ka, kb);
  });
  // Inverts the order: order[i] says which value stands at i, positions says where a value stands.
  // The example order above becomes 2, 3, 4, 5, 1, 0, 6, read at index + 4.
  std::vector<int32_t> positions(order.size(), 0);
  for (std::size_t i = 0; i < order.size(); ++i)
    positions[static_cast<std::size_t>(order[i] + SpecialValueIndexCount)] = static_cast<int32_t>(i);
  // The table has the four special slots even without values, so a non-empty table is what tells
  // readers that a custom order exists.
  output.FSortPositions = TMemoryMappedFileArray<int32_t>(std::move(positions));
}

void TTableItemSortOrder::InitializeImpl() {
  TTableItem* basedOn = BasedOnTableItem(RegisterDependencyCallback());
  // The count of values is read from the computed item: before its computation it can be 0, and every
  // later sort position would then fail its index check.
  basedOn->EnsureInitialized();
  TOutput& output = *TypedEditableOutput();
  // Must be set before ComputeCustomOrder, which sizes its arrays by it.
  output.FOriginalUniqueValueCount = basedOn->UniqueValueCount();
  if (basedOn->FComputedDisplaySettings.UseCustomSort) ComputeCustomOrder(*basedOn, output);
  LU_ASSERT_REPORT(Table() && Table()->ModelReader(), "Table() && Table()->Application()", __LINE__, "");
  SetComputedDisplaySettings(Table()->ModelSettings()->ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

TTableItemSortOrder* GetSortOrderItemNamed(TTable& table, const std::string& name, TTmpAttributeUse use,
                                           AttributeAvailability availability, const TTableItem& basedOn) {
  return AddCacheableTemporaryBasedOnItem<TTableItemSortOrder>(table, name, use, availability, basedOn);
}

TTableItemSortOrder* GetUniqueValuesSortOrder(TTable& table, const TTableItem& basedOn) {
  return GetSortOrderItemNamed(table, "UniqueValuesSortOrder", taUniqueValuesSortOrder, aaPrivate, basedOn);
}

}  // namespace DudizezAzevoz
