/*
 * Works out which values of one filter are available and keeps them as two parallel flag arrays,
 * one after the other filters and one after the root filter. Creation stores only UIDs as
 * settings; initialization looks up the filter and the listed gray-value items, initializes those
 * items and ORs their flags for this filter into its own. Flags are only raised after the arrays
 * are filled, so the order of the listed items does not matter. In both arrays value index v sits
 * at position v + offset, which leaves room for the negative special indexes.
 */
#include "controls/UTableItemFilterVisibleValues.h"

#include "UAssert.h"
#include "controls/UTableItemAvailableValues.h"
#include "controls/UTableItemCalculateGrayValues.h"
#include "lu/exception.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "service/UProfileTiming.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

namespace DudizezAzevoz {

namespace {

// Entry by entry over the common length: to |= from.
void OrInto(TValueIndexedMemoryMappedFileArray<bool_t>& to, const TValueIndexedMemoryMappedFileArray<bool_t>& from) {
  const uint64_t n = std::min(to.size(), from.size());
  // Leaves before WritableData is called, so an empty array is never asked for a buffer to write.
  if (n == 0) return;
  bool_t* target = to.WritableData();
  const bool_t* source = from.data();
  for (uint64_t i = 0; i < n; ++i) target[i] = static_cast<bool_t>(target[i] | source[i]);
}

// A filter that acts on no dashboard item has nothing that leaves a value without records: the values
// of its list are available, the empty and the error value where the data holds them. Kept against
// leaving every value unavailable there, which would gray out the whole list (a plainly wrong result).
void MarkValuesOfTheData(TFilterGrayValues& filter, TUniqueValuesVisible& visible, const TDependencyCallback& deps) {
  const uint64_t offset = TValueIndexedMemoryMappedFileArray<bool_t>::offset;
  bool_t* others = visible.AfterOtherFilters.WritableData();
  bool_t* root = visible.AfterRootFilter.WritableData();
  // Starts behind the special entries, which keep their 0 until the data is asked about them
  // below.
  for (uint64_t position = offset; position < visible.AfterRootFilter.size(); ++position)
    others[position] = root[position] = 1;
  // With an expression as input there is no attribute to count records of, so the special entries
  // stay unavailable.
  TTableItem* attribute = filter.InputIsExpression() ? nullptr : filter.GetFilterAttribute(deps);
  if (attribute == nullptr) return;
  for (const TValueIndex special : {ControlEmptyValueIndex, ControlErrorValueIndex}) {
    // Special indexes are negative, so the sum is formed in signed 64 bits before the cast. With
    // an offset of 4, index -4 lands on position 0 and -1 on position 3.
    const auto position = static_cast<uint64_t>(int64_t{special} + static_cast<int64_t>(offset));
    if (attribute->UniqueValueFrequency(special) > 0) others[position] = root[position] = 1;
  }
}

}  // namespace

void TTableItemFilterValuesVisible::TSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromUIDVector(node, GrayValueTableItems, "GrayValueTableItems");
  ToFrom.tofromControlRefNode(node, Filter, "Filter");
}

// Saving and loading run through the same two calls, so their order is the stream format.
void TTableItemFilterValuesVisible::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  ToFrom.tofromArray(stream, UniqueValuesVisible.AfterOtherFilters);
  ToFrom.tofromArray(stream, UniqueValuesVisible.AfterRootFilter);
}

TTableItemFilterValuesVisible* TTableItemFilterValuesVisible::Create(TTable& table, const std::string& name,
                                                                     TTmpAttributeUse use,
                                                                     AttributeAvailability availability,
                                                                     const TFilterGrayValues& filter,
                                                                     const std::vector<TUID>& grayValueTableItems) {
  auto settings = std::make_unique<TSettings>();
  // The filter is kept by UID, not by pointer, and is looked up again at each initialization.
  settings->Filter.UID = filter.UID();
  settings->GrayValueTableItems = grayValueTableItems;
  return AddCacheableTemporaryItem<TTableItemFilterValuesVisible>(table, name, use, availability,
                                                                   std::move(settings));
}

void TTableItemFilterValuesVisible::InitializeImpl() {
  const TSettings& settings = TypedSettings();
  // The cast turns both a missing item and one of another class into null, so one exception covers
  // the two.
  auto* filter = dynamic_cast<TFilterGrayValues*>(GetDependencyItem(settings.Filter.UID, loSearchAllTables));
  if (filter == nullptr) throw lu::exception("gray values table item required");
  const TDependencyCallback deps = RegisterDependencyCallback();

  const int32_t count = filter->GetAvailableValuesItem(deps)->TypedInitializedOutput()->Count;
  // In the mode uhShowAll every flag starts at 1 and OR cannot lower it, so the listed items leave
  // the result unchanged, though they are still looked up and initialized.
  const bool_t initial = filter->FUnavailableHidden == uhShowAll ? 1 : 0;
  // A negative count is taken as 0, which leaves just the special entries. Ten values with an
  // offset of 4 give 14 flags.
  const auto size = static_cast<size_t>(std::max(count, 0)) + TValueIndexedMemoryMappedFileArray<bool_t>::offset;
  TUniqueValuesVisible& visible = TypedEditableOutput()->UniqueValuesVisible;
  visible.AfterOtherFilters = TValueIndexedMemoryMappedFileArray<bool_t>(std::vector<bool_t>(size, initial));
  visible.AfterRootFilter = TValueIndexedMemoryMappedFileArray<bool_t>(std::vector<bool_t>(size, initial));

  if (settings.GrayValueTableItems.empty() && initial == 0) MarkValuesOfTheData(*filter, visible, deps);

  TMultiDataSet* dataSet = Table()->MultiDataSet;
  for (const TUID& uid : settings.GrayValueTableItems) {
    // Recorded before the lookup, so the dependency is noted even when the lookup then fails. An
    // empty UID is not recorded and ends in the exception below.
    if (!uid.empty()) RegisterDependency(uid);
    TTableItem* found = uid.empty() || dataSet == nullptr ? nullptr : dataSet->GetAttributeByUIDNoCreate(uid);
    auto* gray = dynamic_cast<TTableItemCalculateGrayValues*>(found);
    if (gray == nullptr) throw lu::exception("gray values for filter-values visible not found");
    gray->EnsureInitialized();
    const auto entry = gray->FFilterValuesVisible.find(filter->UID());
    // A gray-value item that holds nothing for this filter adds no flags; this is not an error.
    if (entry == gray->FFilterValuesVisible.end()) continue;
    const TUniqueValuesVisible& values = entry->second;
    // The size checks read the positive sizes, which assert at least the four special entries.
    LU_ASSERT_REPORT(values.AfterOtherFilters.positive_size() == visible.AfterOtherFilters.positive_size(),
                     "valuesVisible->AfterOtherFilters.positive_size() == "
                     "EditableOutput().UniqueValuesVisible.AfterOtherFilters.positive_size()",
                     __LINE__, "");
    // Called only for the assertion inside it; the size itself is not needed.
    static_cast<void>(values.AfterRootFilter.positive_size());
    OrInto(visible.AfterOtherFilters, values.AfterOtherFilters);
    OrInto(visible.AfterRootFilter, values.AfterRootFilter);
  }

  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

}  // namespace DudizezAzevoz
