#pragma once

// What a favourite refers to and the application no longer has, recorded when favourites are restored.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "lu/enums.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUID.h"

namespace DudizezAzevoz {

class TLoadSave;

LU_ENUM(TFavoriteErrorType, fetFavoriteNotFound, fetSharedFavoriteNotFound, fetAttrbuteMissing, fetControlMissing,
        fetDashboardMissing, fetFilterValueMissing, fetControlError, fetTableCountMismatch, fetFavoriteTooOld,
        fetFilterOnMissingDashboard, fetControlErrorIsNotAControl, fetUnknown)

// One missing item, keyed by its UID in the snapshot mapping, where a designer maps it to replacements.
struct TSnapshotUIDError {
  TUID ParentID;
  TFavoriteErrorType type = fetUnknown;
  TUID UID;
  std::string Name;
  std::string DisplayName;
  std::string Message;
  std::vector<std::string> FValues;
  std::vector<std::string> FUserDisplayableValues;
  std::vector<TUID> MapTo;
  // Only the JSON forms carry these: the favourites themselves are not part of the application file.
  std::set<int32_t> FavoriteIds;

  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  // Takes over a later report of the same UID: its parent, and the union of the values and favourites;
  // type, texts and mapping stay as the designer may have edited them.
  void MergeFrom(TSnapshotUIDError&& other);
};

}  // namespace DudizezAzevoz
