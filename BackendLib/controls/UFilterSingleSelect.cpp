#include "controls/UFilterSingleSelect.h"

#include "storage/document/UStreamLoadSave.h"
#include "ukiv/UKivTokensText.h"

namespace DudizezAzevoz {

TFilterSingleSelect::TFilterSingleSelect(TTable* table) : TFilterShowMultiple(table, eslScalar) {}

void TFilterSingleSelect::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TFilterShowMultiple::tofromXML(ToFrom, node);
  if (ToFrom.isLoading() && ToFrom.excludesMajor(55)) {
    ToFrom.tofromBool(node, FSmallerEqual, "SmallerEqual", true);
    ToFrom.tofromBool(node, FBiggerEqual, "BiggerEqual", true);
  }
}

void TFilterSingleSelect::SetFilterExpressionToDefault() {
  if ((FSmallerEqual && FBiggerEqual) || FAttributeName.UID.empty()) return;
  const TTableItem* attribute = FindFilterAttribute();
  // Without the attribute no reference can be written; the comparisons would name nothing, so the
  // expression stays as it is.
  if (attribute == nullptr && (FSmallerEqual || FBiggerEqual)) return;
  std::string expression;
  if (FSmallerEqual) expression += AttributeReferenceText(*attribute, true, 'A') + " <= any(selected(selfcontrol))";
  if (FBiggerEqual) expression += AttributeReferenceText(*attribute, true, 'A') + " >= any(selected(selfcontrol))";
  setFilterExpression(expression);
}

std::vector<std::string> TFilterSingleSelect::GetSelectedValueTexts(const TFormatSettings& settings,
                                                                    const TDependencyCallback& deps) const {
  return {GetSelectedValueText(settings, deps)};
}

void TFilterSingleSelect::SetSelectedValues(const std::vector<std::string>& texts, const TFormatSettings& settings) {
  if (!texts.empty()) SetSelectedValue(texts.front(), settings);
}

void TSelectedValueIndexesSingleSelect::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  ToFrom.tofromBinary32(stream, SelectedValueIndex);
  ToFrom.tofromBinary8(stream, HasFilterAttribute);
}

TValueIndex TSelectedValueIndexesSingleSelect::SelectedValueIndex() {
  return static_cast<const TOutput*>(InitializedOutput())->SelectedValueIndex;
}

void TSelectedValueIndexesSingleSelect::DeInitialize(std::string_view reason) {
  TSelectedValueIndexesShowMultiple::DeInitialize(reason);
  if (auto* control =
          dynamic_cast<TFilterSingleSelect*>(with_output_detail::ExistingDataSetItem(*this, FBasedOnTableItemRef.UID)))
    control->CompanionChanged();
}

TSelectedValueIndexesSingleSelect::TOutput& TSelectedValueIndexesSingleSelect::InitializeSingleSelect(
    const TTableItemControl& control, const TDependencyCallback& deps) {
  RecreateOutput();
  auto* output = static_cast<TOutput*>(EditableOutput());
  output->SelectedValueIndex = -1;
  output->HasFilterAttribute = control.GetFilterAttribute(deps) != nullptr;
  return *output;
}

}  // namespace DudizezAzevoz
