/*
 * Reduces a list filter to one chosen value and keeps, in a companion item, what that choice means
 * for each value index. The control side loads its flags, builds a filter expression from them and
 * maps lists of texts to a single text. The companion's InitializeSingleSelect fills a new output
 * with the attribute's record counts and leaves the selected index at -1 for its caller to set.
 * Changes flow back the other way: DeInitialize looks up the control and calls its
 * CompanionChanged.
 */
#include "controls/UFilterSingleSelect.h"

#include "lu/assert_not_null.h"
#include "lu/exception.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/system/UTableItemUniqueValueFrequencies.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokensText.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

TFilterSingleSelect::TFilterSingleSelect(TTable* table) : TFilterShowMultiple(table, eslScalar) {}

void TFilterSingleSelect::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TFilterShowMultiple::tofromXML(ToFrom, node);
  // Only loading touches the flags, so a saved document drops them. An old document that lacks
  // both loads with both set, the case SetFilterExpressionToDefault leaves alone.
  if (ToFrom.isLoading() && ToFrom.excludesMajor(55)) {
    ToFrom.tofromBool(node, FSmallerEqual, "SmallerEqual", true);
    ToFrom.tofromBool(node, FBiggerEqual, "BiggerEqual", true);
  }
}

void TFilterSingleSelect::SetFilterExpressionToDefault() {
  // Past this line at most one flag is set, so only one of the appends below can run and no
  // operator is needed to join them.
  if ((FSmallerEqual && FBiggerEqual) || FAttributeName.UID.empty()) return;
  const TTableItem* attribute = FindFilterAttribute();
  // Without the attribute no reference can be written; the comparisons would name nothing, so the
  // expression stays as it is.
  if (attribute == nullptr && (FSmallerEqual || FBiggerEqual)) return;
  std::string expression;
  if (FSmallerEqual) expression += AttributeReferenceText(*attribute, true, 'A') + " <= any(selected(selfcontrol))";
  if (FBiggerEqual) expression += AttributeReferenceText(*attribute, true, 'A') + " >= any(selected(selfcontrol))";
  // With neither flag set the text is empty here, and storing it replaces any earlier expression.
  setFilterExpression(expression);
}

std::vector<std::string> TFilterSingleSelect::GetSelectedValueTexts(const TFormatSettings& settings,
                                                                    const TDependencyCallback& deps) const {
  return {GetSelectedValueText(settings, deps)};
}

void TFilterSingleSelect::SetSelectedValues(const std::vector<std::string>& texts, const TFormatSettings& settings) {
  if (!texts.empty()) SetSelectedValue(texts.front(), settings);
}

bool TSelectedValueIndexesSingleSelect::TOutput::IsValueIndexSelected(TValueIndex valueIndex) const {
  if (FSelectedValueIndex != -1) return valueIndex == FSelectedValueIndex;
  if (!FHasFilterAttribute) return true;
  // Slots start at value index -4, so -4 reads slot 0 and 0 reads slot 4. Widening first keeps the
  // addition from overflowing.
  const int64_t slot = int64_t{valueIndex} + 4;
  // A value the attribute does not have occurs in no record.
  if (slot < 0 || static_cast<uint64_t>(slot) >= FValueFrequencies.size()) return false;
  return FValueFrequencies.data()[slot] >= 1;
}

void TSelectedValueIndexesSingleSelect::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  // Reading and writing share this sequence, so reordering the fields changes the stream and the
  // hash taken from it.
  ToFrom.tofromBinary32(stream, FSelectedValueIndex);
  ToFrom.tofromBinaryBool(stream, FHasFilterAttribute);
  ToFrom.tofromArray(stream, FValueFrequencies);
}

TValueIndex TSelectedValueIndexesSingleSelect::SelectedValueIndex() {
  return static_cast<const TOutput*>(InitializedOutput())->FSelectedValueIndex;
}

void TSelectedValueIndexesSingleSelect::DeInitialize(std::string_view reason) {
  TSelectedValueIndexesShowMultiple::DeInitialize(reason);
  // The base class runs first, so the control hears of the change after it. A lookup that finds no
  // single-select control notifies nobody.
  if (auto* control =
          dynamic_cast<TFilterSingleSelect*>(with_output_detail::ExistingDataSetItem(*this, FBasedOnTableItemRef.UID)))
    control->CompanionChanged();
}

TTableItemControl* TSelectedValueIndexesSingleSelect::SingleSelectControl(const TDependencyCallback& deps) {
  TTableItemControl* control = Control(deps);
  if (dynamic_cast<TFilterShowMultiple*>(control) == nullptr || dynamic_cast<TFilterSingleSelect*>(control) == nullptr)
    throw lu::exception("Object is nullptr");
  return control;
}

TSelectedValueIndexesSingleSelect::TOutput& TSelectedValueIndexesSingleSelect::InitializeSingleSelect(
    const TDependencyCallback& deps) {
  RecreateOutput();
  auto* output = static_cast<TOutput*>(EditableOutput());
  TTableItemControl* control = SingleSelectControl(deps);
  TTableItem* attribute = control->FindFilterAttribute();
  output->FSelectedValueIndex = -1;
  output->FHasFilterAttribute = attribute != nullptr;
  if (attribute == nullptr) {
    output->FValueFrequencies = TMemoryMappedFileArray<int32_t>();
    return *output;
  }
  RegisterDependency(attribute->UID());
  TTableItemUniqueValueFrequencies* frequencies = GetUniqueValueFrequenciesItem(
      *lu::assert_not_null(attribute->Table()), "UniqueValueFrequencies", taUniqueValueFrequencies,
      aaPrivate, {attribute->UID(), ""});
  deps(frequencies->UID());
  // The counts are read from the output, so the frequencies item must be initialized before the
  // next line.
  frequencies->EnsureInitialized();
  std::vector<int32_t> counts = frequencies->TypedInitializedOutput()->FUniqueValueFrequencies;
  output->FValueFrequencies = TMemoryMappedFileArray<int32_t>(std::move(counts));
  return *output;
}

}  // namespace DudizezAzevoz
