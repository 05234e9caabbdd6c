#pragma once

#include "UEnumerations.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TLoadSave;
class TStream;

// The activity text of an edge end that is not chosen.
inline constexpr const char* ProcessFilterNoSelection = "<NoSelection>";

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

  // A copy with no activities chosen: the set emptied and both edge ends ProcessFilterNoSelection;
  // Not and FilterType kept.
  TProcessFilterState WithoutSelection() const;
  // The default state of a process filter: not inverted, directly followed, nothing chosen.
  static TProcessFilterState Default() { return TProcessFilterState().WithoutSelection(); }

  // The list form: the type's number, "1" or "0" for Not, then the activities the type uses
  // (both edge ends, the one activity, or the set in order).
  std::vector<std::string> ToTexts() const;
  // Not as 1 byte, FilterType as int32, the set as a count and strings, then both edge ends. A
  // type outside 0..5 read back is "Invalid enum value: N"; a count past the stream's end fails at
  // the end of the stream, never as an allocation of that count.
  void tofromStream(const TLoadSave& ToFrom, TStream& stream);
};

// Reads the list form of a state over start: element 0 the filter type, element 1 Not, then the
// activities of the type. Activities is always cleared; fields the list does not hold keep the values
// of start (also when a list is shorter than its type needs). A bad number or boolean throws the
// conversion's lu::parse_error; a type outside 0..5 is a broken invariant.
TProcessFilterState ParseProcessFilterState(std::vector<std::string> list, TProcessFilterState start);

// The display name of a filter type; a value outside 0..5 is "Invalid enum value.".
const std::string& ProcessFilterTypeDisplayName(TProcessFilterType type);

// One byte per value index of a count of values plus the four special ones, all set to value.
std::vector<uint8_t> CreateValueIndexFlagVector(int32_t count, uint8_t value);

}  // namespace DudizezAzevoz
