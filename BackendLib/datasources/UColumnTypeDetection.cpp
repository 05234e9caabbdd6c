#include "datasources/UColumnTypeDetection.h"

#include "settings/UFormatSettingsManager.h"
#include "storage/arrays/UMemoryMappedFile.h"

namespace DudizezAzevoz {

// Placeholder of this branch only: the detection proper arrives with its own unit.
TAttribType TAutomaticTypeDetection::DetectType(const TMemoryMappedStrings& values, TFormatSettingsManager& manager) {
  DetectFormat(values, manager, atString);
  return atString;
}

void TAutomaticTypeDetection::DetectFormat(const TMemoryMappedStrings& values, TFormatSettingsManager& manager,
                                           TAttribType type) {
  static_cast<void>(values);
  static_cast<void>(manager);
  static_cast<void>(type);
}

}  // namespace DudizezAzevoz
