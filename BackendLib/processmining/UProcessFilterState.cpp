/*
 * Holds the rule of a process filter and converts it between its fields, a list of texts and a
 * binary stream. ToTexts writes only the activities that the filter type uses and
 * ParseProcessFilterState reads them from the same positions, so the two must change together. The
 * stream carries all fields, and as one function both reads and writes it, the order of its calls
 * is the stored format.
 */
#include "processmining/UProcessFilterState.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "UEnumTables.h"
#include "lu/exception.h"
#include "storage/document/UStreamLoadSave.h"

#include <algorithm>
#include <utility>

namespace DudizezAzevoz {

TProcessFilterState::TProcessFilterState(TProcessFilterState&& other) noexcept
    : Not(other.Not),
      FilterType(other.FilterType),
      Activities(std::move(other.Activities)),
      Activity1(std::move(other.Activity1)),
      Activity2(std::move(other.Activity2)) {
  // The standard leaves a moved-from string or set with unspecified contents, so the emptiness
  // that the header promises has to be made here.
  other.Activities.clear();
  other.Activity1.clear();
  other.Activity2.clear();
}

TProcessFilterState& TProcessFilterState::operator=(TProcessFilterState&& other) noexcept {
  // Without this check a self-move would reach the clears below and wipe the state's own
  // activities.
  if (this == &other) return *this;
  Not = other.Not;
  FilterType = other.FilterType;
  Activities = std::move(other.Activities);
  Activity1 = std::move(other.Activity1);
  Activity2 = std::move(other.Activity2);
  other.Activities.clear();
  other.Activity1.clear();
  other.Activity2.clear();
  return *this;
}

bool TProcessFilterState::operator==(const TProcessFilterState& other) const {
  return Not == other.Not && FilterType == other.FilterType && Activities == other.Activities &&
         Activity1 == other.Activity1 && Activity2 == other.Activity2;
}

TProcessFilterState TProcessFilterState::WithoutSelection() const {
  TProcessFilterState state;
  state.Not = Not;
  state.FilterType = FilterType;
  // The marker is not an empty text, so the result differs from a default-constructed state, whose
  // edge ends are empty.
  state.Activity1 = ProcessFilterNoSelection;
  state.Activity2 = ProcessFilterNoSelection;
  return state;
}

std::vector<std::string> TProcessFilterState::ToTexts() const {
  std::vector<std::string> texts{std::to_string(FilterType.ToInt()), Not ? "1" : "0"};
  switch (FilterType.ToInt()) {
    case pftDirectlyFollowed:
    case pftIndirectlyFollowed:
      texts.push_back(Activity1);
      texts.push_back(Activity2);
      break;
    case pftStartsWith:
    case pftEndsWith:
      texts.push_back(Activity2);
      break;
    default:
      texts.insert(texts.end(), Activities.begin(), Activities.end());
      break;
  }
  return texts;
}

void TProcessFilterState::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  ToFrom.tofromBinaryBool(stream, Not);
  int32_t type = FilterType.ToInt();
  ToFrom.tofromBinary32(stream, type);
  // Checked before the cast, so a bad number leaves FilterType unchanged; Not has already been
  // read by then.
  if (type < 0 || type >= TProcessFilterType::Count) throw lu::exception("Invalid enum value: " + std::to_string(type));
  FilterType = static_cast<TProcessFilterTypeDef>(type);
  const int32_t count = ToFrom.tofromBinaryCount(stream, Activities.size(), "Stream Read Error");
  if (ToFrom.isSaving()) {
    for (const std::string& activity : Activities) {
      // Set elements are const, while the same call also serves reading and needs a string it can
      // change.
      std::string copy = activity;
      ToFrom.tofromBinaryString(stream, copy);
    }
  } else {
    Activities.clear();
    for (int32_t i = 0; i < count; ++i) Activities.insert(ToFrom.ReadBinaryString(stream));
  }
  ToFrom.tofromBinaryString(stream, Activity1);
  ToFrom.tofromBinaryString(stream, Activity2);
}

TProcessFilterState ParseProcessFilterState(std::vector<std::string> list, TProcessFilterState start) {
  TProcessFilterState state(std::move(start));
  state.Activities.clear();
  if (list.empty()) return state;
  state.FilterType = static_cast<TProcessFilterTypeDef>(StrToInt32(list[0]));
  LU_ASSERT_REPORT(state.FilterType.IsValid(), "state.FilterType.is_valid()", __LINE__, "");
  if (list.size() == 1) return state;
  state.Not = StrToBool(list[1]);
  switch (state.FilterType) {
    case pftDirectlyFollowed:
    case pftIndirectlyFollowed:
      // If start has Activity2 "B" and the list ends after "A" at element 2, Activity1 becomes "A"
      // and Activity2 stays "B".
      if (list.size() > 2) state.Activity1 = std::move(list[2]);
      if (list.size() > 3) state.Activity2 = std::move(list[3]);
      break;
    case pftStartsWith:
    case pftEndsWith:
      if (list.size() > 2) state.Activity2 = std::move(list[2]);
      break;
    case pftGoesThroughAny:
    case pftGoesThroughAll:
      for (std::size_t i = 2; i < list.size(); ++i) state.Activities.insert(std::move(list[i]));
      break;
  }
  return state;
}

const std::string& ProcessFilterTypeDisplayName(TProcessFilterType type) {
  return ProcessFilterTypeTexts.Lookup(static_cast<TProcessFilterTypeDef>(type));
}

std::vector<uint8_t> CreateValueIndexFlagVector(int32_t count, uint8_t value) {
  // A negative count becomes 0 before the cast, which would otherwise make it a huge size. A count
  // of 3 gives 7 bytes: value index -4 at position 0, value index 2 at position 6.
  return std::vector<uint8_t>(static_cast<std::size_t>(std::max(count, 0)) + 4, value);
}

}  // namespace DudizezAzevoz
