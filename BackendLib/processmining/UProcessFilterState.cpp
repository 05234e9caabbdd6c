#include "processmining/UProcessFilterState.h"

#include "StringConvert.h"
#include "UAssert.h"

#include <utility>

namespace DudizezAzevoz {

TProcessFilterState::TProcessFilterState(TProcessFilterState&& other) noexcept
    : Not(other.Not),
      FilterType(other.FilterType),
      Activities(std::move(other.Activities)),
      Activity1(std::move(other.Activity1)),
      Activity2(std::move(other.Activity2)) {
  other.Activities.clear();
  other.Activity1.clear();
  other.Activity2.clear();
}

TProcessFilterState& TProcessFilterState::operator=(TProcessFilterState&& other) noexcept {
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

}  // namespace DudizezAzevoz
