#pragma once

#include "UEnumerations.h"

#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// The rule of a process filter: which activities a case's path must go through, follow one another,
// or start or end with; negated by Not. The single-activity types keep their activity in Activity2.
struct TProcessFilterState {
  bool Not = false;
  TProcessFilterType FilterType = pftDirectlyFollowed;
  std::set<std::string> Activities;
  std::string Activity1;
  std::string Activity2;

  TProcessFilterState() = default;
  TProcessFilterState(const TProcessFilterState&) = default;
  TProcessFilterState& operator=(const TProcessFilterState&) = default;
  // A moved-from state keeps an empty set and empty texts.
  TProcessFilterState(TProcessFilterState&& other) noexcept;
  TProcessFilterState& operator=(TProcessFilterState&& other) noexcept;

  // Every field takes part, whatever the filter type.
  bool operator==(const TProcessFilterState& other) const;
};

// Reads the list form of a state over start: element 0 the filter type, element 1 Not, then the
// activities of the type. Activities is always cleared; fields the list does not hold keep the values
// of start (also when a list is shorter than its type needs). A bad number or boolean throws the
// conversion's lu::parse_error; a type outside 0..5 is a broken invariant.
TProcessFilterState ParseProcessFilterState(std::vector<std::string> list, TProcessFilterState start);

}  // namespace DudizezAzevoz
