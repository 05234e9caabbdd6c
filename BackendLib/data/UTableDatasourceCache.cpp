#include "data/UTableDatasource.h"

#include <string>

namespace DudizezAzevoz {

// The native cache of the table is not kept yet: every lookup misses and nothing is written.

std::string TTableDatasourceCommon::CacheDir() { return {}; }

std::string TTableDatasourceCommon::SaveLunCache(const std::string& folder) {
  static_cast<void>(folder);
  return {};
}

bool TTableDatasourceCommon::LoadFromCache() { return false; }

}  // namespace DudizezAzevoz
