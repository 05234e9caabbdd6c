// What the designer sees of a table item: its description, value samples and search. Its kind flags and
// design warnings, which concern controls above all, are told with the controls
// (controls/UTableItemDesignerInfo.cpp).

#include "UTextHelpers.h"
#include "json/UJSONBuilder.h"
#include "model/UDependencyCallback.h"
#include "model/UModelSession.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <vector>

namespace DudizezAzevoz {
namespace {

constexpr size_t MaxValueSamples = 5;

}  // namespace

TJSONObject TTableItem::InfoToJSON() {
  TJSONObject object;
  AddInfoToJSON(object, false);
  return object;
}

TJSONObject TTableItem::EndUserAttributeJSON() const {
  TJSONObject object;
  object.Add("id", FUID);
  object.Add("name", Name());
  object.Add("displayname", DisplayName());
  // The data type of an item that is not initialized would need its computation.
  if (Initialized() && !HasFatalErrorsInit()) object.Add("datatype", DataType().ToInt());
  return object;
}

TJSONArray TTableItem::ValueSamplesJSON(bool allowInitialize, const std::string& searchText) {
  TJSONArray samples;
  // An item that stands for another one (a join's original) shows the other's values, which are there.
  if (TTableItem* resolved = ResolvedItem(); !Initialized() && resolved && resolved != this && resolved->Initialized())
    Initialize();
  if (!Initialized()) {
    if (allowInitialize) {
      EnsureInitialized();
    } else {
      // Only what the data cache holds; a computation here could take as long as the request allows.
      LoadFromDataCache(2);
      if (!Initialized()) {
        samples.Add("'uninitialized");
        return samples;
      }
    }
  }

  const int32_t count = UniqueValueCount();
  if (DataType() != adtString) {
    if (count == 1) {
      samples.Add(ValueToDisplayString(0, FComputedDisplaySettings));
    } else if (count > 1) {
      samples.Add(ValueToDisplayString(0, FComputedDisplaySettings) + " - " +
                  ValueToDisplayString(count - 1, FComputedDisplaySettings));
    }
    return samples;
  }

  size_t taken = 0;
  // Matching texts first; without a search text every text matches and one pass suffices.
  const auto collect = [&](bool matching) {
    for (TValueIndex v = 0; v < count && taken < MaxValueSamples; ++v) {
      if (UniqueValueFrequency(v) <= 0) continue;
      std::string text = ValueToDisplayString(v, FComputedDisplaySettings);
      if (Trim(text).empty()) continue;
      if (!searchText.empty() && ContainsText(text, searchText) != matching) continue;
      samples.Add(text);
      ++taken;
    }
  };
  collect(true);
  if (!searchText.empty()) collect(false);
  return samples;
}

std::string TTableItem::ListNameWithTable(bool withTable) const {
  return withTable && FTable ? FTable->FName + ": " + ListName() : ListName();
}

bool TTableItem::MatchesSearchText(const std::string& searchText, const TDependencyCallback& callback) {
  IModelSession* context = FTable ? FTable->ModelSession() : nullptr;
  LU_ASSERT_MSG(context && context->HasCore(), "Searching items needs the application and its core");
  if (ContainsText(context->TranslateForEndUser(DisplayName(), callback), searchText)) return true;
  if (DataType() != adtString) return false;
  EnsureInitialized();
  const int32_t count = UniqueValueCount();
  for (TValueIndex v = 0; v < count; ++v) {
    if (ContainsText(ValueToDisplayString(v, FComputedDisplaySettings), searchText)) return true;
  }
  return false;
}

}  // namespace DudizezAzevoz
