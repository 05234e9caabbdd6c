#pragma once

#include "uid/UUID.h"

#include <map>
#include <set>

namespace DudizezAzevoz {

class TApplication;

// The index of the uses of the items of an application: for each item UID, the objects that refer to
// it. Built once by one listing pass over the tables' items; the application's other parts (dashboards,
// views, controls) join the pass as they arrive.
class TUsesList {
 public:
  explicit TUsesList(TApplication& application);

  // Whether another object refers to the item; an item's references to itself do not count.
  bool AttrIsUsed(const TUID& uid) const;

 private:
  std::map<TUID, std::set<TUID>> FUsers;
};

}  // namespace DudizezAzevoz
