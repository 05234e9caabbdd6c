/*
 * Two cooperating items hold a search box's selection: one keeps it as text, the other translates
 * that text back into a value index. A new text is normalised against the control's candidate
 * values before it is stored, and the index item later runs the same search on the state's text.
 * Both notify the control when they are de-initialized.
 */
#include "controls/UEndUserStateSearchBox.h"

#include "UAssert.h"
#include "controls/UEndUserStateControls.h"
#include "controls/UFilterSearchBox.h"
#include "controls/UTableItemAvailableValues.h"
#include "dcpcrypt/DCPsha1.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/UTableItemEntry.h"
#include "tables/UTable.h"

#include <cstdint>
#include <cstring>
#include <optional>

namespace DudizezAzevoz {

namespace {

// The last candidate value index (-4 up to the control's value count) whose text is exactly the text;
// none when no candidate has it. Equal texts give the higher index.
std::optional<TValueIndex> LastValueIndexWithText(const TTableItemControl& control, const std::string& text,
                                                  const TDependencyCallback& deps) {
  const int32_t count = control.GetAvailableValuesItem(deps)->TypedInitializedOutput()->Count;
  std::optional<TValueIndex> found;
  // The search does not stop at a match, so later candidates win: with "a", "b", "a" at 0, 1 and
  // 2, the text "a" gives 2. A value at 0 or above likewise wins over a negative index with the
  // same text. Each call converts all candidates to text, so its cost grows with the value count.
  for (TValueIndex v = -4; v < count; ++v)
    if (control.ValueIndexToString(v, deps) == text) found = v;
  return found;
}

// The first 16 bytes of the SHA-1 digest of the text in its binary string form (int32 length, bytes);
// of no bytes when no text is stored.
std::string DigestOfStoredText(const std::optional<std::string>& text) {
  std::string form;
  // The length prefix separates a stored empty text from none: the former hashes four zero bytes,
  // the latter no bytes. "ab" gives six bytes, the length 2 followed by the two characters.
  if (text) {
    const auto length = static_cast<int32_t>(text->size());
    form.assign(sizeof length, '\0');
    std::memcpy(form.data(), &length, sizeof length);
    form += *text;
  }
  DCPsha1::TDCP_sha1 sha1;
  sha1.Init();
  sha1.Update(form.data(), static_cast<uint32_t>(form.size()));
  // SHA-1 writes 20 bytes, so the buffer must hold them all although just 16 are returned.
  unsigned char digest[20];
  sha1.Final(digest);
  return std::string(reinterpret_cast<const char*>(digest), 16);
}

}  // namespace

void TEndUserStateSearchBox::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  ToFrom.tofromBinaryString(stream, Text);
}

TEndUserStateSearchBox::TEndUserStateSearchBox(TTable* table) : TWithOutput(table) {}

