#include "tableitems/UTableItem.h"

#include "UAssert.h"
#include "storage/UStreamLoadSave.h"

namespace DudizezAzevoz {

TUID TTableItem::UID() const {
  LU_ASSERT(!FUID.empty() || !Table());
  return FUID;
}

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
