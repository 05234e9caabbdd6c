/*
 * Stores and loads one missing item of a favourite, bringing older data to the present form, and
 * merges repeated reports of the same item.
 */
#include "model/USnapshotUIDError.h"

#include <algorithm>
#include <iterator>

#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"

namespace DudizezAzevoz {

namespace {

// Files before the current numbering knew three kinds; anything else they stored has no meaning now.
TFavoriteErrorType RenumberedOldType(TFavoriteErrorType stored) {
  switch (stored.ToInt()) {
    case 0:
      return fetAttrbuteMissing;
    case 1:
      return fetControlMissing;
    case 4:
      return fetDashboardMissing;
    default:
      return fetUnknown;
  }
}

// The sorted union in which a value repeated within one list stays as often as the list that repeats it more.
std::vector<std::string> SortedUnion(std::vector<std::string> held, std::vector<std::string> added) {
  // std::set_union needs both lists sorted. For example, {b, a, a} and {a, c} give {a, a, b, c}:
  // the two a of the first list stay, and the one of the second adds none.
  std::sort(held.begin(), held.end());
  std::sort(added.begin(), added.end());
  std::vector<std::string> merged;
  merged.reserve(held.size() + added.size());
  std::set_union(held.begin(), held.end(), added.begin(), added.end(), std::back_inserter(merged));
  return merged;
}

}  // namespace

void TSnapshotUIDError::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromEnum(node, type, "type", TFavoriteErrorType(fetUnknown));
  ToFrom.tofromUID(node, UID, "UID");
  ToFrom.tofromUIDOrNull(node, ParentID, "ParentID");
  ToFrom.tofromString(node, Name, "Name", "");
  ToFrom.tofromString(node, DisplayName, "DisplayName", "");
  ToFrom.tofromString(node, Message, "Message", "");
  ToFrom.tofromStringList(node, FValues, "FValues");
  ToFrom.tofromStringList(node, FUserDisplayableValues, "FUserDisplayableValues");
  ToFrom.tofromUIDVector(node, MapTo, "MapTo");
  if (ToFrom.isJson()) ToFrom.tofromIntSet(node, FavoriteIds, "FavoriteIds");
  if (!ToFrom.isLoading()) return;
  // Must follow the reading above, since it reinterprets the number just read: a stored 0 becomes
  // fetAttrbuteMissing.
  if (ToFrom.excludesMajor(MajorFavoriteErrorTypes)) type = RenumberedOldType(type);
  // Older data has no displayable texts, so the raw values stand in. TSnapshotErrors::WriteJSON
  // asserts that an error with values also has displayable ones.
  if (ToFrom.excludesMinor(MinorFavoriteDisplayableValues)) FUserDisplayableValues = FValues;
}

void TSnapshotUIDError::MergeFrom(TSnapshotUIDError&& other) {
  ParentID = other.ParentID;
  FValues = SortedUnion(std::move(FValues), std::move(other.FValues));
  FUserDisplayableValues = SortedUnion(std::move(FUserDisplayableValues), std::move(other.FUserDisplayableValues));
  FavoriteIds.merge(other.FavoriteIds);
  // The lists were moved from, and set::merge leaves behind the ids that both sides held; the
  // assignment gives other a defined, empty state.
  other = TSnapshotUIDError();
}

}  // namespace DudizezAzevoz
