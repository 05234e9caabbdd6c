#include "database/UDatabasePatches.h"

#include "UAssert.h"

#include <QFileInfo>
#include <QString>

namespace DudizezAzevoz {

std::map<int32_t, int64_t> CountPatchScriptsUnder(const std::string& root) {
  std::map<int32_t, int64_t> counts;
  for (int32_t kind = 0; kind < DatabaseKindCount; ++kind) {
    const QString prefix = QString::fromStdString(root + DatabasePatchFolders.Lookup(kind) + "/Patch-");
    int64_t num = 0;
    for (;; ++num) {
      const QFileInfo script(prefix + QString::number(num) + ".sql");
      if (!script.exists() || script.isDir()) break;
    }
    LU_ASSERT(num > 0);
    counts[kind] = num;
  }
  return counts;
}

std::map<int32_t, int64_t> CountPatchScripts() { return CountPatchScriptsUnder(":/"); }

const EnumArray<int32_t, int64_t, DatabaseKindCount>& DatabasePatchCounts() {
  static const EnumArray<int32_t, int64_t, DatabaseKindCount> counts(CountPatchScripts());
  return counts;
}

}  // namespace DudizezAzevoz
