/*
 * Keeps the search text of an edit box in a companion end-user state item. Setters write the text
 * there through State, which makes the companion on first use, and readers go through CurrentText,
 * which has the state initialized before taking its text. The control itself holds no copy, so
 * filtering, JSON output and the selected values draw on one source. Loading runs the shared
 * control code first and then clears what an edit box does not use.
 */
#include "controls/UControlEditBox.h"

#include "SysUtils.h"
#include "controls/UControlCompanions.h"
#include "controls/UEndUserStateControls.h"
#include "json/UJSONBuilder.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItemEntry.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokensText.h"

#include <stdexcept>

namespace DudizezAzevoz {

namespace {

// The first major version whose edit boxes store their hint even when it is the default one.
constexpr int32_t MajorEditBoxHintStored = 176;

// The hint of an edit box from an older document, in the application's language.
std::string DefaultEditBoxHint(const TTableItemControl& control) {
  const TTable* table = control.Table();
  const IModelSettings* contextSettings = table != nullptr ? table->ModelSettings() : nullptr;
  // Without a table or model settings no language is known, so the hint is English. With them a
  // language such as "nl-BE" gives "Zoeken" and "de" gives "Search".
  if (contextSettings == nullptr) return "Search";
  return contextSettings->ApplicationDisplaySettings().Format.LanguageOrDefault().starts_with("nl") ? "Zoeken"
                                                                                                    : "Search";
}

}  // namespace

TControlEditBox::TControlEditBox(TTable* table) : TControlFilter(table, 1) {}

void TControlEditBox::InitializeImpl() {
  UpdateEnabled();
  InitializeControlKind(*this, RegisterDependencyCallback(), "UControlEditBox");
}

std::vector<TCachedTableItemReferenceInvalidator> TControlEditBox::GetCachedTableItemReferences() {
  std::vector<TCachedTableItemReferenceInvalidator> references = TTableItemControl::GetCachedTableItemReferences();
  // Both cached pointers must be handed over here, next to those of the base; one left out could
  // outlive the companion it points to.
  references.emplace_back(&FSelectedValueIndexes);
  references.emplace_back(&FEndUserState);
  return references;
}

void TControlEditBox::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  // Goes first, as the checks below read the fields it loads.
  TTableItemControl::tofromXML(ToFrom, node);
  if (!ToFrom.isLoading()) return;
  if (!FAttributeName.UID.empty()) SetAttribute(TTableItemRef{});
  if (!FValuesExpression.Text().empty()) SetValuesExpression("");
  // An older document's own hint is kept; just an empty one is filled in.
  if (ToFrom.excludesMajor(MajorEditBoxHintStored) && FFilterComment.empty())
    FFilterComment = DefaultEditBoxHint(*this);
}

void TControlEditBox::SetFilterExpressionToDefault() {
  const TTableItem* attribute = FindFilterAttribute();
  if (attribute == nullptr) return;
  // With no text typed the first part is true and every record passes. Otherwise typing "BER"
  // keeps "Berlin", since both sides are lowered before the search.
  setFilterExpression("not hasanyselectedvalue(selfcontrol) or Pos(lower(selected(selfcontrol)), lower(" +
                      AttributeReferenceText(*attribute, true, 'A') + ")) > 0");
  // The expression now carries the reference, so the attribute is dropped after its text was
  // built.
  SetAttribute(TTableItemRef{});
}

TEndUserStateEditBox* TControlEditBox::State(const TDependencyCallback& deps) const {
  const bool made = FEndUserState == nullptr;
  TEndUserStateEditBox* state = GetOrCreateEndUserState(*this, &FEndUserState, "ControlEndUserStateEditBox", deps);
  // The state tells the control of its changes once it knows the control.
  if (made) state->BasedOnTableItem(NoDependencyTracking);
  return state;
}

std::string TControlEditBox::CurrentText(const TDependencyCallback& deps) const {
  return State(deps)->TypedInitializedOutput()->Text;
}

void TControlEditBox::SetSelectedValue(const std::string& text) { State(NoDependencyTracking)->setEndUserState(text); }

void TControlEditBox::SetSelectedValues(const std::vector<std::string>& texts, const TFormatSettings&) {
  // Further texts are ignored, and an empty list leaves the stored text as it was.
  if (!texts.empty()) SetSelectedValue(texts.front());
}

bool TControlEditBox::HasAnySelectedValue(const TDependencyCallback& deps) const { return !CurrentText(deps).empty(); }

void TControlEditBox::SetSelectionToDefault() { State(NoDependencyTracking)->setEndUserState(""); }

std::vector<std::string> TControlEditBox::GetSelectedValueTexts(const TFormatSettings&,
                                                                const TDependencyCallback& deps) const {
  // One entry even when nothing is typed, so emptiness has to be asked of HasAnySelectedValue.
  return {CurrentText(deps)};
}

void TControlEditBox::SetFilterValue(const std::string& value) {
  if (value.empty()) throw std::out_of_range("The edit box value has no leading character.");
  // The first byte goes whatever it is: "=abc" stores "abc", and a value of one byte stores the
  // empty text.
  const std::string text = value.substr(1);
  LogSetFilterValue(*this, text);
  SetSelectedValue(text);
}

TJSONObject TControlEditBox::WriteJSON(const TDependencyCallback& deps) {
  TJSONObject json = TTableItemControl::WriteJSON(deps);
  json.Add("type", "editbox");
  json.Add("value", CurrentText(deps));
  return json;
}

void TControlEditBox::RevalidateEndUserState() {
  TEndUserStateEditBox* state = State(NoDependencyTracking);
  // A copy, as the setter below rewrites the state this text comes from.
  const std::string text = state->TypedInitializedOutput()->Text;
  state->setEndUserState(text);
}

TTableItem* TControlEditBox::GetEndUserState(const TDependencyCallback& deps) { return State(deps); }

TTableItemSelectedValueIndexes* TControlEditBox::GetSelectedValueIndexes(const TDependencyCallback& deps) const {
  return GetOrCreateSelectedValueIndexes(*this, &FSelectedValueIndexes, "ControlSelectedValuesEditBox", deps);
}

MODEL_TABLE_ITEM_ENTRY(TControlEditBox)

}  // namespace DudizezAzevoz
