#include "data/UTableDatasource.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

// Organisations' shared data is not read yet: no table uses it and no union names a code.

bool TTableDatasourceCommon::UsesSharedData() { return false; }

std::vector<std::string> TTableDatasourceCommon::OrganizationUnionCodes() { return {}; }

std::string TTableDatasourceCommon::SharedDataPath(const std::string& organizationCode) { return organizationCode + "/"; }

bool TTableDatasourceCommon::LoadDataFromSharedDataRootMerged() { return false; }

void TTableDatasourceCommon::LoadDataFromSharedDataRootMergedScheduled(const std::vector<std::string>& organizationCodes) {
  static_cast<void>(organizationCodes);
}

}  // namespace DudizezAzevoz
