#pragma once

// Detection of a loaded column's value type and of the text formats its values read best under.

#include "UEnumerations.h"

namespace DudizezAzevoz {

class TFormatSettingsManager;
class TMemoryMappedStrings;

// One detection over a sample of a column's distinct values.
class TAutomaticTypeDetection {
 public:
  // The detected type; fills the manager's detected format choices for it.
  TAttribType DetectType(const TMemoryMappedStrings& values, TFormatSettingsManager& manager);
  // Fills the manager's detected format choices for the given type.
  void DetectFormat(const TMemoryMappedStrings& values, TFormatSettingsManager& manager, TAttribType type);
};

}  // namespace DudizezAzevoz