luhash_t TEndUserStateSearchBox::CalcInputHash(const std::set<TUID>& dependencies) {
  const luhash_t input = TWithOutput::CalcInputHash(dependencies);
  if (HashIsEmpty(input)) return input;
  std::string bytes(sizeof input, '\0');
  std::memcpy(bytes.data(), &input, sizeof input);
  bytes += DigestOfStoredText(FSelectedText);
  return HashBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void TEndUserStateSearchBox::InitializeImpl() {
  const TDependencyCallback deps = RegisterDependencyCallback();
  // A stored text is used as it is, without normalising it again, so it can outlast the value it
  // once matched.
  TypedEditableOutput()->Text = FSelectedText ? *FSelectedText : DefaultText(deps);
  ComputeStateDisplaySettings(*this);
}

void TEndUserStateSearchBox::SetSelectionToDefault() {
  if (!FSelectedText) return;
  DeInitialize("TEndUserStateSearchBox::SetSelectionToDefault()");
  FSelectedText.reset();
}

bool TEndUserStateSearchBox::IsAtDefault(const TDependencyCallback& deps) {
  deps(UID());
  // A stored text equal to the default also counts as default, although HasState() is true for it.
  return !FSelectedText || DefaultText(deps) == *FSelectedText;
}

bool TEndUserStateSearchBox::IsDefaultValues(const std::vector<std::string>& texts, const TDependencyCallback& deps) {
  LU_ASSERT_REPORT(texts.size() == 1, "values.size() == 1", __LINE__, "");
  return DefaultText(deps) == texts.front();
}

void TEndUserStateSearchBox::DeInitialize(std::string_view reason) {
  TWithOutput::DeInitialize(reason);
  // The cast gives null for a missing control or one of another kind, and the notice is then
  // skipped; Control() would raise an error instead.
  if (auto* control =
          dynamic_cast<TFilterSearchBox*>(with_output_detail::ExistingDataSetItem(*this, FBasedOnTableItemRef.UID)))
    control->CompanionChanged();
}

void TEndUserStateSearchBox::setEndUserState(const std::string& text) {
  // Normalising comes first for two reasons. The result is a separate string, so the argument is
  // no longer needed once de-initialization begins. And the comparison sees the final text: two
  // unknown texts that fall back to the same value count as one selection, and the second changes
  // nothing.
  std::string normalised = NormaliseText(text, NoDependencyTracking);
  if (FSelectedText && *FSelectedText == normalised) return;
  DeInitialize("TEndUserStateSearchBox::setEndUserState()");
  FSelectedText = std::move(normalised);
}

std::string TEndUserStateSearchBox::DefaultText(const TDependencyCallback& deps) {
  TFilterSearchBox* control = Control(deps);
  const TDefaultValues defaults = control->GetDefaultValues(control->TypeName(), deps);
  // A failed default, no text, or two and more texts are all replaced by the empty text, which
  // then goes through the same normalisation as a user's text.
  const bool single = defaults.Errors.empty() && defaults.Texts.size() == 1;
  return NormaliseText(single ? defaults.Texts.front() : std::string(), deps);
}

std::string TEndUserStateSearchBox::NormaliseText(const std::string& text, const TDependencyCallback& deps) {
  TFilterSearchBox* control = Control(deps);
  if (LastValueIndexWithText(*control, text, deps)) return text;
  const auto* available = control->GetAvailableValuesShowMultiple(deps)->TypedInitializedOutput();
  // The fallback is the first entry of the available indexes, not index 0: for the list 3, 5 the
  // result is the text of 3.
  const TValueIndex fallback = available->ValueIndexes.size() > 0 ? available->ValueIndexes.data()[0] : -1;
  return control->ValueIndexToString(fallback, deps);
}

void TSelectedValueIndexesSearchbox::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  ToFrom.tofromBinary32(stream, SelectedValueIndex);
}

void TSelectedValueIndexesSearchbox::DeInitialize(std::string_view reason) {
  TWithOutput::DeInitialize(reason);
  if (auto* control =
          dynamic_cast<TFilterSearchBox*>(with_output_detail::ExistingDataSetItem(*this, FBasedOnTableItemRef.UID)))
    control->CompanionChanged();
}

void TSelectedValueIndexesSearchbox::InitializeImpl() {
  const TDependencyCallback deps = RegisterDependencyCallback();
  RecreateOutput();
  auto* control = dynamic_cast<TFilterSearchBox*>(GetShowMultipleControl(deps));
  if (control == nullptr) throw lu::exception("Object is nullptr");
  // Text() initializes the state item when needed, so the text is settled before the index is
  // looked up.
  const std::string text = control->EndUserState(deps)->Text();
  // With "x" and "y" at 0 and 1, the text "y" gives 1. If the data no longer has a stored text,
  // the result is -1 while the state item still gives that text.
  TypedEditableOutput()->SelectedValueIndex = LastValueIndexWithText(*control, text, deps).value_or(-1);
  ComputeStateDisplaySettings(*this);
}

MODEL_TABLE_ITEM_ENTRY(TEndUserStateSearchBox)

}  // namespace DudizezAzevoz
