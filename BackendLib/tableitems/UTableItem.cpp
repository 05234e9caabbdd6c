#include "tableitems/UTableItem.h"

#include "storage/UStreamLoadSave.h"

namespace DudizezAzevoz {

void tofromUIDSet(const TLoadSave& ls, TStream& stream, std::set<TUID>& set) {
  if (ls.isSaving()) {
    int32_t count = static_cast<int32_t>(set.size());
    ls.tofromBinary32(stream, count);
    for (TUID uid : set) ls.tofromBinaryUID(stream, uid);
    return;
  }
  int32_t count = 0;
  ls.tofromBinary32(stream, count);
  set.clear();
  for (int32_t i = 0; i < count; ++i) {
    TUID uid;
    ls.tofromBinaryUID(stream, uid);
    set.insert(uid);
  }
}

}  // namespace DudizezAzevoz
