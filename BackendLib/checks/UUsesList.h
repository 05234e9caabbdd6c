#pragma once

#include "uid/UUID.h"

#include <map>
#include <set>
#include <unordered_set>

namespace DudizezAzevoz {

class IModelContext;

// The index of the uses of the items of an application: for each item UID, the objects that refer to
// it. Built once, from the listing pass over what the application serialises and from what items and
// tables read in their last initialization.
class TUsesList {
 public:
  explicit TUsesList(IModelContext& application);

  // Whether another object refers to the item; an item's references to itself do not count.
  bool AttrIsUsed(const TUID& uid) const;
  // Whether anything the application stores refers to the UID, whatever kind of object it names; a
  // dashboard also counts as used when one of its items is.
  bool IsUsed(const TUID& uid) const;

 private:
  IModelContext& FApplication;
  std::map<TUID, std::set<TUID>> FUsers;
  // Every UID the listing pass reported, of any kind.
  std::unordered_set<TUID> FUsed;
};

}  // namespace DudizezAzevoz
